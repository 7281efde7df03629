# A listed name longer than any system opens is passed over with a line on standard error, the
# names after it are counted, and the exit status is 1.
args=('//' '()' '@names.txt')
status=1
setup() {
    printf 'x;\n// c\n' >a.c
    printf 'y;\n' >b.c
    { printf 'a.c\n'; head -c 70000 /dev/zero | tr '\0' x; printf '\nb.c\n'; } >names.txt
}
check_errors() {
    cmp -s "$1" <(printf 'quesk: @names.txt: a name longer than 65536 bytes, passed over%s' \
        "$error_line_end")
}

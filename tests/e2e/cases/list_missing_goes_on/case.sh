# A list that cannot be read: one line on standard error naming it and why, the other names are
# counted, and the exit status is 1.
args=('//' '()' '@missing.txt' 'a.c')
status=1
setup() {
    printf 'x;\n// c\n' >a.c
}
check_errors() {
    local prefix='quesk: @missing.txt: cannot read the list of names: '
    if [[ $platform == windows ]]; then
        # The reason is in the system's words, whatever they are.
        [[ $(cat "$1") == "$prefix"?*$'\r' && $(wc -l <"$1") == 1 ]]
    else
        cmp -s "$1" <(printf '%sNo such file or directory\n' "$prefix")
    fi
}

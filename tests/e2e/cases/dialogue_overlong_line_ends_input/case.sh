# A start delimiter answer on a line longer than a megabyte beyond the 79 characters: the answer
# keeps nothing more, and the input ends there, so the lines after it are not taken as answers:
# the end delimiter and the name are empty, and prog.c is not counted.
args=()
stdin_path=input
status=1
setup() {
    printf 'x;\n' >prog.c
    {
        printf '#'
        head -c $((1100 * 1024)) /dev/zero | tr '\0' 'b'
        printf '\n*/\nprog.c\n'
    } >input
}
check_errors() {
    cmp -s <(tr -d '\r' <"$1") <(printf '%s\n' 'quesk: : no file matches')
}

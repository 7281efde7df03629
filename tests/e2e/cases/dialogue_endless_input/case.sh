# Input that never ends and holds no line feed: the first answer ends at its NUL; once the line
# has gone on past any answer and a megabyte more, the input is taken as ended. So the end
# delimiter and the name are empty, the name matches nothing, and the run ends.
args=()
stdin_path=/dev/zero
status=1
setup() {
    printf 'x;\n' >prog.c
}
check_errors() {
    cmp -s <(tr -d '\r' <"$1") <(printf '%s\n' 'quesk: : no file matches')
}

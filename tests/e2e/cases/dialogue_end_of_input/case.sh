# Input ends before any answer: every answer is empty, and an empty name matches nothing, not
# even the file that is there.
args=()
setup() {
    printf 'x;\n' >prog.c
}
# The empty name matches nothing: exit status 1.
# Each name that matched nothing gets a note on standard error.
status=1
check_errors() {
    cmp -s <(tr -d '\r' <"$1") <(printf '%s\n' 'quesk: : no file matches')
}

# --version with one more argument is the start delimiter; only the name is asked for, and the
# input has ended, so the empty name counts nothing.
args=(--version '()')
# The empty name matches nothing: exit status 1.
# Each name that matched nothing gets a note on standard error.
status=1
check_errors() {
    cmp -s <(tr -d '\r' <"$1") <(printf '%s\n' 'quesk: : no file matches')
}

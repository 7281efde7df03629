# Names that match nothing print nothing, and the run goes on with the next name.
args=('/*' '*/' 'missing.c' 'nothing*.c' 'prog.c')
setup() {
    printf 'x;\n' >prog.c
}
# Names matched nothing: exit status 1.
# Each name that matched nothing gets a note on standard error.
status=1
check_errors() {
    cmp -s <(tr -d '\r' <"$1") <(printf '%s\n' 'quesk: missing.c: no file matches' \
        'quesk: nothing*.c: no file matches')
}

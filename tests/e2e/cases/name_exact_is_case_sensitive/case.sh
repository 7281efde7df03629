# A name without wildcards names its file exactly: on a file system that tells upper from lower
# case, 'PROG.C' is not prog.c.
platforms=posix
args=('/*' '*/' 'PROG.C' 'prog.c')
setup() {
    printf 'x;\n' >prog.c
}
# A name matched nothing: exit status 1.
# Each name that matched nothing gets a note on standard error.
status=1
check_errors() {
    cmp -s <(tr -d '\r' <"$1") <(printf '%s\n' 'quesk: PROG.C: no file matches')
}

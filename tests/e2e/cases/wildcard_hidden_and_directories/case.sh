# Names beginning with '.' are hidden: '*.c' passes over them, while a pattern whose last part
# begins with '.' and the exact name both find one. A directory never matches, even named exactly.
platforms=posix
args=('/*' '*/' '*.c' 'folder.c' '.hidden.c' '.h*')
setup() {
    printf 'x;\n' >visible.c
    printf 'x;\n' >.hidden.c
    mkdir folder.c
    printf 'x;\n' >folder.c/inner.c
}
# A directory given as a name matched nothing: exit status 1.
# Each name that matched nothing gets a note on standard error.
status=1
check_errors() {
    cmp -s <(tr -d '\r' <"$1") \
        <(printf '%s\n' 'quesk: folder.c: is a directory, not a file; try folder.c/* or folder.c/**/*.EXT')
}

# Only regular files match, after following symbolic links: not a FIFO, not a dangling link,
# not a link to a directory, by pattern or by name.
platforms=posix
args=('/*' '*/' '*.c' 'pipe.c' 'dead.c' 'here.c')
setup() {
    printf 'x;\n' >real.txt
    ln -s real.txt link.c
    ln -s nowhere dead.c
    ln -s . here.c
    mkfifo pipe.c
}
# Names matched nothing: exit status 1.
# Each name that matched nothing gets a note on standard error.
status=1
check_errors() {
    cmp -s <(tr -d '\r' <"$1") <(printf '%s\n' 'quesk: pipe.c: no file matches' \
        'quesk: dead.c: no file matches' \
        'quesk: here.c: is a directory, not a file; try here.c/* or here.c/**/*.EXT')
}

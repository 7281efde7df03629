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

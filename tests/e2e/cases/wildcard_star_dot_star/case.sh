# '*.*' matches every file, names without a dot too, but no directory. The two names come in
# the same order whether a directory search sorts by bytes or without regard to case.
args=('/*' '*/' '*.*')
setup() {
    printf 'all:\n\techo hi\n' >Makefile
    printf 'x;\n' >z.c
    mkdir sub.d
    printf 'x;\n' >sub.d/inner.c
}

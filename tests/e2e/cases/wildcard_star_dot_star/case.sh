# '*.*' matches every file, names without a dot too, but no directory.
args=('/*' '*/' '*.*')
setup() {
    printf 'all:\n\techo hi\n' >Makefile
    printf 'x;\n' >a.c
    mkdir sub.d
    printf 'x;\n' >sub.d/inner.c
}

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

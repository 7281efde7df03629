# A report that cannot be written (standard output closed) ends with exit status 1, and the
# program still writes nothing to standard error.
stdout=closed
status=1
args=('/*' '*/' 'prog.c')
setup() {
    printf 'x;\n' >prog.c
}

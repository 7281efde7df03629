# Names that match nothing print nothing, and the run goes on with the next name.
args=('/*' '*/' 'missing.c' 'nothing*.c' 'prog.c')
setup() {
    printf 'x;\n' >prog.c
}

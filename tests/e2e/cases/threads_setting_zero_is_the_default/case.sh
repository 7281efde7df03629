# QUESK_THREADS=0 is the default, one thread for each processor: the same report as ever.
export QUESK_THREADS=0
args=('//' '()' 'a.c' 'b.c')
setup() {
    printf 'x;\n// c\n' >a.c
    printf 'y;\n' >b.c
}

# A name argument that begins with @ names a list of names, one a line: each is counted in its
# place among the arguments, a pattern as a pattern, empty lines passed over, all in one report
# with one totals section.
args=('//' '()' 'b.c' '@names.txt' 'a.c')
setup() {
    printf 'x;\n// c\n' >a.c
    printf 'y;\n' >b.c
    mkdir src
    printf '// only\n\n' >src/c.h
    printf 'a.c\n\nsrc/*.h\n' >names.txt
}

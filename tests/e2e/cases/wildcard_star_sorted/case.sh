# '*.c' matches every name ending in '.c' and no other; the matches come sorted by their names
# byte by byte, so 'B2.c' comes before 'a.c'.
platforms=posix
args=('/*' '*/' '*.c')
setup() {
    printf 'x;\n' >B2.c
    printf 'x;\ny;\n' >a.c
    printf 'x;\ny;\nz;\n' >b.c
    printf 'x;\n' >x.cpp
    printf 'x;\n' >c.h
}

# '?' matches exactly one character.
args=('/*' '*/' '?.c' 'a?.c')
setup() {
    printf 'x;\n' >a.c
    printf 'x;\n' >b.c
    printf 'x;\n' >ab.c
    printf 'x;\n' >c
}

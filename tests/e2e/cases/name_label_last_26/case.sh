# The label is the full name when it has at most 26 characters, else its last 26.
# Full names of 26, 27 and 30 characters.
args=('/*' '*/' 'sources/abcdefghijklmnop.c' 'sources/abcdefghijklmnopq.c'
    'sources/abcdefghijklmnopqrst.c')
setup() {
    mkdir sources
    printf 'x;\n' >sources/abcdefghijklmnop.c
    printf 'x;\n' >sources/abcdefghijklmnopq.c
    printf 'x;\n' >sources/abcdefghijklmnopqrst.c
}

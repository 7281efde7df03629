# An empty QUESK_FORMAT gives the table, byte for byte as without it.
export QUESK_FORMAT=
args=('/*' '*/' 'a.c' 'b.c')
setup() {
    printf 'x;\n' >a.c
    printf '\n' >b.c
}

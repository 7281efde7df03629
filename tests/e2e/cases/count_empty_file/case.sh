# A file with no lines: a row of zeros.
args=('/*' '*/' 'empty.c')
setup() {
    : >empty.c
}

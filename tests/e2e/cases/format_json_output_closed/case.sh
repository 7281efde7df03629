# A data report that cannot be written ends with exit status 1 and no message, as the table does.
export QUESK_FORMAT=json
stdout=closed
status=1
args=('/*' '*/' 'a.c')
setup() {
    printf 'x;\n' >a.c
}

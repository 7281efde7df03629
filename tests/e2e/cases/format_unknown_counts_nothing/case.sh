# An unknown QUESK_FORMAT with files to count: the one line on standard error, exit status 2, and
# nothing on standard output.
export QUESK_FORMAT=xml
args=('/*' '*/' 'a.c')
status=2
setup() {
    printf 'x;\n' >a.c
}
check_errors() {
    cmp -s "$1" <(printf 'quesk: QUESK_FORMAT must be csv or json, or empty for the table'"$error_line_end")
}

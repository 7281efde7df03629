# QUESK_THREADS that is not a number of threads from 0 to 256: the one line on standard error,
# exit status 2, nothing asked and nothing on standard output.
export QUESK_THREADS=many
args=('/*' '*/' 'a.c')
status=2
setup() {
    printf 'x;\n' >a.c
}
check_errors() {
    cmp -s "$1" <(printf 'quesk: QUESK_THREADS must be a number of threads from 0 to 256 (0 for one per processor), or empty'"$error_line_end")
}

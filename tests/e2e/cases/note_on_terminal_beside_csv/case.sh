# The notes on a terminal come in a data format too, while the data keeps its records of the names
# that matched nothing.
platforms=posix
stderr=terminal
export QUESK_FORMAT=csv
args=('/*' '*/' 'a.cc' 'src')
setup() {
    mkdir src
}
check_output() {
    cmp -s "$1" <(printf '%s\n' 'name,status,code,comment,blank,commented,total' \
        'a.cc,no_match,,,,,' 'src,no_match,,,,,' ',totals,0,0,0,0,0')
}
check_errors() {
    cmp -s "$1" <(printf "%s$error_line_end" 'quesk: a.cc: no file matches' \
        'quesk: src: is a directory, not a file; try src/* or src/**/*.EXT')
}
# Names matched nothing: exit status 1.
status=1

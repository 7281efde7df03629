# One descriptor free beyond those the program starts with, taken by the list of names while it is
# read: no directory can be opened to search it or to walk it, and none of those names is said to
# match nothing (as a name that matches no file is): a note names each directory as typed (the current one as "."), and the run ends
# with status 1.
platforms=posix
inherited_files=20
open_files=24
export QUESK_FORMAT=csv
args=('#' '()' '@names')
setup() {
    printf '%s\n' '*.c' 'src\*.c' 'src/**/*.c' 'none.c' >names
    mkdir -p src/sub
    printf 'x\n' >one.c
    printf 'x\n' >src/two.c
    printf 'x\n' >src/sub/three.c
}
check_output() {
    cmp -s "$1" <(printf '%s\n' 'name,status,code,comment,blank,commented,total' 'none.c,no_match,,,,,' \
        ',totals,0,0,0,0,0')
}
status=1
check_errors() {
    cmp -s "$1" <(printf '%s\n' 'quesk: .: cannot be searched: too many files open' \
        'quesk: src: cannot be searched: too many files open' \
        'quesk: src: cannot be searched: too many files open' \
        'quesk: none.c: no file matches')
}

# With standard error in a file, a name that matches nothing and a directory given as a name get
# their notes there all the same, and the exit status is 1; standard output is unchanged.
args=('/*' '*/' 'a.cc' 'src' 'prog.c' 'src/')
setup() {
    printf 'x;\n' >prog.c
    mkdir src
}
status=1
check_errors() {
    cmp -s <(tr -d '\r' <"$1") <(printf '%s\n' 'quesk: a.cc: no file matches' \
        'quesk: src: is a directory, not a file; try src/* or src/**/*.EXT' \
        'quesk: src/: is a directory, not a file; try src/* or src/**/*.EXT')
}

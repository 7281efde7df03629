# With standard error on a terminal, every name that matches nothing gets one line there, and a
# directory is named as such with the names to try; a control character of a name is shown as
# '?'. Standard output and the exit status are those of a run without a terminal.
platforms=posix
stderr=terminal
args=('/*' '*/' 'a.cc' 'src' 'prog.c' 'src/' 'nothing*.c' $'esc\e[31m.c' 'src\lib')
setup() {
    printf 'x;\n' >prog.c
    mkdir -p src/lib
}
check_errors() {
    cmp -s "$1" <(printf "%s$error_line_end" 'quesk: a.cc: no file matches' \
        'quesk: src: is a directory, not a file; try src/* or src/**/*.EXT' \
        'quesk: src/: is a directory, not a file; try src/* or src/**/*.EXT' \
        'quesk: nothing*.c: no file matches' \
        'quesk: esc?[31m.c: no file matches' \
        'quesk: src\lib: is a directory, not a file; try src\lib\* or src\lib\**\*.EXT')
}
# Names matched nothing: exit status 1.
status=1

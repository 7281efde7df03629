# A directory that the program may not search hides its files: by name or by pattern they match
# nothing, and no message is printed, since no file was found to open.
needs_unreadable=1
platforms=posix
args=('/*' '*/' 'locked/a.c' 'locked/*.c' 'good.c')
setup() {
    mkdir locked
    printf 'x;\n' >locked/a.c
    chmod 000 locked
    printf 'x;\n' >good.c
}
# Names matched nothing: exit status 1.
# Each name that matched nothing gets a note on standard error.
status=1
check_errors() {
    cmp -s <(tr -d '\r' <"$1") <(printf '%s\n' 'quesk: locked/a.c: no file matches' \
        'quesk: locked/*.c: no file matches')
}

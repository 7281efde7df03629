# A file found by a walk that cannot be opened gets the message with its full name, and the walk
# goes on.
needs_unreadable=1
args=('/*' '*/' 'src/**/*.c')
setup() {
    mkdir -p src/sub
    printf 'x;\n' >src/a.c
    printf 'x;\n' >src/sub/secret.c
    chmod 000 src/sub/secret.c
    mkdir src/sub/z
    printf 'x;\n\n' >src/sub/z/last.c
}
# A file got no row: exit status 1.
status=1

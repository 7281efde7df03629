# A directory that cannot be read is passed over without a message, and the walk goes on.
needs_unreadable=1
args=('/*' '*/' '**/*.c')
setup() {
    mkdir -p src/locked/inner src/open
    printf 'x;\n' >src/a.c
    printf 'x;\n' >src/locked/b.c
    printf 'x;\n' >src/locked/inner/c.c
    printf 'x;\n\n' >src/open/d.c
    chmod 000 src/locked
}

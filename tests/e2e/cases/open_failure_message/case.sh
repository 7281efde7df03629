# A file that cannot be opened gets the message with its whole full name (30 characters here),
# no row, and does not count: one file counted, so no totals.
needs_unreadable=1
args=('/*' '*/' 'good.c' 'sources/abcdefghijklmnopqrst.c')
setup() {
    printf 'x;\n' >good.c
    mkdir sources
    printf 'x;\n' >sources/abcdefghijklmnopqrst.c
    chmod 000 sources/abcdefghijklmnopqrst.c
}
# A file got no row: exit status 1.
status=1

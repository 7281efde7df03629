# The middle match of a pattern cannot be opened: its message stands between the two rows, the
# search goes on, and the totals hold the two files counted.
needs_unreadable=1
args=('/*' '*/' '*.c')
setup() {
    printf 'x;\n' >a.c
    printf 'x;\n' >b.c
    chmod 000 b.c
    printf '/* c */\n\n' >c.c
}
# A file got no row: exit status 1.
status=1

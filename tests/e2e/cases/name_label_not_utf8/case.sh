# A full name that is not UTF-8 keeps the byte rule: its last 26 bytes, even where the cut
# falls inside a character. Here the 32 bytes begin with 0xFF, so the label begins with the
# second byte of 'é' (0xA9).
platforms=posix
args=('//' '()' $'\xff/été/à_côté_du_théâtre.c')
setup() {
    mkdir -p $'\xff/été'
    printf 'x;\n' >$'\xff/été/à_côté_du_théâtre.c'
}

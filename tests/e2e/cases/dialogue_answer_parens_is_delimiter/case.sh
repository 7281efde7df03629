# "()" typed at a prompt is a start delimiter of those two characters, not an empty one.
args=()
stdin=$'()\n\nprog.c\n'
setup() {
    printf '() note\nx = 1 () y\nplain\n' >prog.c
}

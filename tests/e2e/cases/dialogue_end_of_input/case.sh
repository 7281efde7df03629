# Input ends before any answer: every answer is empty, and an empty name matches nothing, not
# even the file that is there.
args=()
setup() {
    printf 'x;\n' >prog.c
}

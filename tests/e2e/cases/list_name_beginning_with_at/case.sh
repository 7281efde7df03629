# A listed name that begins with @ is a name, not another list; as an argument such a name is
# given as ./@NAME.
args=('//' '()' '@names.txt' './@b.c')
setup() {
    printf 'y;\n' >@b.c
    printf '@b.c\n' >names.txt
}

# One argument gives the start delimiter; the end delimiter and the name are still asked for.
# RETURN alone at the end prompt gives an empty end delimiter.
args=('//')
stdin=$'\nprog.c\n'
setup() {
    printf '// note\na = 1; // x\nb = 2;\n' >prog.c
}

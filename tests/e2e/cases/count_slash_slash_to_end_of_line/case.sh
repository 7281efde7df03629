# Start '//' with an empty end: a comment ends with its line, so no comment carries on.
args=('//' '()' 'note.c')
setup() {
    printf '// note\na = 1; // note\nb = 2;\n// x\nc = 3;\n' >note.c
}

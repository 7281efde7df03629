# Arguments "()" "()": both delimiters empty, so every line with a significant character is code
# (even one that begins with "()") and the lines of digits and blanks are blank.
args=('()' '()' 'prog.c')
setup() {
    printf '() b\nx = 1; /* c */\n\n42\n' >prog.c
}

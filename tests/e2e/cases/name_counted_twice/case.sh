# A file that two names match is counted twice, and both counts go into the totals.
args=('/*' '*/' 'prog.c' '*.c')
setup() {
    printf '/* c */\nx;\n\n' >prog.c
}

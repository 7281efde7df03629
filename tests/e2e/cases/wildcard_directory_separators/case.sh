# Both '/' and '\' separate a directory from the pattern; the label keeps the one typed.
args=('/*' '*/' 'sub/*.c' 'sub\*.c')
setup() {
    mkdir sub
    printf 'x;\n' >sub/x.c
    printf '/* y */\n' >sub/y.c
    printf 'z;\n' >sub/z.h
}

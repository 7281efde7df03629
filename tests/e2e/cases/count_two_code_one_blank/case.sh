# 2 of 3 lines is 66 percent and 1 of 3 is 33: percentages are cut toward zero.
args=('/*' '*/' 'three.c')
setup() {
    printf 'int a;\n\nint b;\n' >three.c
}

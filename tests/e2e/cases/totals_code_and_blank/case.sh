# Two files of 3 lines, one all code and one all blank: 50 percent each in the totals.
args=('/*' '*/' 'code.c' 'blank.c')
setup() {
    printf 'a;\nb;\nc;\n' >code.c
    printf '\n   \n\t42\n' >blank.c
}

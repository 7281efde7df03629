# A list with CR LF line ends, an empty line among them and none after the last name.
args=('//' '()' '@names.txt')
setup() {
    printf 'x;\n// c\n' >a.c
    printf 'y;\n' >b.c
    printf 'a.c\r\n\r\nb.c' >names.txt
}

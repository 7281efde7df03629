# A directory typed in lower case comes back upper-cased, with the separator as typed.
args=('/*' '*/' 'src/foo.c' 'src\foo.c')
setup() {
    mkdir src
    printf 'x;\n' >src/foo.c
}

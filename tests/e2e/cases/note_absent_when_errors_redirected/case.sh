# With standard error in a file, a name that matches nothing and a directory given as a name get
# no note: standard error stays empty.
args=('/*' '*/' 'a.cc' 'src' 'prog.c' 'src/')
setup() {
    printf 'x;\n' >prog.c
    mkdir src
}

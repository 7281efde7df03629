# A name without wildcards names its file exactly: on a file system that tells upper from lower
# case, 'PROG.C' is not prog.c.
platforms=posix
args=('/*' '*/' 'PROG.C' 'prog.c')
setup() {
    printf 'x;\n' >prog.c
}

# A drive letter and a colon with no directory after them name that drive's current directory.
# Under Wine drive Z: is the root of the Unix file system, so its current directory is the one
# the program runs in. The label begins with the drive, in capitals, and the directory keeps
# the separator typed.
platforms=windows
args=('/*' '*/' 'Z:GOOD.C' 'z:sub\*.c')
setup() {
    printf 'x;\n' >good.c
    mkdir sub
    printf '/* a */\nx;\n' >sub/in.c
    printf 'x;\n' >sub/out.h
}

# '*' and '?' in a directory part match directories as they match files in the last part. A
# plain part after them is looked up in each directory they matched.
args=('/*' '*/' 'src/*/main.c' 'lib?/*.h' 'src/*/*/*.c')
setup() {
    mkdir -p src/app src/tool src/lib/sub lib1 lib2 libxx
    printf 'x;\n' >src/main.c
    printf 'x;\n' >src/app/main.c
    printf 'x;\ny;\n' >src/tool/main.c
    printf 'x;\n' >src/tool/extra.c
    printf '/* d */\n' >src/lib/sub/deep.c
    printf 'x;\n' >lib1/a.h
    printf 'x;\n\n' >lib2/b.h
    printf 'x;\n' >libxx/c.h
}

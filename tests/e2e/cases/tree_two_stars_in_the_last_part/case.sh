# '**' keeps its meaning outside a directory part: in the last part it is the same as '*', and
# within a longer directory part it is a wildcard like any other.
args=('/*' '*/' 'src/**h' 'src/**.c' 'x**y/*.c')
setup() {
    mkdir -p src/sub xay
    printf 'x;\n' >src/a.c
    printf 'x;\n\n' >src/b.h
    printf 'x;\n' >src/sub/c.c
    printf '/* d */\n' >xay/d.c
}

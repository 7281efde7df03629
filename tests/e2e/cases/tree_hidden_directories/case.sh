# A directory whose name begins with '.' is hidden from a directory wildcard and from '**', as a
# file is from a file wildcard, unless the part itself begins with '.'; named exactly it is
# followed.
platforms=posix
args=('/*' '*/' '**/*.c' '.*/*.c' 'src/.*/*.c' '.git/**/*.c')
setup() {
    mkdir -p .git src/.cache
    printf 'x;\n' >.git/x.c
    printf 'x;\n\n' >src/.cache/y.c
    printf '/* z */\n' >src/z.c
}

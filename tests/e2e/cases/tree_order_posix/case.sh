# Linux: a directory's own files come first, sorted byte by byte as for a plain pattern, then its
# subdirectories, sorted byte by byte too, so 'B' and 'Z' come before '_x' and 'a'.
platforms=posix
args=('/*' '*/' '**/*.c')
setup() {
    mkdir a B _x Z
    printf 'x;\n' >z.c
    printf 'x;\n' >B.c
    printf 'x;\n\n' >a/f.c
    printf 'x;\ny;\n' >a/E.c
    printf '/* b */\n' >B/f.c
    printf 'x; /* x */\n' >_x/f.c
    printf '\n' >Z/f.c
}

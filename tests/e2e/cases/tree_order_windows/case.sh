# Windows: a directory's own files come first, then its subdirectories sorted by name without
# regard to case, so 'a' comes before 'B', and '_x' after 'Z'.
platforms=windows
args=('/*' '*/' '**/*.c')
setup() {
    mkdir a B _x Z
    printf 'x;\n' >z.c
    printf 'x;\n\n' >a/f.c
    printf '/* b */\n' >B/f.c
    printf 'x; /* x */\n' >_x/f.c
    printf '\n' >Z/f.c
}

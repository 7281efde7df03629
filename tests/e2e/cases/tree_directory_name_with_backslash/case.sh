# On Linux a backslash is an ordinary character of a name found on the disk: only what was typed
# is read for separators. 'a\b' and 'a/b' are two directories, each counted once, in byte order
# ('a' before 'a\b').
platforms=posix
args=('/*' '*/' '**/*.c')
setup() {
    mkdir 'a\b' a a/b
    printf 'x;\n' >'a\b/in.c'
    printf 'x;\ny;\n' >a/b/in.c
}

# There are no drives here: a colon is a character of a name, the second one too. 'a:b.c' names
# that file, 'A:*.TXT' matches in the current directory, 'c:/' is a directory, and '*.c' counts
# 'a:b.c' as well. The labels are the names in capitals.
platforms=posix
args=('/*' '*/' 'a:b.c' 'A:*.TXT' 'c:/*.c' '*.c')
setup() {
    printf 'x;\n' >'a:b.c'
    printf 'x;\nx;\n' >'a:b.txt'
    mkdir 'c:'
    printf '/* a */\nx;\n' >'c:/in.c'
}

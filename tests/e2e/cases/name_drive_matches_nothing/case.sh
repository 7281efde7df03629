# There are no drives here: a pattern with a drive matches nothing, not even a file whose name
# begins with those two characters.
platforms=posix
args=('/*' '*/' 'a:*.txt' 'notes.txt')
setup() {
    printf 'x;\n' >'a:b.txt'
    printf 'x;\n' >notes.txt
}

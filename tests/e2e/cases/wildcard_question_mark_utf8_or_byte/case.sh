# In a name that is UTF-8 '?' takes a whole character, four bytes for U+1F600; in a name that is
# not, one byte: the Latin-1 'é' (0xE9). So '?.txt' matches both names of one character (in byte
# order, 0xE9 before 0xF0), '??.txt' the one of two Latin-1 bytes, and '????.txt' nothing. The
# Latin-1 labels are padded by bytes, the UTF-8 one by characters.
platforms=posix
args=('//' '()' '?.txt' '??.txt' '????.txt')
setup() {
    printf 'x;\n' >😀.txt
    printf 'x;\nx;\n' >$'\xe9.txt'
    printf 'x;\nx;\nx;\n' >$'\xe9\xe9.txt'
}
# A name matched nothing: exit status 1.
# Each name that matched nothing gets a note on standard error.
status=1
check_errors() {
    cmp -s <(tr -d '\r' <"$1") <(printf '%s\n' 'quesk: ????.txt: no file matches')
}

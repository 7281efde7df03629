# Names may hold any byte but '/' and NUL: a leading '-' is a name like any other, not an option;
# blanks, the Latin-1 byte 0xE9 and the UTF-8 bytes of 'é' pass through unchanged, only a to z
# are put in capitals. The label of the UTF-8 name is right-aligned by characters, that of the
# Latin-1 one, which is not UTF-8, by bytes; a line feed in a name shows as '?', so that it cannot
# split the row. The pattern's matches come in byte order: ' ' (0x20),
# 'c' with 0xC3 before 'c' with 0xE9, 'm', 'n'.
platforms=posix
args=('/*' '*/' '-n.c' 'names/*' 'names/my file.c' $'names/new\nline.c' $'names/caf\xe9.c')
setup() {
    mkdir names
    local name
    for name in -n.c 'names/ lead.c' $'names/caf\xe9.c' $'names/caf\xc3\xa9.c' 'names/my file.c' \
        $'names/new\nline.c'; do
        printf 'x;\n' >"$name"
    done
}

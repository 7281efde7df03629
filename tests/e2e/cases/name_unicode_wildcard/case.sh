# Names of every script, found by a wildcard: each is counted under its own name, with its own
# lines (1 to 6), and none gets the open-failure message. 'cafe.c' and 'café.c' are two files.
# Only a to z become capitals, so no other letter changes; each label is padded by characters.
# The order is the same by bytes of UTF-8 and by UTF-16 without regard to case.
args=('//' '()' '*.c')
setup() {
    printf 'x;\n' >cafe.c
    printf 'x;\nx;\n' >café.c
    printf 'x;\nx;\nx;\n' >привет.c
    printf 'x;\nx;\nx;\nx;\n' >ソ.c
    printf 'x;\nx;\nx;\nx;\nx;\n' >漢字.c
    printf 'x;\nx;\nx;\nx;\nx;\nx;\n' >😀.c
}

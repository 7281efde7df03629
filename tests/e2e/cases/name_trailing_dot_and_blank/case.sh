# Names that end in a dot or a blank are found and opened as they are: 'pair.c.' (5 lines) is not
# 'pair.c' (1 line), and neither gets the open-failure message, under a wildcard or named.
args=('//' '()' '*' 'pair.c.' 'blank ' 'pair.c')
setup() {
    printf 'x;\nx;\nx;\nx;\nx;\n' >pair.c.
    printf 'x;\n' >pair.c
    printf 'x;\nx;\n' >'blank '
    printf 'x;\nx;\nx;\n' >dot.
}

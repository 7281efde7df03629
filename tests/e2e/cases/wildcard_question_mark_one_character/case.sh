# '?' matches one character, however many bytes it takes: 'é' two, 'ソ' three, '漢' and '字'
# three each. So 'caf?.c' is 'café.c' and not 'cafés.c', which 'caf??.c' is, and '???.h' matches
# no name of one character.
args=('//' '()' 'caf?.c' 'caf??.c' '?.h' '??.h' '???.h')
setup() {
    printf 'x;\n' >café.c
    printf 'x;\nx;\n' >cafés.c
    printf 'x;\nx;\nx;\n' >ソ.h
    printf 'x;\nx;\nx;\nx;\n' >漢字.h
}

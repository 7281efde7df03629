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
# A name matched nothing: exit status 1.
# Each name that matched nothing gets a note on standard error.
status=1
check_errors() {
    cmp -s <(tr -d '\r' <"$1") <(printf '%s\n' 'quesk: ???.h: no file matches')
}

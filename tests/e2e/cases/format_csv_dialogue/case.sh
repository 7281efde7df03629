# The dialogue in a data format: the prompts go to standard error, their lines ending as that
# stream's do (LF, CR LF on Windows), and standard output holds the CSV alone; no banner anywhere.
export QUESK_FORMAT=csv
args=()
stdin=$'/*\n*/\nonly.c\n'
setup() {
    printf '/* a */\nx;\n' >only.c
}
check_output() {
    cmp -s "$1" <(printf '%s\n' 'name,status,code,comment,blank,commented,total' \
        'only.c,counted,1,1,0,0,2' ',totals,1,1,0,0,2')
}
check_errors() {
    cmp -s "$1" <(printf "%s$error_line_end" 'START of comment delimeter string ?' \
        '[RETURN only to count all non-blank lines as program code.]' \
        'END of comment delimeter string ?' \
        '[RETURN only of comments terminate at end of line.]'
        printf 'Program source filename to count QUESK ? ')
}

# In a data format every listed name gets its record, as an argument does: a file counted, a name
# that matched nothing, which is noted on standard error and makes the status 1.
export QUESK_FORMAT=csv
args=('//' '()' '@names.txt')
status=1
setup() {
    printf 'x;\n// c\n' >a.c
    printf 'a.c\nnone.c\n' >names.txt
}
check_output() {
    cmp -s "$1" <(printf '%s\n' 'name,status,code,comment,blank,commented,total' \
        'a.c,counted,1,1,0,0,2' 'none.c,no_match,,,,,' ',totals,1,1,0,0,2')
}
check_errors() {
    cmp -s <(tr -d '\r' <"$1") <(printf '%s\n' 'quesk: none.c: no file matches')
}

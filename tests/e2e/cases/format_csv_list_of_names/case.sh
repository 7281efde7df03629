# In a data format every listed name gets its record, as an argument does: a file counted, a name
# that matched nothing.
export QUESK_FORMAT=csv
args=('//' '()' '@names.txt')
setup() {
    printf 'x;\n// c\n' >a.c
    printf 'a.c\nnone.c\n' >names.txt
}
check_output() {
    cmp -s "$1" <(printf '%s\n' 'name,status,code,comment,blank,commented,total' \
        'a.c,counted,1,1,0,0,2' 'none.c,no_match,,,,,' ',totals,1,1,0,0,2')
}

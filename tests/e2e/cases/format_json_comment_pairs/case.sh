# QUESK_FORMAT=json under several pairs: the document begins with every pair of the run in its
# order, the arguments' first, an empty delimiter as "", one record a line; the rest is as ever.
# The CSV records stay as they are.
export QUESK_FORMAT=json
export QUESK_COMMENTS='/* */ # ()'
args=('//' '()' 'a.c')
setup() {
    printf 'x; // a\n/* b\n*/\n# c\n' >a.c
}
check_output() {
    cmp -s "$1" <(printf '%s\n' '{"comments":[' '{"start":"//","end":""},' \
        '{"start":"/*","end":"*/"},' '{"start":"#","end":""}' '],' '"files":[' \
        '{"name":"a.c","code":1,"comment":3,"blank":0,"commented":1,"total":4}' '],' \
        '"failures":[' '],' '"totals":{"code":1,"comment":3,"blank":0,"commented":1,"total":4}}')
}

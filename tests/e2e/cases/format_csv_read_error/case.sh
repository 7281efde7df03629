# QUESK_FORMAT=csv: a file whose reading fails (/proc/self/mem opens, but nothing is mapped at its
# start) has a record of its own, cannot_read with empty counts, adds nothing to the totals, and
# the run ends with status 1 after the files that follow it.
platforms=posix
export QUESK_FORMAT=csv
status=1
args=('/*' '*/' 'a.c' '/proc/self/mem' 'b.c')
setup() {
    [[ -f /proc/self/mem ]] || return 1
    printf 'x;\n/* y */\n' >a.c
    printf 'z;\n' >b.c
}
expected_output() {
    printf '%s\n' 'name,status,code,comment,blank,commented,total' \
        'a.c,counted,1,1,0,0,2' \
        '/proc/self/mem,cannot_read,,,,,' \
        'b.c,counted,1,0,0,0,1' \
        ',totals,2,1,0,0,3'
}
check_output() {
    # LF line ends, as every data report.
    expected_output | cmp - "$1"
}

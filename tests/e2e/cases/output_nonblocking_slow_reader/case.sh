# Standard output is a pipe set not to block, whose reader is slower than the report: a write that
# finds the pipe full waits for room, and the whole report of 1000 rows (more than the 64 KiB
# that the pipe holds) arrives, with status 0.
platforms=posix
stdout=nonblocking
time_limit=30
args=('/*' '*/')
for ((index = 0; index < 1000; index++)); do
    args+=(a.c)
done
setup() {
    printf 'x;\n/* y */\n\n' >a.c
}
# print_table_start, print_table_totals
source "$(dirname "${BASH_SOURCE[0]}")/../../table_report.sh"
expected_output() {
    local index
    print_table_start
    for ((index = 0; index < 1000; index++)); do
        printf '%26s     1  33     1  33     1  33     0   0     3\n' A.C
    done
    print_table_totals '  1000  33  1000  33  1000  33     0   0  3000'
}

# A stack of 64 KiB: the program keeps no large buffer on a stack, and starts its counting threads
# with a stack of its own choosing. The lone carriage returns are dropped from a copy of the text,
# as ever: 'a\rb' is the line 'ab'.
platforms=posix
limits=(--stack=65536)
args=('#' '()' '*.c')
setup() {
    local index
    for ((index = 1; index <= 30; index++)); do
        printf 'a\rb\n# c\r\n\r\n' >"$(printf 'cr%02d.c' "$index")"
    done
}
# print_table_start, print_table_totals
source "$(dirname "${BASH_SOURCE[0]}")/../../table_report.sh"
expected_output() {
    local index
    print_table_start
    for ((index = 1; index <= 30; index++)); do
        printf '%26s     1  33     1  33     1  33     0   0     3\n' "$(printf 'CR%02d.C' "$index")"
    done
    print_table_totals '    30  33    30  33    30  33     0   0    90'
}

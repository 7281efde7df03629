# Eight threads asked for, but the program starts with 20 descriptors open beyond the standard
# streams, under a limit of 24: one descriptor is left to open files with. Every file is counted,
# none refused for want of a descriptor, and the report is the one a single thread gives.
platforms=posix
inherited_files=20
open_files=24
export QUESK_THREADS=8
args=('#' '()' '*.c')
setup() {
    local index
    for ((index = 1; index <= 100; index++)); do
        printf 'x;\n# note\n' >"$(printf 'f%03d.c' "$index")"
    done
}
# print_table_start, print_table_totals
source "$(dirname "${BASH_SOURCE[0]}")/../../table_report.sh"
expected_output() {
    local index
    print_table_start
    for ((index = 1; index <= 100; index++)); do
        printf '%26s     1  50     1  50     0   0     0   0     2\n' "$(printf 'F%03d.C' "$index")"
    done
    print_table_totals '   100  50   100  50     0   0     0   0   200'
}

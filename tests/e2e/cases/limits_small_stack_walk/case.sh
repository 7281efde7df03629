# A stack of 32 KiB: the walk of a tree reads its directories into no large block on the stack,
# going down three levels and back up again. A sanitized build's frames are larger than that
# stack allows for, with or without such a block.
platforms=posix
unsanitized_only=1
limits=(--stack=32768)
args=('//' '()' '**/*.c')
setup() {
    local d s t
    for d in 0 1 2; do
        for s in 0 1 2; do
            for t in 0 1; do
                mkdir -p "d$d/s$s/t$t"
                printf 'x;\n// c\n\n' >"d$d/s$s/t$t/f.c"
            done
        done
    done
}
# print_table_start, print_table_totals
source "$(dirname "${BASH_SOURCE[0]}")/../../table_report.sh"
expected_output() {
    local d s t
    print_table_start
    for d in 0 1 2; do
        for s in 0 1 2; do
            for t in 0 1; do
                printf '%26s     1  33     1  33     1  33     0   0     3\n' "D$d/S$s/T$t/F.C"
            done
        done
    done
    print_table_totals '    18  33    18  33    18  33     0   0    54'
}

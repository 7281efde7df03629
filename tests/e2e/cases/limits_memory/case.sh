# 32 threads asked for under a limit of 540,000 KiB on the program's address space, too little
# for every thread's stack, block and memory pools: a thread that cannot have its memory is not
# started, and the threads that can count everything, with the report that one thread gives.
unsanitized_only=1
platforms=posix
limits=(--as=552960000)
time_limit=30
export QUESK_THREADS=32
args=('/*' '*/' '**/*.c')
setup() {
    local directory index
    for directory in a b c d; do
        mkdir "$directory"
        for ((index = 1; index <= 250; index++)); do
            printf 'x;\n/* y */\n' >"$directory/$(printf 'm%03d.c' "$index")"
        done
    done
    # Large enough to be counted in stretches: 9 MiB of 'z;' lines, 3145728 of them.
    yes 'z;' | head -c 9437184 >a/large.c
}
# print_table_start, print_table_totals
source "$(dirname "${BASH_SOURCE[0]}")/../../table_report.sh"
expected_output() {
    local directory index
    print_table_start
    for directory in A B C D; do
        if [[ $directory == A ]]; then
            printf '%26s 3145728 100     0   0     0   0     0   0 3145728\n' 'A/LARGE.C'
        fi
        for ((index = 1; index <= 250; index++)); do
            printf '%26s     1  50     1  50     0   0     0   0     2\n' \
                "$directory/$(printf 'M%03d.C' "$index")"
        done
    done
    print_table_totals ' 3146728  99  1000   0     0   0     0   0 3147728'
}

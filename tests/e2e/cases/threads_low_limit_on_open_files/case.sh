# Eight threads asked for, but the program may have only 18 files open at once, standard streams
# included: every file is still counted, none refused for want of a descriptor, and the report is
# the one a single thread gives. (Threads that each held several large files open for their
# stretches used to run out here.)
#
# b01.c .. b60.c are sparse, 9 MiB (9437184 bytes) of NUL each, large enough to be counted in
# stretches, with no line feed: pieces of 318 bytes, 29676 x 318 + 216, so 29677 blank pieces a
# file. Totals: 60 x 29677 = 1780620 blank.
platforms=posix
open_files=18
time_limit=60
export QUESK_THREADS=8
args=('/*' '*/' 'b*.c')
setup() {
    local index
    for ((index = 1; index <= 60; index++)); do
        truncate -s 9437184 "$(printf 'b%02d.c' "$index")"
    done
}
expected_output() {
    local separator='==========================|=====|===|=====|===|=====|===|=====|===|====='
    local heading_1='File                       Lines of  Comment   Blank     Commented Total'
    local heading_2='                           Code   %  Lines  %  Lines  %  Code   %  Lines'
    local index
    printf '%s\n' 'QUESK - Lines of Code counter, by Tobrack' "$heading_1" "$heading_2" "$separator"
    for ((index = 1; index <= 60; index++)); do
        printf '%26s     0   0     0   0 29677 100     0   0 29677\n' "$(printf 'B%02d.C' "$index")"
    done
    printf '%s\n' "$separator" \
        '                   Totals:     0   0     0   0 1780620 100     0   0 1780620' \
        "$separator" "$heading_1" "$heading_2"
}

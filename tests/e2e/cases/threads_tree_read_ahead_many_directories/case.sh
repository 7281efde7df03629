# Eight threads walk a tree of 122 directories, more than are ever read ahead at once, while the
# walk's next directories are read ahead. The report keeps the walk's order and gives each file
# once, in each of these walks:
#   t/**/*.c       every directory walked alike, from its own files to its subdirectories;
#   t/d*/s2/*.c    the directories read ahead of the walk are never searched by it;
#   t/**/deep/*.c  only their subdirectories are listed, none of their files searched.
# t holds d01 .. d20, each with f.c and the subdirectories s1, s2 (which holds deep), s3 and s4,
# each of those with g.c, deep with h.c. d07 also holds s2more, whose 700 files of 200-character
# names take more than one directory may take when read ahead: the walk searches it itself. Their
# names differ only in their first four characters, so that their labels are all alike and come
# out the same in whatever order the directory search gives them.
# Every file is one line of code: 120 + 700 + 20 + 20 = 860 lines.
export QUESK_THREADS=8
time_limit=30
args=('/*' '*/' 't/**/*.c' 't/d*/s2/*.c' 't/**/deep/*.c')
long_tail=$(printf 'n%.0s' {1..194}).c
setup() {
    local number sub index
    for ((number = 1; number <= 20; number++)); do
        local top
        top=$(printf 't/d%02d' "$number")
        mkdir -p "$top/s2/deep"
        printf 'x;\n' >"$top/f.c"
        for sub in s1 s2 s3 s4; do
            mkdir -p "$top/$sub"
            printf 'x;\n' >"$top/$sub/g.c"
        done
        printf 'x;\n' >"$top/s2/deep/h.c"
    done
    mkdir t/d07/s2more
    local name
    for ((index = 0; index < 700; index++)); do
        printf -v name '%04d%s' "$index" "$long_tail"
        printf 'x;\n' >"t/d07/s2more/$name"
    done
}
expected_output() {
    local separator='==========================|=====|===|=====|===|=====|===|=====|===|====='
    local heading_1='File                       Lines of  Comment   Blank     Commented Total'
    local heading_2='                           Code   %  Lines  %  Lines  %  Code   %  Lines'
    local code='     1 100     0   0     0   0     0   0     1'
    local number top index
    printf '%s\n' 'QUESK - Lines of Code counter, by Tobrack' "$heading_1" "$heading_2" "$separator"
    for ((number = 1; number <= 20; number++)); do
        top=$(printf 'T/D%02d' "$number")
        printf '%26s%s\n' "$top/F.C" "$code" "$top/S1/G.C" "$code" "$top/S2/G.C" "$code" \
            "$top/S2/DEEP/H.C" "$code"
        if ((number == 7)); then
            # The last 26 characters of each name: 24 of the tail, upper case.
            for ((index = 0; index < 700; index++)); do
                printf '%26s%s\n' 'NNNNNNNNNNNNNNNNNNNNNNNN.C' "$code"
            done
        fi
        printf '%26s%s\n' "$top/S3/G.C" "$code" "$top/S4/G.C" "$code"
    done
    for ((number = 1; number <= 20; number++)); do
        printf '%26s%s\n' "$(printf 'T/D%02d/S2/G.C' "$number")" "$code"
    done
    for ((number = 1; number <= 20; number++)); do
        printf '%26s%s\n' "$(printf 'T/D%02d/S2/DEEP/H.C' "$number")" "$code"
    done
    printf '%s\n' "$separator" \
        '                   Totals:   860 100     0   0     0   0     0   0   860' \
        "$separator" "$heading_1" "$heading_2"
}

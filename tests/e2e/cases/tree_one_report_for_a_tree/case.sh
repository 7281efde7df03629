# A tree of 100 files in 10 directories of 10 each counts in one run: one row per file in the order
# of the walk, and one totals section at the end.
args=('//' '()' '**/*.c')
setup() {
    local d s
    for d in 0 1 2 3 4 5 6 7 8 9; do
        for s in 0 1 2 3 4 5 6 7 8 9; do
            mkdir -p "d$d/s$s"
            printf 'x;\n// c\n\n' >"d$d/s$s/f.c"
        done
    done
}
expected_output() {
    local d s
    local row='%26s %5d %3d %5d %3d %5d %3d %5d %3d %5d\n'
    local separator='==========================|=====|===|=====|===|=====|===|=====|===|====='
    echo 'QUESK - Lines of Code counter, by Tobrack'
    echo 'File                       Lines of  Comment   Blank     Commented Total'
    echo '                           Code   %  Lines  %  Lines  %  Code   %  Lines'
    echo "$separator"
    for d in 0 1 2 3 4 5 6 7 8 9; do
        for s in 0 1 2 3 4 5 6 7 8 9; do
            # shellcheck disable=SC2059
            printf "$row" "D$d/S$s/F.C" 1 33 1 33 1 33 0 0 3
        done
    done
    echo "$separator"
    # shellcheck disable=SC2059
    printf "$row" 'Totals:' 100 33 100 33 100 33 0 0 300
    echo "$separator"
    echo 'File                       Lines of  Comment   Blank     Commented Total'
    echo '                           Code   %  Lines  %  Lines  %  Code   %  Lines'
}

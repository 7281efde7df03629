# 100,000 names on one command line (about 1.2 MB of arguments and pointers, within ARG_MAX):
# a.c, b.c and c.c in turn, each name counted as it comes. a.c is one code line, b.c one comment
# line, c.c one blank line; 100,000 = 3 x 33,333 + 1, so a.c is counted 33,334 times and the
# others 33,333 times. The totals: code 33334 (33 %), comment 33333 (33 %), blank 33333 (33 %),
# total 100000, which widens the last column by one.
platforms=posix
time_limit=60
args=('/*' '*/')
files=(a.c b.c c.c)
for ((index = 0; index < 100000; index++)); do
    args+=("${files[index % 3]}")
done
setup() {
    printf 'x;\n' >a.c
    printf '/* c */\n' >b.c
    printf '\n' >c.c
}
expected_output() {
    local separator='==========================|=====|===|=====|===|=====|===|=====|===|====='
    local heading_1='File                       Lines of  Comment   Blank     Commented Total'
    local heading_2='                           Code   %  Lines  %  Lines  %  Code   %  Lines'
    local rows=(
        '                       A.C     1 100     0   0     0   0     0   0     1'
        '                       B.C     0   0     1 100     0   0     0   0     1'
        '                       C.C     0   0     0   0     1 100     0   0     1'
    )
    local index
    printf '%s\n' 'QUESK - Lines of Code counter, by Tobrack' "$heading_1" "$heading_2" "$separator"
    for ((index = 0; index < 100000; index++)); do
        printf '%s\n' "${rows[index % 3]}"
    done
    printf '%s\n' "$separator" '                   Totals: 33334  33 33333  33 33333  33     0   0 100000' \
        "$separator" "$heading_1" "$heading_2"
}

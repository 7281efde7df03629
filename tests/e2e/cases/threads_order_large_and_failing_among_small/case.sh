# Eight threads, and the order of the names is the order of the report: a large sparse file first,
# whose row must come before those of the 40 small files that are counted while it is, then a
# file that cannot be opened, a FIFO (on POSIX), a pattern with one match, names that match
# nothing and a file named twice.
#
# a_big.c, 64 MiB (67108864 bytes), is counted in stretches, most of which hold no line feed:
#   0 .. 6              "/* big\n"                    comment, opens a comment
#   7 .. 67108853       NUL bytes, then LF at 67108853  67108847 bytes, 211035 pieces
#                                                     (211034 x 318 + 35), all blank
#   67108854 ..         "end */\n" and "x;\n"           comment (closes it), code
# So code 1, comment 2, blank 211035, total 211038: 0 %, 0 %, 99 %.
# b01.c .. b40.c: the odd ones "x;" (code), the even ones "/* c */" and a blank line.
# Totals: code 1 + 20 + 1 (e.c) + 1 (b07.c again) = 23, comment 2 + 20 = 22,
# blank 211035 + 20 = 211055, total 211100: 0 %, 0 %, 99 %.
needs_unreadable=1
time_limit=30
export QUESK_THREADS=8
args=('/*' '*/' 'a_big.c')
for ((index = 1; index <= 40; index++)); do
    args+=("$(printf 'b%02d.c' "$index")")
done
args+=('c_locked.c' 'd_fifo.c' 'e*.c' 'nothing*.x' 'b07.c' 'missing.c')
setup() {
    local index
    truncate -s 64M a_big.c
    printf '/* big\n' | dd of=a_big.c conv=notrunc status=none
    printf '\nend */\nx;\n' | dd of=a_big.c bs=1 seek=$((64 * 1048576 - 11)) conv=notrunc status=none
    for ((index = 1; index <= 40; index++)); do
        if ((index % 2)); then
            printf 'x;\n' >"$(printf 'b%02d.c' "$index")"
        else
            printf '/* c */\n\n' >"$(printf 'b%02d.c' "$index")"
        fi
    done
    printf 'x;\n' >c_locked.c
    chmod 000 c_locked.c
    # Windows has no FIFO: there the name matches nothing, as the FIFO does here.
    [[ ${QUESK_E2E_PLATFORM:-posix} == windows ]] || mkfifo d_fifo.c
    printf 'y;\n' >e.c
}
expected_output() {
    local separator='==========================|=====|===|=====|===|=====|===|=====|===|====='
    local heading_1='File                       Lines of  Comment   Blank     Commented Total'
    local heading_2='                           Code   %  Lines  %  Lines  %  Code   %  Lines'
    local code='     1 100     0   0     0   0     0   0     1'
    local comment_and_blank='     0   0     1  50     1  50     0   0     2'
    local index
    printf '%s\n' 'QUESK - Lines of Code counter, by Tobrack' "$heading_1" "$heading_2" "$separator"
    printf '%s\n' '                   A_BIG.C     1   0     2   0 211035  99     0   0 211038'
    for ((index = 1; index <= 40; index++)); do
        if ((index % 2)); then
            printf '%26s%s\n' "$(printf 'B%02d.C' "$index")" "$code"
        else
            printf '%26s%s\n' "$(printf 'B%02d.C' "$index")" "$comment_and_blank"
        fi
    done
    printf '%s\n' 'Cannot open file C_LOCKED.C for read.' "                       E.C$code" \
        "                     B07.C$code" "$separator" \
        '                   Totals:    23   0    22   0 211055  99     0   0 211100' \
        "$separator" "$heading_1" "$heading_2"
}
# A file got no row and names matched nothing: exit status 1.
# Each name that matched nothing gets a note on standard error.
status=1
check_errors() {
    cmp -s <(tr -d '\r' <"$1") <(printf '%s\n' 'quesk: d_fifo.c: no file matches' \
        'quesk: nothing*.x: no file matches' \
        'quesk: missing.c: no file matches')
}

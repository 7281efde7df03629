# A file that shrinks while it is counted: 50,000,000 lines 'x;' (150 MB), cut to its first
# 1,000,000 lines by another process shortly after the program starts. The program reads up to
# where the file ends for it and stops: one row, status 0, the total is code + comment + blank,
# no comment, and between the 1,000,000 lines that stay and the 50,000,000 there were.
platforms=posix
time_limit=30
args=('/*' '*/' 'shrink.c')
setup() {
    yes 'x;' | head -n 50000000 >shrink.c
    (sleep 0.05 && truncate -s 3000000 shrink.c) >/dev/null 2>&1 </dev/null &
}
check_output() {
    local lines row label code comment blank commented total ignored
    lines=$(tr -d '\r' <"$1" | wc -l)
    row=$(tr -d '\r' <"$1" | grep -a '^ *SHRINK\.C ')
    if ((lines != 5)) || [[ -z $row ]]; then
        echo "expected the heading and one row for SHRINK.C"
        return 1
    fi
    read -r label code ignored comment ignored blank ignored commented ignored total <<<"$row"
    echo "code $code, comment $comment, blank $blank, commented $commented, total $total"
    ((total == code + comment + blank && comment == 0 && commented == 0 && code >= 1000000 &&
        total <= 50000000))
}

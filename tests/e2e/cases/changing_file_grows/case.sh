# A file that grows while it is counted: it starts with 1,000,000 lines 'x = 1; /* note */', and
# a writer appends 'y;' lines for two seconds. The program counts what it read and ends: one
# row, status 0, the total is code + comment + blank, all 1,000,000 first lines are code with a
# comment, every appended line is code, and nothing is comment or blank.
platforms=posix
time_limit=30
args=('/*' '*/' 'grow.c')
setup() {
    yes 'x = 1; /* note */' | head -n 1000000 >grow.c
    timeout 2 bash -c 'while :; do printf "y;\n"; done' >>grow.c 2>/dev/null </dev/null &
}
check_output() {
    local lines row label code comment blank commented total ignored
    lines=$(tr -d '\r' <"$1" | wc -l)
    row=$(tr -d '\r' <"$1" | grep -a '^ *GROW\.C ')
    if ((lines != 5)) || [[ -z $row ]]; then
        echo "expected the heading and one row for GROW.C"
        return 1
    fi
    read -r label code ignored comment ignored blank ignored commented ignored total <<<"$row"
    echo "code $code, comment $comment, blank $blank, commented $commented, total $total"
    ((total == code + comment + blank && commented == 1000000 && code >= 1000000 &&
        comment == 0 && blank == 0))
}

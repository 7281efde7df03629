# QUESK_FORMAT=csv: standard output holds only the CSV, lines ending in LF: the header, one record
# for each counted file, file that cannot be opened and name that matches nothing, in the order of
# the names, and the totals. Files are named by the path opened, names by what was given; the
# name with a comma is quoted.
export QUESK_FORMAT=csv
needs_unreadable=1
args=('/*' '*/' 'a.c' '*1.c' 'missing.c' 'locked.c' 'sub' 'sub/*.h')
setup() {
    printf '/* head */\nint a; /* note */\n\nb;\n' >a.c
    printf 'x;\n' >'my file,1.c'
    printf 'x;\n' >locked.c
    chmod 000 locked.c
    mkdir sub
    printf '/*\n*/\n' >sub/b.h
}
check_output() {
    python3 - "$1" <<'PYTHON'
import csv, sys
raw = open(sys.argv[1], "rb").read()
assert b"\r" not in raw, "a carriage return in the data"
expected = [
    ["name", "status", "code", "comment", "blank", "commented", "total"],
    ["a.c", "counted", "2", "1", "1", "1", "4"],
    ["my file,1.c", "counted", "1", "0", "0", "0", "1"],
    ["missing.c", "no_match", "", "", "", "", ""],
    ["locked.c", "cannot_open", "", "", "", "", ""],
    ["sub", "no_match", "", "", "", "", ""],
    ["sub/b.h", "counted", "0", "2", "0", "0", "2"],
    ["", "totals", "3", "3", "1", "1", "7"],
]
with open(sys.argv[1], newline="", encoding="utf-8") as data:
    records = list(csv.reader(data, strict=True))
assert records == expected, records
# Quoted only where a field needs it.
assert raw.split(b"\n")[2] == b'"my file,1.c",counted,1,0,0,0,1', raw
assert raw.endswith(b",totals,3,3,1,1,7\n"), raw
PYTHON
}
# Names that matched nothing and a file that got no record: exit status 1.
# Each name that matched nothing gets a note on standard error.
status=1
check_errors() {
    cmp -s <(tr -d '\r' <"$1") <(printf '%s\n' 'quesk: missing.c: no file matches' \
        'quesk: sub: is a directory, not a file; try sub/* or sub/**/*.EXT')
}

# Names with a blank, a comma, a double quote, a line feed, the Latin-1 byte 0xE9 and the UTF-8
# bytes of 'é': a CSV reader gets each name back byte for byte, the name that matched nothing too.
# The matches of 'odd/*' come in byte order.
platforms=posix
export QUESK_FORMAT=csv
args=('/*' '*/' 'odd/*' $'gone\xff,.c')
setup() {
    mkdir odd
    local name
    for name in ' lead blank.c' $'caf\xc3\xa9.c' $'caf\xe9.c' 'com,ma.c' $'new\nline.c' 'q"uote.c'; do
        printf 'x;\n' >"odd/$name"
    done
}
check_output() {
    python3 - "$1" <<'PYTHON'
import csv, sys
raw = open(sys.argv[1], "rb").read()
assert b"\r" not in raw, "a carriage return in the data"
# The bytes that are not UTF-8 come back as they were through surrogateescape.
with open(sys.argv[1], newline="", encoding="utf-8", errors="surrogateescape") as data:
    records = [[field.encode("utf-8", "surrogateescape") for field in record]
               for record in csv.reader(data, strict=True)]
one_line = [b"counted", b"1", b"0", b"0", b"0", b"1"]
expected = [
    [b"name", b"status", b"code", b"comment", b"blank", b"commented", b"total"],
    [b"odd/ lead blank.c", *one_line],
    [b"odd/caf\xc3\xa9.c", *one_line],
    [b"odd/caf\xe9.c", *one_line],
    [b"odd/com,ma.c", *one_line],
    [b"odd/new\nline.c", *one_line],
    [b'odd/q"uote.c', *one_line],
    [b"gone\xff,.c", b"no_match", b"", b"", b"", b"", b""],
    [b"", b"totals", b"6", b"0", b"0", b"0", b"6"],
]
assert records == expected, records
for quoted in (b'"odd/com,ma.c"', b'"odd/new\nline.c"', b'"odd/q""uote.c"', b'"gone\xff,.c"'):
    assert quoted in raw, quoted
assert b"\nodd/ lead blank.c," in raw, raw
PYTHON
}
# A name matched nothing: exit status 1.
# Each name that matched nothing gets a note on standard error.
status=1
check_errors() {
    cmp -s <(tr -d '\r' <"$1") <(printf '%s\n' $'quesk: gone\xff,.c: no file matches')
}

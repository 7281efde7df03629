# QUESK_FORMAT=json: standard output is one JSON document, lines ending in LF: the counted files
# in the order counted, the files that could not be opened and the names that matched nothing in
# the order of the names, and the totals. Files are named by the path opened, names by what was
# given.
# The files and names of the CSV case, in JSON.
source "$(dirname "${BASH_SOURCE[0]}")/../format_csv_files_failures_totals/case.sh"
export QUESK_FORMAT=json
check_output() {
    python3 - "$1" <<'PYTHON'
import json, sys
raw = open(sys.argv[1], "rb").read()
assert b"\r" not in raw, "a carriage return in the data"
assert raw.endswith(b"}\n"), raw
document = json.loads(raw.decode("utf-8"))
def counts(code, comment, blank, commented, total):
    return {"code": code, "comment": comment, "blank": blank, "commented": commented,
            "total": total}
expected = {
    "files": [
        {"name": "a.c", **counts(2, 1, 1, 1, 4)},
        {"name": "my file,1.c", **counts(1, 0, 0, 0, 1)},
        {"name": "sub/b.h", **counts(0, 2, 0, 0, 2)},
    ],
    "failures": [
        {"name": "missing.c", "status": "no_match"},
        {"name": "locked.c", "status": "cannot_open"},
        {"name": "sub", "status": "no_match"},
    ],
    "totals": counts(3, 3, 1, 1, 7),
}
assert document == expected, document
# One record a line, so that a reader line by line sees each file as it is counted.
assert b'\n{"name":"my file,1.c","code":1,' in raw, raw
PYTHON
}

# QUESK_FORMAT=json: a file whose reading fails is among the failures with the status
# cannot_read, adds nothing to the totals, and the run ends with status 1.
# The files of the CSV case, in JSON.
source "$(dirname "${BASH_SOURCE[0]}")/../format_csv_read_error/case.sh"
export QUESK_FORMAT=json
unset -f expected_output
check_output() {
    python3 - "$1" <<'PYTHON'
import json, sys
document = json.loads(open(sys.argv[1], "rb").read().decode("utf-8"))
def counts(code, comment, blank, commented, total):
    return {"code": code, "comment": comment, "blank": blank, "commented": commented,
            "total": total}
expected = {
    "files": [
        {"name": "a.c", **counts(1, 1, 0, 0, 2)},
        {"name": "b.c", **counts(1, 0, 0, 0, 1)},
    ],
    "failures": [{"name": "/proc/self/mem", "status": "cannot_read"}],
    "totals": counts(2, 1, 0, 0, 3),
}
assert document == expected, document
PYTHON
}

# Nothing counted: the JSON document still holds the list of files, empty, the failure and totals
# of 0.
export QUESK_FORMAT=json
args=('/*' '*/' 'none*.c')
check_output() {
    python3 - "$1" <<'PYTHON'
import json, sys
document = json.loads(open(sys.argv[1], "rb").read().decode("utf-8"))
zero = {"code": 0, "comment": 0, "blank": 0, "commented": 0, "total": 0}
assert document == {"files": [], "failures": [{"name": "none*.c", "status": "no_match"}],
                    "totals": zero}, document
PYTHON
}
# A name matched nothing: exit status 1.
# Each name that matched nothing gets a note on standard error.
status=1
check_errors() {
    cmp -s <(tr -d '\r' <"$1") <(printf '%s\n' 'quesk: none*.c: no file matches')
}

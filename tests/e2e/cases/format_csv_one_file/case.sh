# With one file counted the CSV still ends with the totals record, unlike the table.
export QUESK_FORMAT=csv
args=('#' '()' 'one.py')
setup() {
    printf '# c\nx = 1  # note\n' >one.py
}
check_output() {
    python3 - "$1" <<'PYTHON'
import csv, sys
raw = open(sys.argv[1], "rb").read()
assert raw == (b"name,status,code,comment,blank,commented,total\n"
               b"one.py,counted,1,1,0,1,2\n"
               b",totals,1,1,0,1,2\n"), raw
with open(sys.argv[1], newline="") as data:
    assert len(list(csv.reader(data, strict=True))) == 3
PYTHON
}

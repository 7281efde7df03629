# Names with a blank, a comma, a double quote, a backslash, a line feed, a tab, the Latin-1 byte
# 0xE9 and the UTF-8 bytes of 'é': the document is valid UTF-8 JSON; a name that is not UTF-8 has
# U+FFFD in "name" and its exact bytes in "name_hex", which no other record has.
platforms=posix
export QUESK_FORMAT=json
args=('/*' '*/' 'odd/*' $'gone\xff.c')
setup() {
    mkdir odd
    local name
    for name in ' lead blank.c' $'caf\xc3\xa9.c' $'caf\xe9.c' 'com,ma.c' $'new\nline.c' \
        'q"uote.c' 'back\slash.c' $'tab\t.c'; do
        printf 'x;\n' >"odd/$name"
    done
}
check_output() {
    python3 - "$1" <<'PYTHON'
import json, sys
raw = open(sys.argv[1], "rb").read()
document = json.loads(raw.decode("utf-8"))
def given_bytes(record):
    if "name_hex" in record:
        assert record["name"] == bytes.fromhex(record["name_hex"]).decode("utf-8", "replace")
        return bytes.fromhex(record["name_hex"])
    return record["name"].encode("utf-8")
names = [given_bytes(record) for record in document["files"]]
assert names == [b"odd/ lead blank.c", b"odd/back\\slash.c", b"odd/caf\xc3\xa9.c",
                 b"odd/caf\xe9.c", b"odd/com,ma.c", b"odd/new\nline.c", b'odd/q"uote.c',
                 b"odd/tab\t.c"], names
assert [("name_hex" in record) for record in document["files"]] == [
    False, False, False, True, False, False, False, False]
assert document["files"][3]["name"] == "odd/caf\ufffd.c"
assert document["files"][3]["name_hex"] == "6f64642f636166e92e63"
assert all(record["total"] == 1 for record in document["files"])
failure, = document["failures"]
assert given_bytes(failure) == b"gone\xff.c" and failure["status"] == "no_match", failure
assert document["totals"]["code"] == 8 and document["totals"]["total"] == 8
PYTHON
}
# A name matched nothing: exit status 1.
# Each name that matched nothing gets a note on standard error.
status=1
check_errors() {
    cmp -s <(tr -d '\r' <"$1") <(printf '%s\n' $'quesk: gone\xff.c: no file matches')
}

# Standard output is a file that may grow to 1000 bytes only: the write past that fails as a write
# to a full disk does, and the program ends with status 1 instead of being killed. The file holds
# the first 1000 bytes of the report.
# The files and report of the small-stack case.
source "$(dirname "${BASH_SOURCE[0]}")/../limits_small_stack/case.sh"
limits=(--fsize=1000)
status=1
check_output() {
    expected_output | sed 's/$/\r/' | head -c 1000 | cmp - "$1"
}

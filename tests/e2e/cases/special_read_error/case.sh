# A file whose reading fails has no true counts: /proc/self/mem is a regular file that opens, but
# reading it from offset 0 fails (nothing is mapped there), so it gets the message of a file that
# cannot be opened, adds nothing to the totals, and the run ends with status 1 once it has gone on
# with the next file.
platforms=posix
status=1
args=('/*' '*/' '/proc/self/mem' 'good.c')
setup() {
    [[ -f /proc/self/mem ]] || return 1
    printf 'x;\n' >good.c
}

# A read error ends a file as its end would: /proc/self/mem is a regular file that opens, but
# reading it from offset 0 fails (nothing is mapped there), so it gets a row of zeros; the run
# goes on with the next file.
platforms=posix
args=('/*' '*/' '/proc/self/mem' 'good.c')
setup() {
    [[ -f /proc/self/mem ]] || return 1
    printf 'x;\n' >good.c
}

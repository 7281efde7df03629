# Wine lists a FIFO as a file, but it is no file on a disk: it gets the open-failure message and
# is never read, so the run cannot stall waiting for a writer. One file counted, so no totals.
platforms=windows
args=('/*' '*/' 'good.c' 'pipe.c')
setup() {
    printf 'x;\n' >good.c
    mkfifo pipe.c
}
# A file got no row: exit status 1.
status=1

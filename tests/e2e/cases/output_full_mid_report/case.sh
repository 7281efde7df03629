# Standard output on a full device, with a report (5,000 rows, some 370 kB) far longer than the
# program's own buffer, so the failure is met while names are still to come, not only at the
# end: the run stops with exit status 1 and writes nothing to standard error.
platforms=posix
stdout=/dev/full
status=1
args=('/*' '*/')
for ((index = 0; index < 5000; index++)); do
    args+=(a.c)
done
setup() {
    printf 'x;\n' >a.c
}

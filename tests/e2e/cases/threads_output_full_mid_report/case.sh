# Eight threads, standard output on a full device, and a report (5,000 rows) far longer than the
# program's buffer, with a large file every 1,000 names that keeps threads busy: the failure is
# met while files are still being counted ahead; the run stops, every thread with it, with exit
# status 1 and nothing on standard error.
platforms=posix
stdout=/dev/full
status=1
export QUESK_THREADS=8
args=('/*' '*/')
for ((index = 0; index < 5000; index++)); do
    if ((index % 1000 == 500)); then
        args+=(big.c)
    else
        args+=(a.c)
    fi
done
setup() {
    printf 'x;\n' >a.c
    truncate -s 40M big.c
}

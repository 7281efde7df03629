# Eight threads, standard output into a pipe whose reader leaves after 100 bytes, a report (5,000
# rows) far longer than the pipe holds, and a large file every 1,000 names: no SIGPIPE, no hang,
# nothing on standard error, exit status 1. The reader got the banner with its CR LF (43 bytes)
# and the first 57 characters of the first heading line.
platforms=posix
stdout_pipe='head -c 100'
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

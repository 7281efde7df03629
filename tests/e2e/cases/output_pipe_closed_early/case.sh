# Standard output into a pipe whose reader leaves after 100 bytes, while the report (5,000 rows,
# some 370 kB) is far longer than the pipe and the program's buffer hold: the program is not
# killed by SIGPIPE, does not hang, writes nothing to standard error and ends with exit status 1.
# The reader got the first 100 bytes: the banner with its CR LF (43 bytes) and the first 57
# characters of the first heading line.
platforms=posix
stdout_pipe='head -c 100'
status=1
args=('/*' '*/')
for ((index = 0; index < 5000; index++)); do
    args+=(a.c)
done
setup() {
    printf 'x;\n' >a.c
}

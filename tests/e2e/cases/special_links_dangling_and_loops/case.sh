# A dangling symbolic link, a link to itself and two links to each other match nothing, by name or
# by pattern; a link to a regular file counts that file.
platforms=posix
args=('/*' '*/' 'dead.c' 'self.c' 'ping.c' 'pong.c' '*.c')
setup() {
    ln -s nowhere.c dead.c
    ln -s self.c self.c
    ln -s pong.c ping.c
    ln -s ping.c pong.c
    printf 'x;\n\n' >real.txt
    ln -s real.txt to_real.c
}
# Names matched nothing: exit status 1.
# Each name that matched nothing gets a note on standard error.
status=1
check_errors() {
    cmp -s <(tr -d '\r' <"$1") <(printf '%s\n' 'quesk: dead.c: no file matches' \
        'quesk: self.c: no file matches' \
        'quesk: ping.c: no file matches' \
        'quesk: pong.c: no file matches')
}

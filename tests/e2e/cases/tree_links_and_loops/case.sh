# A wildcard or '**' never enters a symbolic link to a directory (on Windows: a reparse point),
# so a link back up the tree cannot make the walk loop; a link named exactly is followed, once.
# A link to itself and two links to each other lead nowhere.
args=('/*' '*/' '**/*.c' 'src/*/*.c' '*/link/*.c' 'src/loop/**/r.c' '**/self/*.c' '**/ping/*.c')
setup() {
    mkdir -p src/real
    printf 'x;\n' >src/real/r.c
    ln -s real src/link
    ln -s .. src/loop
    ln -s self src/self
    ln -s pong src/ping
    ln -s ping src/pong
}
# Names matched nothing: exit status 1.
# Each name that matched nothing gets a note on standard error.
status=1
check_errors() {
    cmp -s <(tr -d '\r' <"$1") <(printf '%s\n' 'quesk: **/self/*.c: no file matches' \
        'quesk: **/ping/*.c: no file matches')
}

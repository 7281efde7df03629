# Nothing but regular files match: a FIFO (which would block an open for reading until a writer
# comes), a socket, /dev/null, /dev/zero (which would never end), a directory and a directory
# named with its slash all match nothing, by name or by pattern, and the run goes on to the end.
platforms=posix
args=('/*' '*/' 'fifo' 'sock' '/dev/null' '/dev/zero' 'folder' 'folder/' 'mixed/*' 'good.c')
setup() {
    mkfifo fifo
    perl -MIO::Socket::UNIX -e 'IO::Socket::UNIX->new(Local => "sock", Listen => 1) or die'
    mkdir folder mixed mixed/folder.c
    mkfifo mixed/fifo.c
    perl -MIO::Socket::UNIX -e 'IO::Socket::UNIX->new(Local => "mixed/sock.c", Listen => 1) or die'
    ln -s /dev/zero mixed/zero.c
    ln -s ../fifo mixed/fifo_link.c
    printf 'x;\n' >mixed/real.c
    printf '/* a */\n' >good.c
}
# Names matched nothing: exit status 1.
# Each name that matched nothing gets a note on standard error.
status=1
check_errors() {
    cmp -s <(tr -d '\r' <"$1") <(printf '%s\n' 'quesk: fifo: no file matches' \
        'quesk: sock: no file matches' \
        'quesk: /dev/null: no file matches' \
        'quesk: /dev/zero: no file matches' \
        'quesk: folder: is a directory, not a file; try folder/* or folder/**/*.EXT' \
        'quesk: folder/: is a directory, not a file; try folder/* or folder/**/*.EXT')
}

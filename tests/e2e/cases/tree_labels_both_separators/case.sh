# The label shows the directories as typed up to the first part with a wildcard, then the
# directories walked and the file's name, joined by the separator typed last.
args=('/*' '*/' 'src/**/*.c' 'src\**\*.c' 'src\*/*.c' 'src/*\*.c')
setup() {
    mkdir -p src/net
    printf 'x;\n' >src/a.c
    printf '/* t */\n' >src/net/tcp.c
}

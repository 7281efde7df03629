# '**' as a whole directory part stands for any number of directories, none included: at the
# start of the directories, in their middle and at their end. Each directory gives its own files
# first, then its subdirectories in order, each walked the same way.
args=('/*' '*/' '**/*.c' 'src/**/net/*.c' 'src/**/*.c' 'src/**/main.c')
setup() {
    mkdir -p src/net/ipv4 src/util/net docs
    printf 'x;\n' >top.c
    printf '/* m */\nx;\n' >src/main.c
    printf 'x;\n\n' >src/net/tcp.c
    printf 'x; /* c */\n' >src/net/ipv4/ip.c
    printf 'x;\ny;\n' >src/util/str.c
    printf '/* s */\n' >src/util/net/sock.c
    printf 'x;\n' >docs/readme.txt
}

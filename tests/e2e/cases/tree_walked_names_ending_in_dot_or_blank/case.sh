# Windows: a directory the walk goes into whose name ends in a dot, two dots or a blank is that
# directory, not the one without them: 'd.' is not 'd', and 'e.', 'f..' and 'g ' are found though
# no 'e', 'f' or 'g' stands beside them. Each a.c has a number of lines of its own.
platforms=windows
args=('//' '()' '*\a.c')
setup() {
    mkdir d d. e. f.. 'g '
    printf 'x;\n' >d/a.c
    printf 'x;\nx;\n' >d./a.c
    printf 'x;\nx;\nx;\n' >e./a.c
    printf 'x;\nx;\nx;\nx;\n' >f../a.c
    printf 'x;\nx;\nx;\nx;\nx;\n' >'g /a.c'
}

# On a terminal the labels show as the names are: the UTF-8 bytes on a Linux terminal, and under
# Wine the characters themselves on the console, whatever its code page. Each row is looked for
# whole on the screen, where the console may put cursor controls between rows.
stdout=terminal
args=('//' '()' 'café.c' 'привет.c')
setup() {
    printf 'x;\nx;\n' >café.c
    printf '// c\nx;\n' >привет.c
}
check_output() {
    grep -qaF '                    CAFé.C     2 100     0   0     0   0     0   0     2' "$1" &&
        grep -qaF '                  привет.C     1  50     1  50     0   0     0   0     2' "$1"
}

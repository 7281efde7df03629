# Control characters of a name would drive the terminal (an escape sequence), split a row (a line
# feed) or write over its label (a carriage return): in the rows and in the line of a file that
# cannot be opened each shows as '?'.
platforms=posix
needs_unreadable=1
# The file that cannot be opened gets no row.
status=1
args=('/*' '*/' $'esc\e[31mred.c' $'new\nline.c' $'ret\rurn.c' $'del\x7f\x01.c' $'lock\e[0m.c')
setup() {
    local name
    for name in $'esc\e[31mred.c' $'new\nline.c' $'ret\rurn.c' $'del\x7f\x01.c' $'lock\e[0m.c'; do
        printf 'x;\n' >"$name"
    done
    chmod 000 $'lock\e[0m.c'
}

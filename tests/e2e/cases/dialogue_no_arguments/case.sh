# No arguments: both delimiters and the name are asked for, in that order; the name prompt ends
# in a blank and no line feed, so the first row follows it on the same line.
args=()
stdin=$'/*\n*/\n*.c\n'
setup() {
    printf '/* note */\nint a;\n\n' >a.c
    printf 'int b; /* n\nstill\n*/\n' >b.c
}

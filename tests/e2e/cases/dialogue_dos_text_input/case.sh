# Standard input is DOS text: carriage returns are dropped and the first Ctrl-Z ends the input,
# while the text before it still forms the answer.
args=()
stdin=$'/*\r\n*/\r\nprog.c\x1a\r\nignored\n'
setup() {
    printf '/* a\nb */\nx;\n' >prog.c
}

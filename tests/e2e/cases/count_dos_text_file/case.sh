# Files are read as DOS text, one file per rule:
#   cr.c     carriage returns are dropped wherever they stand: '/\r*' is '/*', a lone CR ends no
#            line, and CR CR LF ends a blank line
#   ctrlz.c  the first Ctrl-Z ends the file; the text before it on its line is a line
#   nulls.c  a NUL ends the text of its line for counting, but not the line (not nul.c: on
#            Windows that names the null device)
#   nolf.c   a last line without a line feed counts
args=('/*' '*/' 'cr.c' 'ctrlz.c' 'nulls.c' 'nolf.c')
setup() {
    printf '/\r* a */\r\nx = 1;\ry = 2;\r\n\r\r\n' >cr.c
    printf 'x = 1;\ny = 2;\032z = 3;\nw = 4;\n' >ctrlz.c
    printf 'x\000/* y\nint b;\n\000abc\n' >nulls.c
    printf 'a;\n/* b */' >nolf.c
}

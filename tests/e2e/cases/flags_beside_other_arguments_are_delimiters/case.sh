# Beside another argument --help and --version are delimiters like any other word: here the
# start and the end of a comment. The first three lines are comment, the last one code.
args=(--help --version flags.txt)
setup() {
    printf -- '--help opens\ninside\n--version closes\ncode;\n' >flags.txt
}

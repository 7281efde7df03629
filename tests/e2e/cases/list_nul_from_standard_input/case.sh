# @- reads the list from standard input (here separated by NUL, as git ls-files -z gives it), so
# no prompt is shown and none reads an answer: the delimiters come from the arguments.
args=('//' '()' '@-')
setup() {
    printf 'x;\n// c\n' >a.c
    printf 'y;\n' >b.c
    mkdir src
    printf '// only\n\n' >src/c.h
}

# QUESK_COMMENTS with more pairs than a run takes (8 in all, the arguments' first among them):
# one line on standard error, exit status 2, nothing counted.
export QUESK_COMMENTS='a b c d e f g h i j k l m n o p'
args=('/*' '*/' 'a.c')
status=2
setup() {
    printf 'x;\n' >a.c
}
check_errors() {
    cmp -s "$1" <(printf "%s$error_line_end" 'quesk: QUESK_COMMENTS holds 8 pairs of delimiters; at most 7 can be added to the first')
}

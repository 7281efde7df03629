# One line of 50,000,000 bytes, its line feed included: "x = 1; /* ", 49,999,986 'c', " */", LF.
# It is counted in 157233 pieces (157232 x 318 + 224):
#   the first, "x = 1; /* " and 308 'c'     code and commented, opens a comment
#   157231 pieces of 318 'c'                 comment, the comment stays open
#   the last, 220 'c', " */" and the LF       comment, closes it
platforms=posix
time_limit=60
args=('/*' '*/' 'one_line.c')
setup() {
    {
        printf 'x = 1; /* '
        head -c 49999986 /dev/zero | tr '\0' c
        printf ' */\n'
    } >one_line.c
}

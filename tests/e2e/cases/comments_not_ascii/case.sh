# Delimiters beyond ASCII in QUESK_COMMENTS are UTF-8, as in the arguments, whatever the ANSI code
# page of Windows: '«' '»' beside '//' '()'. Their first byte is no significant character, so they
# never begin a comment line; further on a line they make it commented code and open a comment.
#  1 x = 1; « a » // b          code and commented, opens nothing
#  2 y « open                   code and commented, opens a '«' comment
#  3 // still                   comment: inside '« »' the '//' is text
#  4 end »                      comment, closes it
#  5 // c                       comment
export QUESK_COMMENTS='« »'
args=('//' '()' 'doc.txt')
setup() {
    printf '%s\n' 'x = 1; « a » // b' 'y « open' '// still' 'end »' '// c' >doc.txt
}

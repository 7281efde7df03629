# A line is counted in pieces of at most 318 characters, its line feed included:
#   l317crlf.c  317 characters and CR LF: one piece once the CR is dropped
#   l318.c      318 characters and LF: the 318 characters, then the LF alone (blank)
#   l400.c      400 characters and LF: 318 'x' (code), then '/*', 78 'c', '*/' (comment)
args=('/*' '*/' 'l317crlf.c' 'l318.c' 'l400.c')
setup() {
    local xs
    printf -v xs '%318s' ''
    xs=${xs// /x}
    printf '%s\r\n' "${xs:1}" >l317crlf.c
    printf '%s\n' "$xs" >l318.c
    printf '%s/*%s*/\n' "$xs" "$(printf 'c%.0s' {1..78})" >l400.c
}

# QUESK_COMMENTS with an odd number of delimiters: one line on standard error, exit status 2,
# before anything is asked or printed.
export QUESK_COMMENTS=$'/* */\t//'
args=()
stdin=$'/*\n*/\n*.c\n'
status=2
check_errors() {
    cmp -s "$1" <(printf "%s$error_line_end" 'quesk: QUESK_COMMENTS must hold delimiters in pairs, each start with its end (() for an empty one); it holds 3')
}

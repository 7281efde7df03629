# A QUESK_FORMAT that is neither csv nor json (nor empty): one line on standard error naming the
# accepted values, exit status 2, and nothing is asked. The names are exact: CSV is not csv.
export QUESK_FORMAT=CSV
args=()
stdin=$'/*\n*/\n*.c\n'
status=2
check_errors() {
    cmp -s "$1" <(printf 'quesk: QUESK_FORMAT must be csv or json, or empty for the table'"$error_line_end")
}

# -? as the only argument is --help: the same usage, nothing asked or counted.
args=('-?')
stdin=$'/*\n*/\n*.c\n'
expected_output() {
    local usage=flags_help_alone
    [[ $platform == windows ]] && usage=flags_help_alone_windows
    tr -d '\r' <"$(dirname "${BASH_SOURCE[0]}")/../$usage/expected"
}

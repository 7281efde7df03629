# A list that cannot be read (one that is not there, a directory): one line on standard error for
# each, naming it and why; the other names are counted, and the exit status is 1.
args=('//' '()' '@missing.txt' 'a.c' '@src')
status=1
setup() {
    printf 'x;\n// c\n' >a.c
    mkdir src
}
check_errors() {
    local prefix='cannot read the list of names: '
    if [[ $platform == windows ]]; then
        # The reasons are in the system's words, whatever they are.
        local lines
        mapfile -t lines <"$1"
        ((${#lines[@]} == 2)) &&
            [[ ${lines[0]} == "quesk: @missing.txt: $prefix"?*$'\r' ]] &&
            [[ ${lines[1]} == "quesk: @src: $prefix"?*$'\r' ]]
    else
        cmp -s "$1" <(printf 'quesk: @missing.txt: %sNo such file or directory\n' "$prefix"
            printf 'quesk: @src: %sIs a directory\n' "$prefix")
    fi
}

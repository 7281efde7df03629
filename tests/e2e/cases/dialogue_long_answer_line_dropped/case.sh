# A start delimiter answer of 79 characters ('#' and 78 'a') and 100,000 more on its line: the
# 79 are kept, the rest of the line is dropped, and the next lines are the next answers (an empty
# end, then the name). The first line of the file holds the 79 characters, the second only
# their first 78.
args=()
stdin_path=input
setup() {
    local as
    printf -v as '%78s' ''
    as=${as// /a}
    printf '#%scccc\n#%sc\nx\n' "$as" "${as:1}" >prog.c
    {
        printf '#%s' "$as"
        head -c 100000 /dev/zero | tr '\0' 'b'
        printf '\n\nprog.c\n'
    } >input
}

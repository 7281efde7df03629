# A start delimiter answer of 83 characters keeps its first 79 ('#' and 78 'a'); the other 4
# are dropped with the rest of that line, so the next answer (RETURN: empty end) is unchanged.
# The first line of the file holds the 79 characters, the second only their first 78.
args=()
printf -v as '%78s' ''
as=${as// /a}
stdin="#${as}bbbb"$'\n\nprog.c\n'
setup() {
    printf '#%scccc\n#%sc\nx\n' "$as" "${as:1}" >prog.c
}

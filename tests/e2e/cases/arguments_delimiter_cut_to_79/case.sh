# A start delimiter argument of 81 characters keeps its first 79 ('#' and 78 'a'). The first line
# holds those 79 characters, the second only their first 78.
printf -v as '%78s' ''
as=${as// /a}
args=("#${as}bb" '()' 'prog.c')
setup() {
    printf '#%scc\n#%sc\n' "$as" "${as:1}" >prog.c
}

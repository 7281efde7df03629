# The totals' percentages come from the summed counts, not from the rows' percentages; files
# found under different names are summed into one totals row.
args=('/*' '*/' 'one.c' '*.h')
setup() {
    printf '/* c */\nint a; /* n */\n\n' >one.c
    printf 'int b;\nint c;\n' >two.h
}

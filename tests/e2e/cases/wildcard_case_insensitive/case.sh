# Letters in a pattern with wildcards match either case.
args=('/*' '*/' '*.C' 'READ?E.TXT' 'mixed.*')
setup() {
    printf 'x;\n' >lower.c
    printf 'x;\n' >readme.txt
    printf 'x;\n' >MIXED.H
}

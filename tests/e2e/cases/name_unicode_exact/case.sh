# A name without wildcards names its one file, whatever its script: 'привет.c' is not a pattern
# that matches 'ABCDEF.C', and 'ソ.c', whose second byte in code page 932 is 0x5C ('\'), is no
# directory.
args=('//' '()' 'привет.c' 'ソ.c')
setup() {
    printf 'x;\n' >ABCDEF.C
    printf 'x;\nx;\n' >привет.c
    printf 'x;\nx;\nx;\n' >ソ.c
}

# Windows: subdirectories are walked in the order of their names without regard to case for
# every letter, as the file system compares them: 'ёж' (Ё is U+0401) before 'Арбуз' (U+0410)
# before 'жук' (Ж is U+0416), where the bytes of UTF-8 would put 'Арбуз' first.
platforms=windows
args=('//' '()' '**/*.c')
setup() {
    mkdir ёж Арбуз жук
    printf 'x;\n' >ёж/f.c
    printf 'x;\nx;\n' >Арбуз/f.c
    printf 'x;\nx;\nx;\n' >жук/f.c
}

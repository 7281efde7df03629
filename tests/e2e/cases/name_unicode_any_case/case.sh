# The system's search matches every letter without regard to case, Cyrillic too, with or without
# wildcards; the label shows the name it found.
platforms=windows
args=('//' '()' 'ПРИВЕТ.C' '*ЕТ.c' 'Привет.*')
setup() {
    printf 'x;\nx;\n' >привет.c
}

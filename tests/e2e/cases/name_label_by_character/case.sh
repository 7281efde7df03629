# A label in UTF-8 is the last 26 characters of the full name, not bytes, padded by characters
# to 26 columns: the 56-byte name of 30 Cyrillic letters and signs shows its last 26; the
# 23-character name of 30 bytes is shown whole, where its last 26 bytes would begin inside 'é';
# 'café.c' gets 20 blanks for its 6 characters. Only a to z become capitals.
args=('//' '()' 'исходники/программа_подсчёта.c' 'été/à_côté_du_théâtre.c' 'café.c')
setup() {
    mkdir исходники été
    printf 'x;\n' >'исходники/программа_подсчёта.c'
    printf 'x;\ny;\n' >'été/à_côté_du_théâtre.c'
    printf '// c\nx;\n' >café.c
}

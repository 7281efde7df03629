# Names are not cut: a file whose full name has 97 characters is found, by its name and by a pattern.
deep=level_one_directory/level_two_directory/level_three_directory/level_four_directory/
args=('/*' '*/' "${deep}counted_file.c" "${deep}*.c")
setup() {
    mkdir -p "$deep"
    printf 'x;\n/* c */\n' >"${deep}counted_file.c"
    printf 'y;\n' >"${deep}other.h"
}

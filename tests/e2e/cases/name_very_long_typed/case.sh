# A name typed at the prompt is not cut either.
deep=level_one_directory/level_two_directory/level_three_directory/level_four_directory/
args=('/*' '*/')
stdin="${deep}counted_file.c"$'\n'
setup() {
    mkdir -p "$deep"
    printf 'x;\n/* c */\n' >"${deep}counted_file.c"
}

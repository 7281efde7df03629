# Blanks in directory and file names are ordinary characters, for a walk as for a plain name.
args=('/*' '*/' 'my src/**/*.c' '* src/* dir/*.c')
setup() {
    mkdir -p 'my src/sub dir'
    printf 'x;\n' >'my src/x.c'
    printf 'x;\n\n' >'my src/sub dir/a b.c'
}

# Two empty files: the totals row is all zeros too.
args=('/*' '*/' 'one.c' 'two.c')
setup() {
    : >one.c
    : >two.c
}

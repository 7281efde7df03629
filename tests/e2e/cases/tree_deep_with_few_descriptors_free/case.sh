# Three descriptors free beyond those the program starts with: a walk holds where it started, the
# directory it is in and the one above, and going deeper would need a fourth. It lets go of the
# one above, which it finds again on the way back, so the whole tree is walked: no directory is
# left out, and the file at the top is counted.
platforms=posix
inherited_files=18
open_files=24
export QUESK_FORMAT=csv
args=('#' '()' 't/**/*.c')
setup() {
    mkdir -p t/a/b/c/d/e/f t/a/b2
    printf 'x\n' >t/top.c
}
check_output() {
    cmp -s "$1" <(printf '%s\n' 'name,status,code,comment,blank,commented,total' \
        't/top.c,counted,1,0,0,0,1' ',totals,1,0,0,0,1')
}

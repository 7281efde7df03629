# Two descriptors free beyond those the program starts with: the walk holds t and t/a, and t/a/b
# cannot be opened. What lies below it is not passed over in silence: a note names the directory,
# the other names are counted as ever, and the run ends with status 1. No name is said to match
# nothing, since t/a/b may hold a match.
platforms=posix
inherited_files=19
open_files=24
export QUESK_FORMAT=csv
args=('#' '()' 't/**/*.c' 'one.c')
setup() {
    mkdir -p t/a/b/c
    printf 'x\n' >t/a/b/c/deep.c
    printf 'x\n# note\n' >one.c
}
check_output() {
    cmp -s "$1" <(printf '%s\n' 'name,status,code,comment,blank,commented,total' 'one.c,counted,1,1,0,0,2' \
        ',totals,1,1,0,0,2')
}
status=1
check_errors() {
    cmp -s "$1" <(printf '%s\n' 'quesk: t/a/b: cannot be searched: too many files open')
}

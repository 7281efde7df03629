# A record names a file by its directory as typed: a '\' typed as a separator stays a '\' in the
# record (on Linux the file is opened by '/'), whether the name is plain, has a wildcard, or is
# walked from there; the directories a walk goes down are joined as the walk found them.
platforms=posix
export QUESK_FORMAT=csv
args=('#' '()' 'tb\b.c' 'tb\*.h' 'tb\**\*.txt')
setup() {
    mkdir -p tb/sub
    printf 'x\n' >tb/b.c
    printf 'x\n' >tb/b.h
    printf 'x\n' >tb/sub/c.txt
}
check_output() {
    cmp -s "$1" <(printf '%s\n' 'name,status,code,comment,blank,commented,total' \
        'tb\b.c,counted,1,0,0,0,1' 'tb\b.h,counted,1,0,0,0,1' 'tb\sub/c.txt,counted,1,0,0,0,1' \
        ',totals,3,0,0,0,3')
}

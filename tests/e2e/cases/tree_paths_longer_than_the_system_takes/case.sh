# Paths far longer than the system takes in one piece still count the file they name. Eighteen
# directories of 250 characters nested one in another, each holding one file, so that the deepest
# file's path is 4,521 characters; and a tree 3,000 directories deep holding a file every thousand
# levels, walked with at most 24 files open at once: the walk holds no descriptor per level.
platforms=posix
open_files=24
args=('/*' '*/' 'long/**/*.c' 'deep/**/*.c')
setup() {
    python3 - <<'PYTHON'
import os
top = os.getcwd()
os.mkdir("long")
os.chdir("long")
for level in range(1, 19):
    os.mkdir("d" * 250)
    os.chdir("d" * 250)
    with open("%d.c" % level, "w") as source:
        source.write("x;\n")
os.chdir(top)
os.mkdir("deep")
os.chdir("deep")
for level in range(1, 3001):
    os.mkdir("d")
    os.chdir("d")
    if level % 1000 == 0:
        with open("at%d.c" % level, "w") as source:
            source.write("x;\n" * (level // 1000))
os.chdir(top)
PYTHON
}
expected_output() {
    local separator='==========================|=====|===|=====|===|=====|===|=====|===|====='
    local level
    printf '%s\n' 'QUESK - Lines of Code counter, by Tobrack' \
        'File                       Lines of  Comment   Blank     Commented Total' \
        '                           Code   %  Lines  %  Lines  %  Code   %  Lines' "$separator"
    # The last 26 characters of each full name: the end of the 250 D's, the slash, the file.
    for ((level = 1; level <= 18; level++)); do
        local file="/$level.C"
        local d_count=$((26 - ${#file}))
        printf '%s%s     1 100     0   0     0   0     0   0     1\n' \
            "$(printf 'D%.0s' $(seq "$d_count"))" "$file"
    done
    printf '%s     1 100     0   0     0   0     0   0     1\n' 'D/D/D/D/D/D/D/D/D/AT1000.C'
    printf '%s     2 100     0   0     0   0     0   0     2\n' 'D/D/D/D/D/D/D/D/D/AT2000.C'
    printf '%s     3 100     0   0     0   0     0   0     3\n' 'D/D/D/D/D/D/D/D/D/AT3000.C'
    printf '%s\n' "$separator" \
        '                   Totals:    24 100     0   0     0   0     0   0    24' \
        "$separator" \
        'File                       Lines of  Comment   Blank     Commented Total' \
        '                           Code   %  Lines  %  Lines  %  Code   %  Lines'
}

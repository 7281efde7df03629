# Only ordinary files match: a hidden file and a system file never do, not even named exactly,
# and neither does a directory; a read-only file does. The attributes are set with Wine's attrib.
platforms=windows
args=('/*' '*/' '*.c' 'hidden.c' 'system.c' 'readonly.c' 'folder.c')
setup() {
    printf 'x;\n' >hidden.c
    printf 'x;\n' >system.c
    printf '/* r */\n' >readonly.c
    mkdir folder.c
    set_attribute +h hidden.c H &&
        set_attribute +s system.c S &&
        set_attribute +r readonly.c R
}
# Sets one attribute and checks that it holds: Wine keeps them in extended attributes, which not
# every file system has.
set_attribute() {
    local change=$1 file=$2 letter=$3 shown
    wine attrib "$change" "$file" >/dev/null 2>&1
    shown=$(wine attrib "$file" 2>/dev/null)
    if [[ ${shown:0:12} != *"$letter"* ]]; then
        echo "    could not set $change on $file (got: $shown)"
        return 1
    fi
}

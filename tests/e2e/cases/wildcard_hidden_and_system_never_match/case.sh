# Only ordinary files match: a hidden file and a system file never do, not even named exactly,
# and neither does a directory; a read-only file does. The attributes are set with Wine's attrib.
platforms=windows
# shellcheck source=../../windows_attributes.sh
source "${BASH_SOURCE[0]%/*}/../../windows_attributes.sh"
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
# Names matched nothing: exit status 1.
# Each name that matched nothing gets a note on standard error.
status=1
check_errors() {
    cmp -s <(tr -d '\r' <"$1") <(printf '%s\n' 'quesk: hidden.c: no file matches' \
        'quesk: system.c: no file matches' \
        'quesk: folder.c: is a directory, not a file; try folder.c/* or folder.c/**/*.EXT')
}

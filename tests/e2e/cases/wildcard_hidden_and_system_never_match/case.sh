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

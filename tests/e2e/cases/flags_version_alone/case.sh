# --version as the only argument prints "quesk" and the version of project() in CMakeLists.txt,
# ended by CR LF. QUESK_FORMAT does not matter to it, not even a value that is not a format.
args=(--version)
export QUESK_FORMAT=xml
# The project file, when the cases are run from the source tree; a copy of the cases alone (as
# under Wine when run as root) checks the form of the version only.
project_file=$(dirname "${BASH_SOURCE[0]}")/../../../../CMakeLists.txt
check_output() {
    local printed version
    printed=$(cat -v "$1")
    if [[ -f $project_file ]]; then
        version=$(sed -n 's/^project(quesk VERSION \([^ )]*\).*/\1/p' "$project_file")
        [[ -n $version && $printed == "quesk $version^M" ]] ||
            { echo "printed '$printed', expected 'quesk $version^M'"; return 1; }
    else
        [[ $printed =~ ^quesk\ [0-9]+\.[0-9]+\.[0-9]+\^M$ ]] ||
            { echo "printed '$printed'"; return 1; }
    fi
    [[ $(wc -l <"$1") == 1 ]] || { echo "more than one line"; return 1; }
}

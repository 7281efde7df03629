# QUESK_COMMENTS of blanks and tabs only adds no pair: the C comments of count_c_comments count
# as they do without it, and the report is the same.
count_c_comments=$(cd "$(dirname "${BASH_SOURCE[0]}")/../count_c_comments" && pwd)
source "$count_c_comments/case.sh"
export QUESK_COMMENTS=$' \t  '
setup() {
    cp "$count_c_comments/files/comments.c" .
}

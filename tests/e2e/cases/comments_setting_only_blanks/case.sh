# QUESK_COMMENTS of blanks and tabs only adds no pair: the C comments of count_c_comments count
# as they do without it, and the report is the same.
source "$(dirname "${BASH_SOURCE[0]}")/../count_c_comments/case.sh"
export QUESK_COMMENTS=$' \t  '

# The walk of threads_tree_read_ahead_many_directories, with descriptors enough to read ahead but
# to keep only two or three directories read ahead open with their listings (eight threads keep
# directories ahead from 70 free on; 76 open at most, the standard streams among them): the walk
# takes the rest of what was read by opening those directories itself, and the report is the
# same, each file once, in the walk's order.
# shellcheck source=../threads_tree_read_ahead_many_directories/case.sh
source "${BASH_SOURCE[0]%/*}/../threads_tree_read_ahead_many_directories/case.sh"
platforms=posix
open_files=76

# The files of the case with one descriptor free, with a few more free (a limit of 28): as many
# threads count as the descriptors free allow, and the report is the same.
source "$(dirname "${BASH_SOURCE[0]}")/../threads_inherited_descriptors_one_free/case.sh"
open_files=28

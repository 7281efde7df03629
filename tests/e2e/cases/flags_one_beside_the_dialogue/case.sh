# --version with one more argument is the start delimiter; only the name is asked for, and the
# input has ended, so the empty name counts nothing.
args=(--version '()')

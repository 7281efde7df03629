# For the cases whose expected table is too long to keep: read by their case.sh. Each function
# prints lines of the table as the program writes them, with LF line ends.

# The banner, the heading and the separator line.
print_table_start() {
    printf '%s\n' 'QUESK - Lines of Code counter, by Tobrack' \
        'File                       Lines of  Comment   Blank     Commented Total' \
        '                           Code   %  Lines  %  Lines  %  Code   %  Lines' \
        '==========================|=====|===|=====|===|=====|===|=====|===|====='
}

# The totals section, its row given as it is printed after the label "Totals:".
print_table_totals() {
    local separator='==========================|=====|===|=====|===|=====|===|=====|===|====='
    printf '%s\n' "$separator" "                   Totals:$1" "$separator" \
        'File                       Lines of  Comment   Blank     Commented Total' \
        '                           Code   %  Lines  %  Lines  %  Code   %  Lines'
}

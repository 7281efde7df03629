# For the cases that set file attributes under Wine; a case.sh sources it.

# Sets one attribute with Wine's attrib and checks that it holds: Wine keeps them in extended
# attributes, which not every file system has.
set_attribute() {
    local change=$1 file=$2 letter=$3 shown
    wine attrib "$change" "$file" >/dev/null 2>&1
    shown=$(wine attrib "$file" 2>/dev/null)
    if [[ ${shown:0:12} != *"$letter"* ]]; then
        echo "    could not set $change on $file (got: $shown)"
        return 1
    fi
}

# Lua: '--' '()' and QUESK_COMMENTS='--[[ ]]'. Where both starts stand at one place, the longer
# decides; a long bracket of another level ('--[==[') is only a line comment.
#  1 -- a line comment           comment
#  2 local x = 1 -- note         code and commented
#  3 --[[ a block                comment, opens a '--[[' comment
#  4   -- inside                 comment
#  5 ]]                          comment, closes it
#  6 print(x) --[[ b ]] y()      code and commented, opens nothing
#  7 --[==[ long ]==]            comment, opens nothing
#  8 x = 2                       code
# code 3, comment 5, blank 0, commented 2, total 8
export QUESK_COMMENTS='--[[ ]]'
args=('--' '()' 'a.lua')
setup() {
    printf '%s\n' '-- a line comment' 'local x = 1 -- note' '--[[ a block' '  -- inside' ']]' \
        'print(x) --[[ b ]] y()' '--[==[ long ]==]' 'x = 2' >a.lua
}

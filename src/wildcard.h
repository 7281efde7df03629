// Matching a file name against a pattern with the wildcards '*' and '?'.
#pragma once

#include <string_view>

// True when `text` holds '*' or '?'.
bool has_wildcards(std::string_view text);

// '*' matches any run of characters (dots too, or none), '?' exactly one: in a name that is valid
// UTF-8 one whole character, of one to four bytes, in any other name one byte. ASCII letters match
// either case; every other byte matches only itself. A pattern that ends in ".*" also matches a
// name with no dot, so "*.*" is every file.
bool wildcard_match(std::string_view pattern, std::string_view name);

// Turning a file name that may hold wildcards into the full names of the matching files.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform.h"

// A pattern taken apart, for the full names of the files it matches.
struct PatternParts {
    // Letter and colon, or empty.
    std::string drive;
    // Everything after the drive up to and including the last '\' or '/', as typed.
    std::string directory;
};

// Takes `pattern` apart into `parts`, whose strings keep their room: splitting one name after
// another allocates nothing once the room suffices. Gives what the directory search is to look
// for, as views of `pattern`. Leading blanks are passed over. Where names have drives, the drive is
// the first two characters when the second is ':'; elsewhere a colon is part of the directory or
// the name.
SearchPattern split_pattern(std::string_view pattern, PatternParts& parts,
                            bool with_drives = names_have_drives());

// The drive, the directory (with a backslash added when it ends in no separator) and the entry's
// name, all in capitals. Replaces the contents of `full_name`. The directory is the pattern's, or
// one that a walk went down.
void build_full_name(std::string_view drive, std::string_view directory,
                     std::string_view entry_name, std::string& full_name);

struct Match {
    // Upper-cased, for the report; valid until the next call of `next_match`.
    std::string_view full_name;
    // The file that was found, as the user would name it (see FoundFile); valid as long as
    // `full_name`.
    std::string_view path;
    // What to open it by (see FoundFile); valid as long as `full_name`.
    std::string_view system_path;
    // False for a plain name given before the system was asked about it: the caller asks
    // `is_ordinary_file` before it opens the file, and when it is none, the name matched nothing.
    bool known_to_exist = true;
    // No file: the directory `path` names, as the user would name it, could not be opened for
    // want of a free descriptor, so the files it holds are left out. The search goes on.
    bool cannot_be_searched = false;
};

// What `next_match` does with a plain name that the system may be asked about later (see
// `file_to_look_up`): search for it at once, or give it as its one match, not known to exist, so
// that the thread that counts it asks.
enum class PlainNames { search_now, look_up_later };

// The next file that `pattern` matches, or none. The call that finds no search under way starts
// one with `pattern`; later calls go on with that search and ignore their argument, until one
// gives none and the search is over. A pattern with a wildcard in a directory part walks the
// tree below the directories typed before it (see tree_walk.h). A directory that cannot be opened
// for want of a descriptor is given as a match that `cannot_be_searched`.
std::optional<Match> next_match(std::string_view pattern,
                                PlainNames plain_names = PlainNames::search_now);

#include "name_expansion.h"

#include <algorithm>

#include "platform.h"

namespace {

constexpr std::size_t max_name_part = 8;
constexpr std::size_t max_extension_part = 4;

// The one search under way: the parts of the pattern that started it, and the full name given last.
bool search_active = false;
PatternParts search_parts;
std::string full_name_buffer;

}  // namespace

PatternParts split_pattern(std::string_view pattern) {
    PatternParts parts;
    split_pattern(pattern, parts);
    return parts;
}

SearchPattern split_pattern(std::string_view pattern, PatternParts& parts) {
    parts.drive.clear();
    parts.directory.clear();
    SearchPattern search;
    std::size_t at = std::min(pattern.find_first_not_of(' '), pattern.size());
    search.names_a_drive = pattern.size() - at >= 2 && pattern[at + 1] == ':';
    if (search.names_a_drive) {
        parts.drive.assign(pattern.substr(at, 2));
        at += 2;
    }
    // The search is given every byte as typed, so its directory keeps the leading blanks too. A
    // drive with no separator after it is a directory of its own: that drive's current one.
    std::size_t last_part_at = search.names_a_drive ? at : 0;
    const std::size_t last_separator = pattern.find_last_of("\\/");
    if (last_separator != std::string_view::npos) {
        last_part_at = last_separator + 1;
        // A separator in the place of the drive letter belongs to the drive.
        if (last_separator >= at) {
            parts.directory.assign(pattern.substr(at, last_part_at - at));
        }
    }
    search.directory = pattern.substr(0, last_part_at);
    search.last_part = pattern.substr(last_part_at);
    const std::string_view rest = pattern.substr(std::max(at, last_part_at));
    const std::size_t last_dot = rest.rfind('.');
    const std::string_view name = rest.substr(0, last_dot);
    const std::string_view extension =
        last_dot == std::string_view::npos ? std::string_view{} : rest.substr(last_dot);
    parts.name.assign(name.substr(0, max_name_part));
    parts.extension.assign(extension.substr(0, max_extension_part));
    return search;
}

void build_full_name(const PatternParts& parts, std::string_view entry_name,
                     std::string& full_name) {
    full_name.clear();
    if (!parts.drive.empty()) {
        full_name += parts.drive[0];
        full_name += ':';
    }
    if (!parts.directory.empty()) {
        full_name += parts.directory;
        if (full_name.back() != '\\' && full_name.back() != '/') {
            full_name += '\\';
        }
    }
    full_name += entry_name;
    for (char& character : full_name) {
        if (character >= 'a' && character <= 'z') {
            character = static_cast<char>(character - 'a' + 'A');
        }
    }
}

std::optional<Match> next_match(std::string_view pattern) {
    std::optional<FoundFile> found;
    if (!search_active) {
        found = find_first(split_pattern(pattern, search_parts));
        if (!found) {
            return std::nullopt;
        }
        search_active = true;
    } else {
        found = find_next();
        if (!found) {
            search_active = false;
            return std::nullopt;
        }
    }
    build_full_name(search_parts, found->name, full_name_buffer);
    return Match{full_name_buffer, found->path};
}

#include "name_expansion.h"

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

void split_pattern(std::string_view pattern, PatternParts& parts) {
    parts.drive.clear();
    parts.directory.clear();
    const std::size_t first = pattern.find_first_not_of(' ');
    std::string_view rest =
        first == std::string_view::npos ? std::string_view{} : pattern.substr(first);
    if (rest.size() >= 2 && rest[1] == ':') {
        parts.drive.assign(rest.substr(0, 2));
        rest.remove_prefix(2);
    }
    const std::size_t last_separator = rest.find_last_of("\\/");
    if (last_separator != std::string_view::npos) {
        parts.directory.assign(rest.substr(0, last_separator + 1));
        rest.remove_prefix(last_separator + 1);
    }
    const std::size_t last_dot = rest.rfind('.');
    const std::string_view name = rest.substr(0, last_dot);
    const std::string_view extension =
        last_dot == std::string_view::npos ? std::string_view{} : rest.substr(last_dot);
    parts.name.assign(name.substr(0, max_name_part));
    parts.extension.assign(extension.substr(0, max_extension_part));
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
        split_pattern(pattern, search_parts);
        found = find_first(pattern);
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

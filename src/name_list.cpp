#include "name_list.h"

#include <cstring>
#include <new>
#include <utility>

bool open_name_list(NameList& list, ListSource source, std::size_t longest, std::size_t block) {
    list = NameList{};
    list.source = std::move(source);
    list.longest = longest;
    // A name, the carriage return that may end its line and its separator, with room beside them
    // for a whole block.
    list.capacity = longest + 2 + block;
    list.buffer.reset(new (std::nothrow) unsigned char[list.capacity]);
    return list.buffer != nullptr;
}

namespace {

// Moves what is left to the front and reads more after it.
void read_more(NameList& list) {
    if (list.start > 0) {
        std::memmove(list.buffer.get(), list.buffer.get() + list.start, list.end - list.start);
        list.end -= list.start;
        list.start = 0;
    }
    const std::ptrdiff_t got = list.source(list.buffer.get() + list.end, list.capacity - list.end);
    if (got > 0) {
        list.end += static_cast<std::size_t>(got);
    } else {
        list.source_ended = true;
        list.source_failed = got < 0;
    }
}

// Reads until a NUL is found or the buffer is full: a list that holds a NUL among its first bytes
// is split at NULs, since a line of names holds none.
void find_separator(NameList& list) {
    std::size_t looked_at = 0;
    while (!list.source_ended && list.end < list.capacity) {
        if (std::memchr(list.buffer.get() + looked_at, '\0', list.end - looked_at) != nullptr) {
            break;
        }
        looked_at = list.end;
        read_more(list);
    }
    list.separator =
        std::memchr(list.buffer.get() + list.start, '\0', list.end - list.start) != nullptr ? '\0'
                                                                                            : '\n';
    list.separator_known = true;
}

// How long a name may stand with what ends it but its separator: a carriage return, in a line.
std::size_t longest_unended(const NameList& list) {
    return list.longest + (list.separator == '\n' ? 1 : 0);
}

}  // namespace

ListStep next_listed_name(NameList& list, std::string_view& name) {
    if (!list.separator_known) {
        find_separator(list);
    }
    for (;;) {
        unsigned char* const first = list.buffer.get() + list.start;
        const std::size_t held = list.end - list.start;
        const void* found =
            std::memchr(first + list.searched, list.separator, held - list.searched);
        std::size_t length = 0;
        if (found != nullptr) {
            length = static_cast<std::size_t>(static_cast<const unsigned char*>(found) - first);
            list.start += length + 1;
            list.searched = 0;
            if (list.passing_over) {
                list.passing_over = false;
                continue;
            }
        } else if (list.passing_over) {
            list.start = list.end;
            list.searched = 0;
            if (list.source_ended) {
                list.passing_over = false;
            } else {
                read_more(list);
            }
            continue;
        } else if (held > longest_unended(list)) {
            list.passing_over = true;
            list.start = list.end;
            list.searched = 0;
            return ListStep::too_long;
        } else if (list.source_ended) {
            if (list.source_failed) {
                // The last name may have been cut by the failure: it is not given.
                list.source_failed = false;
                list.start = list.end;
                list.searched = 0;
                return ListStep::failed;
            }
            if (held == 0) {
                return ListStep::end;
            }
            length = held;
            list.start = list.end;
            list.searched = 0;
        } else {
            list.searched = held;
            read_more(list);
            continue;
        }
        if (list.separator == '\n' && length > 0 && first[length - 1] == '\r') {
            --length;
        }
        if (length == 0) {
            continue;
        }
        if (length > list.longest) {
            return ListStep::too_long;
        }
        name = std::string_view(reinterpret_cast<const char*>(first), length);
        return ListStep::name;
    }
}

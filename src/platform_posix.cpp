// The platform layer on POSIX systems. There is no directory search that knows wildcards, so the
// search lists the pattern's directory once, keeps the matching names sorted, and checks each
// name's file type only when it is about to be given. The same read keeps the directory's
// subdirectories, so that a walk, which asks for a directory's files and then for its
// subdirectories (by one part or several), reads each directory once.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "platform.h"
#include "platform_testing.h"
#include "wildcard.h"

namespace {

// The names the search still has to give: NUL-terminated, one after another, in `entry_names`.
std::string entry_names;
struct Entry {
    std::size_t offset;
    // The directory listing could not tell the type (a link, or a file system that does not say).
    bool needs_stat;
};
std::vector<Entry> entries;
std::size_t next_entry = 0;
// The directory to search as typed, with '\' turned into '/': what found names are opened by.
std::string directory_prefix;
std::string found_path;
// The name given by a search without wildcards.
std::string exact_name;
// The path that the directory check hands to the system, with a terminating NUL.
std::string path_buffer;

// The subdirectories of the one directory read last, hidden ones included: the listings of that
// directory that follow, whatever their parts, are answered from this read. Every file search
// drops them (and keeps its own directory's when it reads one), so that no listing is answered
// from a read older than the last file search.
enum class Kind : unsigned char { directory, unknown, not_directory };
struct Subdirectory {
    std::size_t offset;
    std::size_t size;
    // Unknown: the file system did not say, and only a look at the entry itself (not what a link
    // leads to) tells.
    Kind kind;
};
bool kept = false;
// The directory as the system was given it, with '\' turned into '/'.
std::string kept_directory;
// False when it could not be read: a listing of it then fails without trying again.
bool kept_readable = false;
std::string kept_names;
std::vector<Subdirectory> kept_subdirectories;
std::size_t reads = 0;

bool is_regular_file(const char* path) {
    struct stat status;
    return ::stat(path, &status) == 0 && S_ISREG(status.st_mode);
}

void end_search() {
    entry_names.clear();
    entries.clear();
    next_entry = 0;
}

// A name that begins with a dot is hidden, unless the pattern itself asks for such names.
bool is_listed(std::string_view name, std::string_view wildcard_part) {
    return name != "." && name != ".." && (name.front() != '.' || wildcard_part.front() == '.');
}

// Where a search is to look, with '\' turned into '/'; none when it cannot be given to the system.
bool system_directory(const SearchPattern& pattern, std::string& directory) {
    // There are no drives here. A NUL would end the name the system is given.
    if (pattern.names_a_drive || pattern.directory.find('\0') != std::string_view::npos ||
        pattern.last_part.find('\0') != std::string_view::npos) {
        return false;
    }
    directory.assign(pattern.directory);
    std::replace(directory.begin(), directory.end(), '\\', '/');
    return true;
}

// Opens `directory` to read it, and from now on keeps its subdirectories in place of the ones
// kept before; none when it cannot be read, which is kept too.
DIR* start_reading(const std::string& directory) {
    ++reads;
    kept = true;
    kept_directory.assign(directory);
    kept_names.clear();
    kept_subdirectories.clear();
    DIR* opened = ::opendir(directory.empty() ? "." : directory.c_str());
    kept_readable = opened != nullptr;
    return opened;
}

// Keeps `entry` when it is, or may be, a directory that a wildcard may enter: never "." or "..",
// and never a symbolic link, which the listing does not follow.
void keep_if_subdirectory(const dirent& entry) {
    const std::string_view name = entry.d_name;
    if (name == "." || name == "..") {
        return;
    }
    Kind kind = Kind::unknown;
#ifdef DT_DIR
    if (entry.d_type == DT_DIR) {
        kind = Kind::directory;
    } else if (entry.d_type != DT_UNKNOWN) {
        return;
    }
#endif
    kept_subdirectories.push_back({kept_names.size(), name.size(), kind});
    kept_names.append(name);
    kept_names.push_back('\0');
}

bool list_directory(std::string_view wildcard_part) {
    DIR* directory = start_reading(directory_prefix);
    if (directory == nullptr) {
        return false;
    }
    while (const dirent* entry = ::readdir(directory)) {
        keep_if_subdirectory(*entry);
        const std::string_view name = entry->d_name;
        if (!is_listed(name, wildcard_part)) {
            continue;
        }
        bool needs_stat = true;
#ifdef DT_REG
        if (entry->d_type == DT_REG) {
            needs_stat = false;
        } else if (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN) {
            continue;
        }
#endif
        if (!wildcard_match(wildcard_part, name)) {
            continue;
        }
        entries.push_back({entry_names.size(), needs_stat});
        entry_names.append(name);
        entry_names.push_back('\0');
    }
    ::closedir(directory);
    const char* names = entry_names.data();
    std::sort(entries.begin(), entries.end(), [names](const Entry& left, const Entry& right) {
        return std::strcmp(names + left.offset, names + right.offset) < 0;
    });
    return true;
}

std::optional<FoundFile> next_listed_file() {
    while (next_entry < entries.size()) {
        const Entry& entry = entries[next_entry++];
        const std::string_view name = entry_names.data() + entry.offset;
        found_path.assign(directory_prefix).append(name);
        if (!entry.needs_stat || is_regular_file(found_path.c_str())) {
            return FoundFile{name, found_path, found_path};
        }
    }
    end_search();
    return std::nullopt;
}

// The file that a name without wildcards gives if it is one, in `directory_prefix`.
std::optional<FoundFile> plain_name(const SearchPattern& pattern) {
    if (pattern.last_part.empty()) {
        return std::nullopt;
    }
    found_path.assign(directory_prefix).append(pattern.last_part);
    exact_name.assign(pattern.last_part);
    return FoundFile{exact_name, found_path, found_path};
}

// `path` with a NUL after it, in `terminated`; false when the system would refuse it anyway. On
// the caller's stack, since files are looked up and opened on several threads at once.
bool terminate(std::string_view path, char (&terminated)[PATH_MAX]) {
    if (path.size() >= PATH_MAX || path.find('\0') != std::string_view::npos) {
        return false;
    }
    std::memcpy(terminated, path.data(), path.size());
    terminated[path.size()] = '\0';
    return true;
}

}  // namespace

bool names_have_drives() {
    return false;
}

std::optional<FoundFile> find_first(const SearchPattern& pattern) {
    end_search();
    kept = false;
    if (!system_directory(pattern, directory_prefix)) {
        return std::nullopt;
    }
    const std::string_view last_part = pattern.last_part;
    if (!has_wildcards(last_part)) {
        // A plain name is looked up directly, however large its directory; an empty one names
        // nothing.
        const std::optional<FoundFile> found = plain_name(pattern);
        return found && is_regular_file(found_path.c_str()) ? found : std::nullopt;
    }
    if (!list_directory(last_part)) {
        end_search();
        return std::nullopt;
    }
    return next_listed_file();
}

std::optional<FoundFile> find_next() {
    return next_listed_file();
}

std::optional<FoundFile> file_to_look_up(const SearchPattern& pattern) {
    end_search();
    kept = false;
    if (!system_directory(pattern, directory_prefix) || has_wildcards(pattern.last_part)) {
        return std::nullopt;
    }
    return plain_name(pattern);
}

bool is_ordinary_file(std::string_view system_path) {
    char terminated_path[PATH_MAX];
    return terminate(system_path, terminated_path) && is_regular_file(terminated_path);
}

std::size_t directory_reads() {
    return reads;
}

namespace {

// The subdirectory listing's own buffers, so that it leaves a file search under way alone.
std::string listed_directory;
std::string listed_path;

bool is_directory_itself(std::string_view name) {
    listed_path.assign(kept_directory);
    if (!listed_path.empty() && listed_path.back() != '/') {
        listed_path.push_back('/');
    }
    listed_path.append(name);
    struct stat status;
    return ::lstat(listed_path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The subdirectories of `listed_directory` are kept: read now, unless they are already.
bool keep_listed_directory() {
    if (kept && kept_directory == listed_directory) {
        return kept_readable;
    }
    DIR* directory = start_reading(listed_directory);
    if (directory == nullptr) {
        return false;
    }
    while (const dirent* entry = ::readdir(directory)) {
        keep_if_subdirectory(*entry);
    }
    ::closedir(directory);
    return true;
}

}  // namespace

bool list_subdirectories(const SearchPattern& pattern, std::string& names) {
    if (pattern.last_part.empty() || !system_directory(pattern, listed_directory) ||
        !keep_listed_directory()) {
        return false;
    }
    const std::string_view part = pattern.last_part;
    for (Subdirectory& subdirectory : kept_subdirectories) {
        const std::string_view name(kept_names.data() + subdirectory.offset, subdirectory.size);
        if (subdirectory.kind == Kind::not_directory || !is_listed(name, part) ||
            !wildcard_match(part, name)) {
            continue;
        }
        // Looked at once, however many listings ask; a link is not followed to find out.
        if (subdirectory.kind == Kind::unknown) {
            subdirectory.kind = is_directory_itself(name) ? Kind::directory : Kind::not_directory;
            if (subdirectory.kind == Kind::not_directory) {
                continue;
            }
        }
        names.append(name);
        names.push_back('\0');
    }
    return true;
}

int compare_directory_names(std::string_view left, std::string_view right) {
    return left.compare(right);
}

// Files above this size are announced to the system as read from start to end, for its read-ahead.
constexpr off_t sequential_hint_size = off_t{1} << 20;

namespace {

std::atomic<std::uint64_t> failing_reads_from = no_failing_reads;

// How much of a read of `capacity` bytes from `offset` on may be made: not past the size at open,
// when that says something, nor past where reads fail for a test. Below 0 when it must fail.
std::ptrdiff_t readable(const FileHandle& file, std::uint64_t offset, std::size_t capacity) {
    std::uint64_t end = failing_reads_from.load(std::memory_order_relaxed);
    if (offset >= end) {
        return -1;
    }
    if (file.size_at_open > 0) {
        end = std::min(end, file.size_at_open);
    }
    const std::uint64_t room = end > offset ? end - offset : 0;
    return static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(
        {capacity, room, static_cast<std::uint64_t>(std::numeric_limits<ssize_t>::max())}));
}

}  // namespace

void fail_reads_from_for_testing(std::uint64_t offset) {
    failing_reads_from.store(offset, std::memory_order_relaxed);
}

OpenedFile open_file(std::string_view path) {
    char terminated_path[PATH_MAX];
    if (!terminate(path, terminated_path)) {
        return {};
    }
    // Non-blocking, so that a name swapped for a FIFO after the search cannot stall the run.
    const int descriptor = ::open(terminated_path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        return {std::nullopt, errno == EMFILE || errno == ENFILE};
    }
    struct stat status;
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        return {};
    }
#ifdef POSIX_FADV_SEQUENTIAL
    if (status.st_size > sequential_hint_size) {
        ::posix_fadvise(descriptor, 0, 0, POSIX_FADV_SEQUENTIAL);
    }
#endif
    return {FileHandle{descriptor, static_cast<std::uint64_t>(status.st_size), 0}, false};
}

std::ptrdiff_t read_file(FileHandle& file, unsigned char* buffer, std::size_t capacity) {
    // Past the size at open the file is taken to end, which also saves the read that would only
    // report its end.
    const std::ptrdiff_t wanted = readable(file, file.read_so_far, capacity);
    if (wanted <= 0) {
        return wanted;
    }
    for (;;) {
        const ssize_t got =
            ::read(static_cast<int>(file.value), buffer, static_cast<std::size_t>(wanted));
        if (got >= 0 || errno != EINTR) {
            if (got > 0) {
                file.read_so_far += static_cast<std::uint64_t>(got);
            }
            return got;
        }
    }
}

std::ptrdiff_t read_file_at(const FileHandle& file, std::uint64_t offset, unsigned char* buffer,
                            std::size_t capacity) {
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
        return 0;
    }
    const std::ptrdiff_t wanted = readable(file, offset, capacity);
    if (wanted <= 0) {
        return wanted;
    }
    for (;;) {
        const ssize_t got = ::pread(static_cast<int>(file.value), buffer,
                                    static_cast<std::size_t>(wanted), static_cast<off_t>(offset));
        if (got >= 0 || errno != EINTR) {
            return got;
        }
    }
}

void close_file(const FileHandle& file) {
    ::close(static_cast<int>(file.value));
}

unsigned processors_available() {
#ifdef CPU_COUNT
    cpu_set_t allowed;
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0) {
        return static_cast<unsigned>(CPU_COUNT(&allowed));
    }
#endif
    // A mask too large for a cpu_set_t, or a system without one.
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<unsigned>(online) : 1;
}

namespace {

// Descriptors are counted up to here: a program started with more in use than this, under a
// limit above it, has room enough for every thread anyway.
constexpr std::uint64_t descriptors_counted = 1 << 16;

// The descriptors in use below `end`, asked of the system a few hundred at a time: poll marks
// each one that is not open, and needs no descriptor of its own.
std::uint64_t descriptors_in_use(std::uint64_t end) {
    constexpr std::size_t batch = 256;
    struct pollfd asked[batch];
    std::uint64_t in_use = 0;
    for (std::uint64_t first = 0; first < end; first += batch) {
        const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(batch, end - first));
        for (std::size_t index = 0; index < count; ++index) {
            asked[index] = {static_cast<int>(first + index), 0, 0};
        }
        if (::poll(asked, count, 0) < 0) {
            // Taken as all in use: the room is never overstated.
            in_use += count;
            continue;
        }
        for (std::size_t index = 0; index < count; ++index) {
            in_use += (asked[index].revents & POLLNVAL) == 0 ? 1 : 0;
        }
    }
    return in_use;
}

}  // namespace

std::uint64_t open_files_free() {
    struct rlimit limit;
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    const auto allowed = static_cast<std::uint64_t>(limit.rlim_cur);
    const std::uint64_t in_use = descriptors_in_use(std::min(allowed, descriptors_counted));
    return allowed > in_use ? allowed - in_use : 0;
}

namespace {

struct ThreadStart {
    void (*body)(void*);
    void* argument;
};

void* run_thread(void* start) {
    const ThreadStart given = *static_cast<ThreadStart*>(start);
    delete static_cast<ThreadStart*>(start);
    given.body(given.argument);
    return nullptr;
}

}  // namespace

static_assert(sizeof(pthread_t) <= sizeof(std::uintptr_t), "a thread fits its handle");

std::optional<ThreadHandle> start_thread(void (*body)(void*), void* argument,
                                         std::size_t stack_size) {
    auto* start = new (std::nothrow) ThreadStart{body, argument};
    if (start == nullptr) {
        return std::nullopt;
    }
    pthread_attr_t attributes;
    if (::pthread_attr_init(&attributes) != 0) {
        delete start;
        return std::nullopt;
    }
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    stack_size = std::max<std::size_t>(stack_size, PTHREAD_STACK_MIN);
    stack_size = (stack_size + page - 1) / page * page;
    pthread_t thread;
    const bool started = ::pthread_attr_setstacksize(&attributes, stack_size) == 0 &&
                         ::pthread_create(&thread, &attributes, run_thread, start) == 0;
    ::pthread_attr_destroy(&attributes);
    if (!started) {
        delete start;
        return std::nullopt;
    }
    ThreadHandle handle;
    std::memcpy(&handle.value, &thread, sizeof thread);
    return handle;
}

void join_thread(ThreadHandle handle) {
    pthread_t thread;
    std::memcpy(&thread, &handle.value, sizeof thread);
    ::pthread_join(thread, nullptr);
}

void prepare_standard_streams() {
    ::signal(SIGPIPE, SIG_IGN);
    // A write past the limit on a file's size then fails with EFBIG, as a write to a full disk
    // fails, instead of ending the program.
    ::signal(SIGXFSZ, SIG_IGN);
}

std::ptrdiff_t read_standard_input(unsigned char* buffer, std::size_t capacity) {
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, buffer, capacity);
        if (got >= 0 || errno != EINTR) {
            return got;
        }
    }
}

namespace {

bool write_all(int descriptor, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A stream set not to block, whose reader is slower than the report: wait for room.
            struct pollfd ready = {descriptor, POLLOUT, 0};
            if (::poll(&ready, 1, -1) < 0 && errno != EINTR) {
                return false;
            }
            continue;
        }
        if (written <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace

bool write_standard_output(std::string_view bytes) {
    return write_all(STDOUT_FILENO, bytes);
}

bool write_standard_error(std::string_view bytes) {
    return write_all(STDERR_FILENO, bytes);
}

bool standard_output_is_terminal() {
    return ::isatty(STDOUT_FILENO) == 1;
}

bool standard_error_is_terminal() {
    return ::isatty(STDERR_FILENO) == 1;
}

bool is_directory(std::string_view path) {
    if (path.find('\0') != std::string_view::npos) {
        return false;
    }
    path_buffer.assign(path);
    std::replace(path_buffer.begin(), path_buffer.end(), '\\', '/');
    struct stat status;
    return ::stat(path_buffer.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::string environment_value(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

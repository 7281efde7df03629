// The read floor of the benchmark: what it takes to read every file of a tree and count its line
// feeds, with no walk, no names to match and no rules to apply. The names come ready in a list,
// each ended by a NUL byte; THREADS threads take them a few at a time, read each file in large
// blocks and count its line feeds with memchr. The total is printed so that nothing is left out.
//
// Usage: read_floor LIST [THREADS]   (THREADS: default one for each processor)
// Exit status 0, or 1 when a file could not be read (it is named on standard error) or the
// arguments are wrong: a floor that skipped files would be too low.
//
// Standard C++ and POSIX only; bench/run.sh builds it.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string_view>
#include <thread>
#include <vector>

namespace {

// Read into by each thread: large enough that most files take one read and the largest a few.
constexpr std::size_t block_size = 1 << 20;
// Names a thread takes at once, so that the threads do not meet over every name.
constexpr std::size_t names_per_take = 8;

struct Work {
    std::vector<const char*> names;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
};

// The whole file, or an empty vector and `error` set to the failure's errno.
std::vector<char> read_whole(const char* path, int& error) {
    std::vector<char> bytes;
    error = 0;
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return bytes;
    }
    std::size_t used = 0;
    for (;;) {
        if (bytes.size() - used < block_size) {
            bytes.resize(used + block_size);
        }
        const ssize_t got = read(fd, bytes.data() + used, bytes.size() - used);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            error = errno;
            break;
        }
        if (got == 0) {
            break;
        }
        used += static_cast<std::size_t>(got);
    }
    close(fd);
    bytes.resize(error == 0 ? used : 0);
    return bytes;
}

struct Counted {
    long long line_feeds = 0;
    int error = 0;  // errno of the open or read that failed, or 0
};

Counted count_file(const char* name, unsigned char* block) {
    Counted counted;
    const int fd = open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        counted.error = errno;
        return counted;
    }
    for (;;) {
        const ssize_t got = read(fd, block, block_size);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            counted.error = errno;
            break;
        }
        if (got == 0) {
            break;
        }
        const unsigned char* at = block;
        const unsigned char* const end = block + got;
        while (at < end) {
            const void* found = std::memchr(at, '\n', static_cast<std::size_t>(end - at));
            if (found == nullptr) {
                break;
            }
            ++counted.line_feeds;
            at = static_cast<const unsigned char*>(found) + 1;
        }
    }
    close(fd);
    return counted;
}

void count_names(Work& work, long long& total) {
    std::vector<unsigned char> block(block_size);
    long long line_feeds = 0;
    for (;;) {
        const std::size_t first = work.next.fetch_add(names_per_take, std::memory_order_relaxed);
        if (first >= work.names.size()) {
            break;
        }
        const std::size_t last = std::min(first + names_per_take, work.names.size());
        for (std::size_t index = first; index < last; ++index) {
            const Counted counted = count_file(work.names[index], block.data());
            if (counted.error != 0) {
                std::fprintf(stderr, "read_floor: cannot read %s: %s\n", work.names[index],
                             std::strerror(counted.error));
                work.failed = true;
            }
            line_feeds += counted.line_feeds;
        }
    }
    total = line_feeds;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: read_floor LIST [THREADS]\n");
        return 1;
    }
    unsigned threads = std::thread::hardware_concurrency();
    if (argc == 3) {
        char* end = nullptr;
        const long given = std::strtol(argv[2], &end, 10);
        if (end == argv[2] || *end != '\0' || given < 1 || given > 4096) {
            std::fprintf(stderr, "read_floor: THREADS must be a number from 1 to 4096\n");
            return 1;
        }
        threads = static_cast<unsigned>(given);
    }
    if (threads == 0) {
        threads = 1;
    }

    int list_error = 0;
    std::vector<char> list = read_whole(argv[1], list_error);
    if (list_error != 0) {
        std::fprintf(stderr, "read_floor: cannot read %s: %s\n", argv[1],
                     std::strerror(list_error));
        return 1;
    }
    if (!list.empty() && list.back() != '\0') {
        std::fprintf(stderr, "read_floor: %s does not end with a NUL byte\n", argv[1]);
        return 1;
    }
    Work work;
    for (std::size_t start = 0; start < list.size();) {
        work.names.push_back(list.data() + start);
        start += std::string_view(list.data() + start).size() + 1;
    }

    std::vector<long long> totals(threads, 0);
    std::vector<std::thread> running;
    running.reserve(threads);
    for (unsigned index = 0; index < threads; ++index) {
        running.emplace_back(count_names, std::ref(work), std::ref(totals[index]));
    }
    long long line_feeds = 0;
    for (unsigned index = 0; index < threads; ++index) {
        running[index].join();
        line_feeds += totals[index];
    }
    std::printf("%lld\n", line_feeds);
    return work.failed ? 1 : 0;
}

#include "progress.h"

void start_progress(Progress& progress, bool wanted) {
    progress = Progress{};
    progress.wanted = wanted;
    if (wanted) {
        progress.next_update = std::chrono::steady_clock::now() + progress_delay;
    }
}

bool add_to_progress(Progress& progress, std::uint64_t lines) {
    if (!progress.wanted) {
        return false;
    }
    ++progress.files;
    progress.lines += lines;
    // The monotonic clock is read from memory the system maps into the process, so asking it once
    // a file costs little beside opening and reading the file.
    const auto now = std::chrono::steady_clock::now();
    if (now < progress.next_update) {
        return false;
    }
    progress.next_update = now + progress_interval;
    return true;
}

std::string_view progress_line(Progress& progress) {
    // A carriage return and blanks over what a longer line showed: every terminal and console
    // takes those, where an escape sequence needs one that knows it.
    const std::size_t before = progress.shown;
    progress.text.assign(1, '\r');
    progress.text.append(std::to_string(progress.files));
    progress.text.append(progress.files == 1 ? " file, " : " files, ");
    progress.text.append(std::to_string(progress.lines));
    progress.text.append(progress.lines == 1 ? " line counted" : " lines counted");
    progress.shown = progress.text.size() - 1;
    if (before > progress.shown) {
        progress.text.append(before - progress.shown, ' ');
        progress.shown = before;
    }
    return progress.text;
}

std::string_view progress_erasure(Progress& progress) {
    progress.text.clear();
    if (progress.shown > 0) {
        progress.text.assign(1, '\r');
        progress.text.append(progress.shown, ' ');
        progress.text.push_back('\r');
        progress.shown = 0;
    }
    return progress.text;
}

// Taking a lock that is held only briefly, by threads of which one, the giving thread, is what the
// others wait for.
#pragma once

#include <mutex>

// How many times a thread tries for the lock before it sleeps until it is let go (see
// `lock_soon`).
inline constexpr int lock_tries = 64;

// Takes the lock, trying for a moment before sleeping for it: it is held only briefly, and a
// thread asleep on it costs the one that lets go of it a call to the system to wake it, which
// the giving thread can least afford, while a thread that sleeps on it waits far longer than
// the lock is held.
inline void lock_soon(std::unique_lock<std::mutex>& held, int tries_first = lock_tries) {
    for (int tries = 0; tries < tries_first; ++tries) {
        if (held.try_lock()) {
            return;
        }
    }
    held.lock();
}

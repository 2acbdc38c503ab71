// Files removed when the process is ended by a signal it can catch (SIGINT, SIGTERM,
// SIGHUP, SIGQUIT): a temporary file registered here does not outlive an interrupted or
// stopped program. A kill that cannot be caught (SIGKILL) leaves it behind; the writers
// remove such stale files of their own target on their next run.
//
// Exports: signalcleanup::Registration. Header-only and free of Qt, so that the database
// stand-in and the export engines share it; every copy chains to the handler it found.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <string>

namespace signalcleanup {

namespace detail {

constexpr int kSlots = 32;
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

struct Slot {
    std::atomic<int> state{0};  // 0 free, 1 being filled, 2 registered
    char path[PATH_MAX];
};

inline Slot g_table[kSlots];
inline struct sigaction previous[NSIG];

inline void onSignal(int sig) {
    const int saved = errno;
    for (Slot& s : g_table)
        if (s.state.load() == 2) ::unlink(s.path);
    const struct sigaction& before = previous[sig];
    if (!(before.sa_flags & SA_SIGINFO) && before.sa_handler != SIG_DFL &&
        before.sa_handler != SIG_IGN) {
        errno = saved;
        before.sa_handler(sig);
        return;
    }
    // The default action: the process ends by the same signal.
    ::signal(sig, SIG_DFL);
    ::raise(sig);
    errno = saved;
}

inline void install() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (int sig : kSignals) {
            struct sigaction old {};
            if (::sigaction(sig, nullptr, &old) != 0) continue;
            // A signal the program ignores (nohup) stays ignored; one with a handler of
            // its own that takes extra information is left to it.
            if (old.sa_handler == SIG_IGN || (old.sa_flags & SA_SIGINFO)) continue;
            previous[sig] = old;
            struct sigaction now {};
            now.sa_handler = onSignal;
            sigemptyset(&now.sa_mask);
            now.sa_flags = SA_RESTART;
            ::sigaction(sig, &now, nullptr);
        }
    });
}

}  // namespace detail

// Registers PATH for removal on a signal for the lifetime of the object. A path too long,
// or more registrations than the table holds, go unregistered (the next run's cleanup
// still covers them).
class Registration {
  public:
    explicit Registration(const std::string& path) {
        if (path.size() >= PATH_MAX) return;
        detail::install();
        for (int i = 0; i < detail::kSlots; ++i) {
            int expected = 0;
            if (!detail::g_table[i].state.compare_exchange_strong(expected, 1)) continue;
            std::memcpy(detail::g_table[i].path, path.c_str(), path.size() + 1);
            detail::g_table[i].state.store(2);
            m_slot = i;
            return;
        }
    }
    ~Registration() {
        if (m_slot >= 0) detail::g_table[m_slot].state.store(0);
    }
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;

  private:
    int m_slot = -1;
};

}  // namespace signalcleanup

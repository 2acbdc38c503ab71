// Files written whole or not at all, without Qt, for every writer of the system (the demo
// database, the exports, the digital bookkeeping's block): a writer fills a temporary file
// beside its target and renames it over the target when it is complete, so a failure or a
// kill leaves the old file as it was. Symbolic links are written through to the file they
// lead to; a target that exists and is not a regular file (a device, a FIFO, a socket, a
// folder) is refused.
//
// Exports: atomicfile::Error, atomicfile::writeTarget, atomicfile::Replacement.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/SignalCleanup.h"

namespace atomicfile {

// A file that cannot be written: PATH as the writer named it, REASON in Portuguese or the
// system's words.
class Error : public std::runtime_error {
  public:
    Error(std::string path, std::string reason)
        : std::runtime_error(path + ": " + reason),
          path(std::move(path)),
          reason(std::move(reason)) {}
    std::string path, reason;
};

namespace detail {

inline std::string systemReason(int err) { return std::strerror(err); }

inline std::string kindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "é uma pasta";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "é um dispositivo";
    if (S_ISFIFO(mode)) return "é um FIFO (pipe nomeado)";
    if (S_ISSOCK(mode)) return "é um soquete";
    return "não é um arquivo comum";
}

constexpr char kPartMarker[] = ".part-";
constexpr char kBirthSuffix[] = ".new";

// The name of a temporary of BASE: BASE ".part-" and six letters or digits, then one of
// SIDES (files its own writer keeps beside it), ".new" (a temporary being born) or nothing.
inline bool isTemporaryOf(const std::string& name, const std::string& base,
                          const std::vector<std::string>& sides) {
    const std::string prefix = base + kPartMarker;
    if (name.compare(0, prefix.size(), prefix) != 0 || name.size() < prefix.size() + 6)
        return false;
    for (size_t i = prefix.size(); i < prefix.size() + 6; ++i) {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    const std::string rest = name.substr(prefix.size() + 6);
    if (rest.empty() || rest == kBirthSuffix) return true;
    for (const std::string& side : sides)
        if (rest == side) return true;
    return false;
}

// Removes the temporaries of TARGET (and their side files) that no living writer holds.
// A writer locks its temporary before the temporary has a name (see Replacement), so one
// that can be locked here was left by a writer that is gone. It is removed while locked
// and only if its name still leads to the file locked, so a writer that committed or a
// sweep of another writer in the meantime is never mistaken for it. A side file goes when
// its temporary is gone. A temporary still being born under its birth name (where the
// system cannot make nameless files) is removed only when unlocked and a minute old.
inline void removeStaleTemporaries(const std::string& target,
                                   const std::vector<std::string>& sides) {
    const size_t slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    const std::string prefix = slash == std::string::npos ? std::string() : dir;
    std::vector<std::string> sidesOfGone, births;
    std::vector<std::string> temporaries;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    while (const dirent* e = ::readdir(d)) {
        const std::string name(e->d_name);
        if (!isTemporaryOf(name, base, sides)) continue;
        const std::string main = name.substr(0, base.size() + sizeof kPartMarker - 1 + 6);
        if (name == main)
            temporaries.push_back(prefix + name);
        else if (name == main + kBirthSuffix)
            births.push_back(prefix + name);
        else
            sidesOfGone.push_back(prefix + name);
    }
    ::closedir(d);
    const auto removeIfStale = [&](const std::string& path, bool birth) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return;
        struct stat held {
        }, named{};
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(path.c_str(), &named) == 0 &&
            named.st_ino == held.st_ino && named.st_dev == held.st_dev &&
            (!birth || ::time(nullptr) - held.st_mtime > 60)) {
            if (!birth)
                for (const std::string& side : sides) ::unlink((path + side).c_str());
            ::unlink(path.c_str());
        }
        ::close(fd);  // the lock goes with it
    };
    for (const std::string& path : temporaries) removeIfStale(path, false);
    for (const std::string& path : births) removeIfStale(path, true);
    // A side file whose temporary is gone: its writer committed or was swept.
    for (const std::string& path : sidesOfGone) {
        const std::string main =
            path.substr(0, prefix.size() + base.size() + sizeof kPartMarker - 1 + 6);
        struct stat st {};
        if (::lstat(main.c_str(), &st) != 0 && errno == ENOENT) ::unlink(path.c_str());
    }
}

// Six random letters and digits for a temporary's name.
inline std::string randomTag() {
    static constexpr char kChars[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char bytes[6];
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        static std::atomic<unsigned> counter{0};
        std::seed_seq seq{static_cast<unsigned>(::getpid()), counter++,
                          static_cast<unsigned>(::time(nullptr)),
                          static_cast<unsigned>(reinterpret_cast<uintptr_t>(&bytes))};
        std::mt19937 gen(seq);
        for (unsigned char& b : bytes) b = static_cast<unsigned char>(gen());
    }
    std::string tag;
    for (unsigned char b : bytes) tag += kChars[b % (sizeof kChars - 1)];
    return tag;
}

}  // namespace detail

// The file PATH names for writing: PATH itself, or the file its symbolic links lead to
// (which need not exist yet). Throws Error naming PATH when that file exists and is not a
// regular file, or when the links go round in a loop.
inline std::string writeTarget(const std::string& path) {
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0) {
            if (errno == ENOENT) return current;  // a new file
            throw Error(path, detail::systemReason(errno));
        }
        if (S_ISREG(st.st_mode)) return current;
        if (!S_ISLNK(st.st_mode)) throw Error(path, detail::kindOf(st.st_mode));
        std::string link(PATH_MAX, '\0');
        const ssize_t n = ::readlink(current.c_str(), link.data(), link.size());
        if (n < 0) throw Error(path, detail::systemReason(errno));
        link.resize(static_cast<size_t>(n));
        if (link.front() != '/') {
            const size_t slash = current.rfind('/');
            if (slash != std::string::npos) link.insert(0, current.substr(0, slash + 1));
        }
        current = link;
    }
    throw Error(path, detail::systemReason(ELOOP));
}

// A temporary file "TARGET.part-XXXXXX" beside the file TARGET names (through its links),
// with the mode of the file it replaces (or the usual one for a new file). It is locked
// while its writer lives, removed when the process ends by a signal it can catch, and
// removed by the destructor unless commit() renamed it over the target. Creating one first
// removes the stale temporaries of the same target that no living writer holds (left by a
// killed writer). SIDES name files a writer keeps beside its temporary (a database's
// journal: "-journal"); they share its fate. Throws Error with the system's reason.
class Replacement {
  public:
    explicit Replacement(const std::string& target, std::vector<std::string> sides = {})
        : m_target(writeTarget(target)), m_sides(std::move(sides)) {
        detail::removeStaleTemporaries(m_target, m_sides);
        // The temporary is locked before it has a name, so no sweep of another writer ever
        // sees it unlocked: a nameless file, locked, then linked under a free name; where
        // the system makes no nameless files, a file under a birth name that sweeps leave
        // alone while it is young, locked, then renamed to a free name.
        const size_t slash = m_target.rfind('/');
        const std::string dir = slash == std::string::npos ? "."
                                : slash == 0               ? "/"
                                                           : m_target.substr(0, slash);
        m_fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (m_fd >= 0 && !nameTemporary(target, {})) {
            ::close(m_fd);
            m_fd = -1;
        }
        if (m_fd < 0) {
            std::string birth = m_target + detail::kPartMarker + "XXXXXX" + detail::kBirthSuffix;
            m_fd = ::mkostemps(birth.data(), sizeof detail::kBirthSuffix - 1, O_CLOEXEC);
            if (m_fd < 0) throw Error(target, detail::systemReason(errno));
            try {
                nameTemporary(target, birth);
            } catch (...) {
                ::unlink(birth.c_str());
                ::close(m_fd);
                m_fd = -1;
                throw;
            }
        }
        m_open = true;
        m_onSignal.push_back(std::make_unique<signalcleanup::Registration>(m_name));
        for (const std::string& side : m_sides)
            m_onSignal.push_back(std::make_unique<signalcleanup::Registration>(m_name + side));
        // mkstemp makes the file private; it takes the old file's mode, or the usual one.
        struct stat st {};
        mode_t mode = 0;
        if (::stat(m_target.c_str(), &st) == 0) {
            mode = st.st_mode & 07777;
        } else {
            const mode_t mask = ::umask(0);
            ::umask(mask);
            mode = 0666 & ~mask;
        }
        ::fchmod(m_fd, mode);
    }
    ~Replacement() {
        if (m_open) removeTemporary();
        if (m_fd >= 0) ::close(m_fd);
    }
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;

    const std::string& name() const { return m_name; }      // the temporary file's path
    int handle() const { return m_fd; }                     // a descriptor open for writing on it
    const std::string& target() const { return m_target; }  // the file it will replace

    // Flushes the finished file to the disk and renames it over the target.
    void commit() {
        if (::fsync(m_fd) != 0) throw Error(m_target, detail::systemReason(errno));
        // The target may have become something else meanwhile: never rename over a device.
        writeTarget(m_target);
        if (::rename(m_name.c_str(), m_target.c_str()) != 0)
            throw Error(m_target, detail::systemReason(errno));
        m_open = false;
        for (const std::string& side : m_sides) ::unlink((m_name + side).c_str());
        m_onSignal.clear();
        const size_t slash = m_target.rfind('/');
        const std::string dir = slash == std::string::npos ? "."
                                : slash == 0               ? "/"
                                                           : m_target.substr(0, slash);
        const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dfd >= 0) {
            ::fsync(dfd);
            ::close(dfd);
        }
    }

  private:
    // Locks the new file m_fd, nameless or under BIRTH, and gives it a free temporary's
    // name (m_name). False when a nameless file cannot be linked (no /proc), true when
    // named; throws Error (naming TARGET) with the system's reason.
    bool nameTemporary(const std::string& target, const std::string& birth) {
        if (::flock(m_fd, LOCK_EX) != 0) throw Error(target, detail::systemReason(errno));
        for (int tries = 0; tries < 100; ++tries) {
            m_name = m_target + detail::kPartMarker + detail::randomTag();
            int rc;
            if (birth.empty()) {
                const std::string self = "/proc/self/fd/" + std::to_string(m_fd);
                rc = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, m_name.c_str(), AT_SYMLINK_FOLLOW);
                if (rc != 0 && errno != EEXIST) return false;
            } else {
                rc = ::renameat2(AT_FDCWD, birth.c_str(), AT_FDCWD, m_name.c_str(),
                                 RENAME_NOREPLACE);
                if (rc != 0 && errno == EINVAL) {  // a file system without the flag
                    rc = ::link(birth.c_str(), m_name.c_str());
                    if (rc == 0) ::unlink(birth.c_str());
                }
            }
            if (rc == 0) return true;
            if (errno != EEXIST) throw Error(target, detail::systemReason(errno));
        }
        throw Error(target, detail::systemReason(EEXIST));
    }

    void removeTemporary() {
        ::unlink(m_name.c_str());
        for (const std::string& side : m_sides) ::unlink((m_name + side).c_str());
    }

    std::string m_target;
    std::vector<std::string> m_sides;
    std::string m_name;
    int m_fd = -1;
    bool m_open = false;
    std::vector<std::unique_ptr<signalcleanup::Registration>> m_onSignal;
};

}  // namespace atomicfile

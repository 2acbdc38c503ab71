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
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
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

// The name of a temporary of BASE: BASE ".part-" and six characters of mkstemp's, then one
// of SIDES (files its own writer keeps beside it) or nothing.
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
    if (rest.empty()) return true;
    for (const std::string& side : sides)
        if (rest == side) return true;
    return false;
}

// Removes the temporaries of TARGET (and their side files) that no living writer holds
// locked.
inline void removeStaleTemporaries(const std::string& target,
                                   const std::vector<std::string>& sides) {
    const size_t slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    std::vector<std::string> stale;
    while (const dirent* e = ::readdir(d)) {
        const std::string name(e->d_name);
        if (!isTemporaryOf(name, base, sides)) continue;
        const std::string main = name.substr(0, base.size() + sizeof kPartMarker - 1 + 6);
        const std::string prefix = slash == std::string::npos ? std::string() : dir;
        // A side file goes with its temporary: when that one is gone or unlocked.
        const int fd =
            ::open((prefix + main).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ENOENT && main != name) stale.push_back(prefix + name);
            continue;
        }
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            stale.push_back(prefix + name);
        ::close(fd);
    }
    ::closedir(d);
    for (const std::string& path : stale) ::unlink(path.c_str());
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
        // Held while this writer lives: a later writer leaves it alone until then. Another
        // writer's sweep may take a temporary between its making and its lock, so a
        // temporary counts once it is locked and still there; else another one is made.
        for (int attempt = 0;; ++attempt) {
            m_name = m_target + detail::kPartMarker + "XXXXXX";
            m_fd = ::mkostemp(m_name.data(), O_CLOEXEC);
            if (m_fd < 0) throw Error(target, detail::systemReason(errno));
            struct stat held {
            }, named{};
            if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(m_fd, &held) == 0 &&
                ::stat(m_name.c_str(), &named) == 0 && held.st_ino == named.st_ino &&
                held.st_dev == named.st_dev)
                break;
            ::close(m_fd);
            m_fd = -1;
            if (attempt == 100)
                throw Error(target,
                            "o arquivo temporário ao lado dele foi removido por outro "
                            "programa");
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

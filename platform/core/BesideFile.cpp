// Whole-or-nothing file writing beside the target; see BesideFile.h.
#include "platform/core/BesideFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <optional>

#include "platform/core/Exception.h"
#include "platform/core/SignalCleanup.h"

namespace {

QString systemReason(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

QString kindOf(mode_t mode) {
    if (S_ISDIR(mode)) return QStringLiteral("é uma pasta");
    if (S_ISCHR(mode) || S_ISBLK(mode)) return QStringLiteral("é um dispositivo");
    if (S_ISFIFO(mode)) return QStringLiteral("é um FIFO (pipe nomeado)");
    if (S_ISSOCK(mode)) return QStringLiteral("é um soquete");
    return QStringLiteral("não é um arquivo comum");
}

const char kPartMarker[] = ".part-";

// The name of a temporary of BASE: BASE ".part-" and six characters of mkstemp's.
bool isTemporaryOf(const QByteArray& name, const QByteArray& base) {
    const QByteArray prefix = base + kPartMarker;
    if (!name.startsWith(prefix) || name.size() != prefix.size() + 6) return false;
    for (qsizetype i = prefix.size(); i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

// Removes the temporaries of TARGET that no living writer holds locked.
void removeStaleTemporaries(const QByteArray& target) {
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray dir = slash < 0 ? QByteArray(".") : target.left(slash + 1);
    const QByteArray base = slash < 0 ? target : target.mid(slash + 1);
    DIR* d = ::opendir(dir.constData());
    if (!d) return;
    while (const dirent* e = ::readdir(d)) {
        const QByteArray name(e->d_name);
        if (!isTemporaryOf(name, base)) continue;
        const QByteArray path = (slash < 0 ? QByteArray() : dir) + name;
        const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(path.constData());
        ::close(fd);
    }
    ::closedir(d);
}

}  // namespace

QString ResolveWriteTarget(const QString& path) {
    QByteArray current = QFile::encodeName(path);
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(current.constData(), &st) != 0) {
            if (errno == ENOENT) return QFile::decodeName(current);  // a new file
            throw EWriteError(path, systemReason(errno));
        }
        if (S_ISREG(st.st_mode)) return QFile::decodeName(current);
        if (!S_ISLNK(st.st_mode)) throw EWriteError(path, kindOf(st.st_mode));
        QByteArray link(PATH_MAX, '\0');
        const ssize_t n = ::readlink(current.constData(), link.data(), link.size());
        if (n < 0) throw EWriteError(path, systemReason(errno));
        link.truncate(n);
        if (!link.startsWith('/')) {
            const qsizetype slash = current.lastIndexOf('/');
            if (slash >= 0) link.prepend(current.left(slash + 1));
        }
        current = link;
    }
    throw EWriteError(path, systemReason(ELOOP));
}

struct TBesideFile::Impl {
    QString target;
    QByteArray name;
    int fd = -1;
    bool open = false;
    std::optional<signalcleanup::Registration> onSignal;
};

TBesideFile::TBesideFile(const QString& target) : d(std::make_unique<Impl>()) {
    d->target = ResolveWriteTarget(target);
    const QByteArray real = QFile::encodeName(d->target);
    removeStaleTemporaries(real);
    // Held while this writer lives: a later writer leaves it alone until then. Another
    // writer's sweep may take a temporary between its making and its lock, so a temporary
    // counts once it is locked and still there; else another one is made.
    for (int attempt = 0;; ++attempt) {
        d->name = real + kPartMarker + "XXXXXX";
        d->fd = ::mkostemp(d->name.data(), O_CLOEXEC);
        if (d->fd < 0) throw EWriteError(target, systemReason(errno));
        struct stat held {
        }, named{};
        if (::flock(d->fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(d->fd, &held) == 0 &&
            ::stat(d->name.constData(), &named) == 0 && held.st_ino == named.st_ino &&
            held.st_dev == named.st_dev)
            break;
        ::close(d->fd);
        d->fd = -1;
        if (attempt == 100)
            throw EWriteError(target, QStringLiteral("o arquivo temporário ao lado dele foi "
                                                     "removido por outro programa"));
    }
    d->open = true;
    d->onSignal.emplace(d->name.toStdString());
    // mkstemp makes the file private; it takes the old file's mode, or the usual one.
    struct stat st {};
    mode_t mode = 0;
    if (::stat(real.constData(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::fchmod(d->fd, mode);
}

TBesideFile::~TBesideFile() {
    if (d->open) ::unlink(d->name.constData());
    if (d->fd >= 0) ::close(d->fd);
}

const QByteArray& TBesideFile::name() const { return d->name; }
int TBesideFile::handle() const { return d->fd; }
const QString& TBesideFile::target() const { return d->target; }

void TBesideFile::commit() {
    if (::fsync(d->fd) != 0) throw EWriteError(d->target, systemReason(errno));
    // The target may have become something else meanwhile: never rename over a device.
    ResolveWriteTarget(d->target);
    if (::rename(d->name.constData(), QFile::encodeName(d->target).constData()) != 0)
        throw EWriteError(d->target, systemReason(errno));
    d->open = false;
    d->onSignal.reset();
    const qsizetype slash = d->target.lastIndexOf(QLatin1Char('/'));
    const QByteArray dir =
        slash < 0 ? QByteArray(".") : QFile::encodeName(d->target.left(slash > 0 ? slash : 1));
    const int dfd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

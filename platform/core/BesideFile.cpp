// Whole-or-nothing file writing beside the target, for the Qt writers: the replacement of
// AtomicFile.h with its errors as EWriteError; see BesideFile.h.
#include "platform/core/BesideFile.h"

#include <QFile>
#include <optional>

#include "platform/core/AtomicFile.h"
#include "platform/core/Exception.h"

namespace {

// The path entered through encoded(), so decodeName turns it back into the text that the caller
// can recognise.
EWriteError writeError(const atomicfile::Error& e) {
    return EWriteError(QFile::decodeName(QByteArray::fromStdString(e.path)),
                       QString::fromLocal8Bit(e.reason.c_str()));
}

std::string encoded(const QString& path) { return QFile::encodeName(path).toStdString(); }

}  // namespace

QString ResolveWriteTarget(const QString& path) {
    try {
        return QFile::decodeName(QByteArray::fromStdString(atomicfile::writeTarget(encoded(path))));
    } catch (const atomicfile::Error& e) {
        throw writeError(e);
    }
}

// The replacement is optional because it has no default constructor: it is emplaced inside the
// constructor's try block, where its errors can be translated.
struct TBesideFile::Impl {
    std::optional<atomicfile::Replacement> file;
    QString target;
    QByteArray name;
};

TBesideFile::TBesideFile(const QString& target) : d(std::make_unique<Impl>()) {
    try {
        d->file.emplace(encoded(target));
    } catch (const atomicfile::Error& e) {
        throw writeError(e);
    }
    // These are Qt copies of names that stay fixed once the temporary exists, so the accessors can
    // return references. The target kept is the resolved one, not the argument.
    d->target = QFile::decodeName(QByteArray::fromStdString(d->file->target()));
    d->name = QByteArray::fromStdString(d->file->name());
}

// Defined here because unique_ptr needs the complete Impl to destroy it; that destruction removes
// an uncommitted temporary.
TBesideFile::~TBesideFile() = default;

const QByteArray& TBesideFile::name() const { return d->name; }
int TBesideFile::handle() const { return d->file->handle(); }
const QString& TBesideFile::target() const { return d->target; }

void TBesideFile::commit() {
    try {
        d->file->commit();
    } catch (const atomicfile::Error& e) {
        throw writeError(e);
    }
}

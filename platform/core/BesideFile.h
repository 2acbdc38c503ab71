// Files written whole or not at all, for the writers that work with Qt: AtomicFile.h's
// replacement with Qt's names and EWriteError. A writer fills a temporary file beside its
// target and renames it over the target when it is complete, so a failure or a kill leaves
// the old file as it was. Symbolic links are written through to the file they lead to; a
// target that exists and is not a regular file (a device, a FIFO, a socket, a folder) is
// refused.
//
// Exports: ResolveWriteTarget, TBesideFile.
#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

// The file PATH names for writing: PATH itself, or the file its symbolic links lead to
// (which need not exist yet). Throws EWriteError naming PATH when that file exists and is
// not a regular file, or when the links go round in a loop.
QString ResolveWriteTarget(const QString& path);

// A temporary file "TARGET.part-XXXXXX" beside the file TARGET names (through its links),
// with the mode of the file it replaces (or the usual one for a new file). It is locked
// while its writer lives, removed when the process ends by a signal it can catch, and
// removed by the destructor unless commit() renamed it over the target. Creating one first
// removes the stale temporaries of the same target that no living writer holds (left by a
// killed writer). Throws EWriteError with the system's reason.
class TBesideFile {
  public:
    explicit TBesideFile(const QString& target);
    ~TBesideFile();
    TBesideFile(const TBesideFile&) = delete;
    TBesideFile& operator=(const TBesideFile&) = delete;

    const QByteArray& name() const;  // the temporary file's path
    int handle() const;              // a descriptor open for writing on it
    const QString& target() const;   // the file it will replace (links resolved)

    // Flushes the finished file to the disk and renames it over the target.
    void commit();

  private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

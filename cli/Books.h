// The books a command reads, opened from its --db option.
#pragma once

#include <QString>
#include <QTextStream>
#include <functional>
#include <memory>

class TDatabase;
class TReadRun;

namespace cli {

struct BooksOptions {
    QString usuario;        // the connecting user of a database file; empty: the default
    bool readOnce = false;  // a file read once from start to end: no mapped pages, a small cache
    bool run = true;        // the command is one run: it reads one state of the books (TReadRun)
};

// The open books of a command and, while they are open, its run.
struct Books {
    Books();
    Books(Books&&) noexcept;
    Books& operator=(Books&&) noexcept;
    ~Books();
    TDatabase* operator->() const { return db.get(); }
    std::unique_ptr<TDatabase> db;
    std::unique_ptr<TReadRun> run;  // ends before the database closes
};

// Opens TARGET (a database file or a postgresql:// server) under the alias Data_Base that
// the statements name and, unless OPTIONS says otherwise, starts the command's run: every
// statement until the books close reads the state they had when they were opened. Throws
// Exception with the reason in words when it cannot be opened; nothing is created or
// changed.
Books openBooks(const QString& target, const BooksOptions& options = {});

// Throws Exception, in words, when TARGET (a file the command is about to write, given with
// OPTION) is the database file BOOKS reads or one of the files its engine keeps beside it
// (-wal, -shm, -journal): by identity, so through symbolic and hard links too. Nothing is
// written. Books on a server have no such files.
void refuseBooksAsTarget(const Books& books, const QString& option, const QString& target);

// Runs BODY, a command's work on the books, and gives its exit code. An error is printed in
// words on ERR and gives 1: a request the books refuse with its own message, any other
// after "balancete COMMAND: ".
int onBooks(const QString& command, QTextStream& err, const std::function<int()>& body);

}  // namespace cli

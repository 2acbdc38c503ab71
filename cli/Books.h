// The books a command reads, opened from its --db option.
#pragma once

#include <QString>
#include <QTextStream>
#include <functional>
#include <memory>

class TDatabase;

namespace cli {

struct BooksOptions {
    QString usuario;        // the connecting user of a database file; empty: the default
    bool readOnce = false;  // a file read once from start to end: no mapped pages, a small cache
};

// Opens TARGET (a database file or a postgresql:// server) under the alias Data_Base that
// the statements name. Throws Exception with the reason in words when it cannot be opened;
// nothing is created or changed.
std::unique_ptr<TDatabase> openBooks(const QString& target, const BooksOptions& options = {});

// Runs BODY, a command's work on the books, and gives its exit code. An error is printed in
// words on ERR and gives 1: a request the books refuse with its own message, any other
// after "balancete COMMAND: ".
int onBooks(const QString& command, QTextStream& err, const std::function<int()>& body);

}  // namespace cli

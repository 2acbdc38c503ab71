// The books a command reads, opened from its --db option.
#pragma once

#include <QString>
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

}  // namespace cli

// The module's database component on a test database: the alias Data_Base over an engine
// connection, in-memory books whose server clock is fixed, and statements run through the
// module's own query component.
#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <memory>

#include "platform/db/DB.h"
#include "platform/db/SqliteEngine.h"
#include "server/Connection.h"

namespace testsupport {

// Empty books in memory (the schema, no rows) whose server clock reads NOW, and the
// database component on them.
struct MemoryBooks {
    explicit MemoryBooks(const QDateTime& now) {
        server::OpenOptions o;
        o.create = true;
        conn = server::Connection::open(":memory:", o);
        const std::int64_t secs = now.toSecsSinceEpoch();
        conn->setClock([secs] { return secs; });
        db.DatabaseName = QStringLiteral("Data_Base");
        engine = std::make_unique<db::SqliteConnection>(*conn);
        db.SetHandle(reinterpret_cast<std::uintptr_t>(engine.get()));
    }
    ~MemoryBooks() { db.Close(); }
    MemoryBooks(const MemoryBooks&) = delete;
    MemoryBooks& operator=(const MemoryBooks&) = delete;

    std::unique_ptr<server::Connection> conn;
    std::unique_ptr<db::SqliteConnection> engine;  // the handle the module adopts
    TDatabase db;
};

// Runs SQL on the module's database component (Data_Base).
inline void exec(const QString& sql) {
    TQuery q;
    q.SQL.Add(sql);
    q.ExecSQL();
}

// The first column of the first row of SQL, null when there is no row or it is null.
inline QVariant scalar(const QString& sql) {
    TQuery q;
    q.SQL.Add(sql);
    q.Open();
    return q.IsEmpty() || q.Fields(0).IsNull() ? QVariant() : q.Fields(0).Value();
}

// The first column of the first row of SQL as a whole number (0 when null).
inline int count(const QString& sql) { return scalar(sql).toInt(); }

}  // namespace testsupport

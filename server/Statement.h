// The one SQLite statement wrapper of the project: prepare, every bind and every step are
// checked and raise DbError with the engine's text. Parameters bind by position or by
// name (":NAME", "?1"); columns are read while a row is current.
// Exported: server::Statement.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "server/Connection.h"

struct sqlite3;
struct sqlite3_stmt;

namespace server {

class Statement {
  public:
    Statement() = default;
    // Prepares SQL (one statement); PERSISTENT for statements kept for many runs.
    Statement(sqlite3* db, const std::string& sql, bool persistent = false);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement(Statement&& o) noexcept;
    Statement& operator=(Statement&& o) noexcept;

    sqlite3_stmt* get() const { return m_stmt; }
    sqlite3* db() const { return m_db; }

    // Resets the statement and clears its bindings; call before binding a new run.
    Statement& reset();

    // Bind variables: their count and the name of each (1-based; "" when nameless).
    int parameterCount() const;
    std::string parameterName(int i) const;
    // The 1-based index of a named parameter (with its prefix, ":NAME"); 0 when absent.
    int parameterIndex(const std::string& name) const;

    Statement& bind(int i, std::int64_t v);
    Statement& bind(int i, int v) { return bind(i, static_cast<std::int64_t>(v)); }
    Statement& bind(int i, double v);
    Statement& bind(int i, const std::string& v);
    Statement& bind(int i, const char* v) { return bind(i, std::string(v)); }
    Statement& bindNull(int i);
    // Empty bytes bind NULL.
    Statement& bindBlob(int i, const std::string& bytes);
    Statement& bindBlob(int i, const void* data, int size);
    Statement& bind(int i, const std::optional<std::int64_t>& v) {
        return v ? bind(i, *v) : bindNull(i);
    }

    // Steps once: true when a row is available; throws DbError on an engine error.
    bool step();
    // Steps to the end (statements without rows) and resets.
    void run();
    // Rows changed by the last INSERT, UPDATE or DELETE on the connection.
    int changes() const;

    int columnCount() const;
    std::string columnName(int col) const;
    // The declared type of a table column ("" for expressions).
    std::string columnDecltype(int col) const;
    // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB or SQLITE_NULL of the current row.
    int columnType(int col) const;
    bool isNull(int col) const;
    std::int64_t int64(int col) const;
    double real(int col) const;
    std::string text(int col) const;
    std::string blob(int col) const;

  private:
    [[noreturn]] void fail() const;
    void check(int rc) const;
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
};

}  // namespace server

// The checked SQLite statement.
#include "server/Statement.h"

#include <sqlite3.h>

namespace server {

// After a successful construction the object owns a non-null handle. Only a default-constructed or
// moved-from object holds none.
Statement::Statement(sqlite3* db, const std::string& sql, bool persistent) : m_db(db) {
    if (!db) throw DbError("sem conexão com o banco de dados");
    // The persistent flag tells SQLite that the statement will live long, so it avoids spending
    // its small lookaside memory on it.
    const int rc = sqlite3_prepare_v3(db, sql.c_str(), static_cast<int>(sql.size()),
                                      persistent ? SQLITE_PREPARE_PERSISTENT : 0, &m_stmt, nullptr);
    // A throwing constructor never runs the destructor, so the handle is finalized here before the
    // error leaves.
    if (rc != SQLITE_OK) {
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        throw DbError(sqlite3_errmsg(db));
    }
    // SQLite reports success with a null handle for text holding no statement, such as blanks or a
    // lone comment.
    if (!m_stmt) throw DbError("instrução vazia");
}

// Finalizing a null handle does nothing, so default-constructed and moved-from objects need no
// test.
Statement::~Statement() { sqlite3_finalize(m_stmt); }

// The source gives up its handle, so exactly one object finalizes it.
Statement::Statement(Statement&& o) noexcept : m_db(o.m_db), m_stmt(o.m_stmt) {
    o.m_stmt = nullptr;
}

Statement& Statement::operator=(Statement&& o) noexcept {
    // Without this test a self-move would finalize the handle and then lose it.
    if (this != &o) {
        sqlite3_finalize(m_stmt);
        m_db = o.m_db;
        m_stmt = o.m_stmt;
        o.m_stmt = nullptr;
    }
    return *this;
}

// The text is the connection's latest error, so call this before any other SQLite call on the same
// connection can replace it.
void Statement::fail() const { throw DbError(sqlite3_errmsg(m_db)); }

void Statement::check(int rc) const {
    if (rc != SQLITE_OK) fail();
}

Statement& Statement::reset() {
    // The result of reset repeats the last step's error, already reported by step.
    sqlite3_reset(m_stmt);
    // SQLite keeps bindings across a reset. Without clearing them, a parameter left unbound in the
    // next run would reuse the previous value.
    check(sqlite3_clear_bindings(m_stmt));
    return *this;
}

int Statement::parameterCount() const { return sqlite3_bind_parameter_count(m_stmt); }

std::string Statement::parameterName(int i) const {
    const char* n = sqlite3_bind_parameter_name(m_stmt, i);
    return n ? n : "";
}

int Statement::parameterIndex(const std::string& name) const {
    return sqlite3_bind_parameter_index(m_stmt, name.c_str());
}

Statement& Statement::bind(int i, std::int64_t v) {
    check(sqlite3_bind_int64(m_stmt, i, v));
    return *this;
}

Statement& Statement::bind(int i, double v) {
    check(sqlite3_bind_double(m_stmt, i, v));
    return *this;
}

Statement& Statement::bind(int i, const std::string& v) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes at once, so the string may be a temporary, as
    // in the const char* overload. An empty string binds empty text, not NULL.
    check(sqlite3_bind_text(m_stmt, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
    return *this;
}

Statement& Statement::bindNull(int i) {
    check(sqlite3_bind_null(m_stmt, i));
    return *this;
}

Statement& Statement::bindBlob(int i, const std::string& bytes) {
    return bindBlob(i, bytes.data(), static_cast<int>(bytes.size()));
}

Statement& Statement::bindBlob(int i, const void* data, int size) {
    // The data pointer is not looked at when the size is zero or negative.
    if (size <= 0) return bindNull(i);
    check(sqlite3_bind_blob(m_stmt, i, data, size, SQLITE_TRANSIENT));
    return *this;
}

bool Statement::step() {
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // The message is copied first because its buffer belongs to the connection and the reset below
    // may overwrite it.
    const std::string msg = sqlite3_errmsg(m_db);
    sqlite3_reset(m_stmt);
    throw DbError(msg);
}

void Statement::run() {
    // Rows are discarded. Bindings survive the final reset, so a second run repeats the same
    // values.
    while (step()) {
    }
    sqlite3_reset(m_stmt);
}

int Statement::changes() const { return sqlite3_changes(m_db); }

int Statement::columnCount() const { return sqlite3_column_count(m_stmt); }

std::string Statement::columnName(int col) const {
    const char* n = sqlite3_column_name(m_stmt, col);
    return n ? n : "";
}

std::string Statement::columnDecltype(int col) const {
    const char* d = sqlite3_column_decltype(m_stmt, col);
    return d ? d : "";
}

// Ask for the type before reading the value: once a getter has converted the column, SQLite leaves
// its type undefined.
int Statement::columnType(int col) const { return sqlite3_column_type(m_stmt, col); }

bool Statement::isNull(int col) const { return columnType(col) == SQLITE_NULL; }

// A NULL column reads as 0, so use isNull where the two must differ.
std::int64_t Statement::int64(int col) const { return sqlite3_column_int64(m_stmt, col); }

double Statement::real(int col) const { return sqlite3_column_double(m_stmt, col); }

std::string Statement::text(int col) const {
    // The pointer is fetched before the length, because conversion to UTF-8 can change the byte
    // count. NULL and empty text both give "".
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, col));
    return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(m_stmt, col)))
             : std::string();
}

std::string Statement::blob(int col) const {
    // SQLite returns a null pointer for a zero-length blob too, so it reads the same as NULL.
    const auto* p = static_cast<const char*>(sqlite3_column_blob(m_stmt, col));
    return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(m_stmt, col)))
             : std::string();
}

}  // namespace server

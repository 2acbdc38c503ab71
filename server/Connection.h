// The database stand-in's connection: one SQLite connection to a database file, with the
// session state the suite's server keeps per connection (user, current company, clock,
// session-private tables) and the stored routines registered as engine functions.
// Exported: server::Connection, server::DbError, server::Clock, server::isRoutine,
// server::isProcedure, server::Catalog, server::catalog.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace server {

// An error raised by the engine, with an Oracle-style text ("ORA-20100: CTB_ONLINE ...").
class DbError : public std::runtime_error {
  public:
    explicit DbError(const std::string& text) : std::runtime_error(text) {}
};

// Seconds since the Unix epoch in the server's local time; a test may replace it.
using Clock = std::function<std::int64_t()>;

struct OpenOptions {
    std::string user = "VELOR";           // the connected user (Oracle's USER)
    std::string sessionName = "Default";  // the client session the handle belongs to
    bool create = false;                  // make a new, empty database with the schema
    int busyTimeoutMs = 5000;             // how long a statement waits for another program's lock
    bool readOnly = false;  // open the file for reading only, as a user who may not write it
};

// The text of the engine's last error on DB: a file that is not a database, a damaged one,
// one held by another program or one this connection may not write gives the Portuguese
// message naming the file, with the engine's own text kept as the technical detail; any
// other error its engine text.
std::string engineErrorText(sqlite3* db);

class Connection {
  public:
    // Opens the database file. Throws DbError when it does not exist (and create is off),
    // is not a database of this system, or the user is unknown. A file this process may
    // write is put in write-ahead-log mode (made so, or converted when made before), so
    // that readers never block a writer of another process; a file it may not write is
    // opened for reading.
    static std::unique_ptr<Connection> open(const std::string& path,
                                            const OpenOptions& options = {});
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    sqlite3* db() const;  // the raw SQLite connection
    const std::string& path() const;
    const std::string& user() const;  // upper case
    const std::string& sessionName() const;
    bool readOnly() const;  // the file cannot be written through this connection

    // The server clock (SYSDATE): seconds since the epoch, local server time.
    std::int64_t now() const;
    void setClock(Clock clock);  // nullptr restores the real clock

    // Enables the role VELOR_USER; throws DbError (ORA-01979) on a wrong password. The
    // expected password is the deployment setting VELOR_ROLE_PASSWORD (environment) or
    // the file named by VELOR_ROLE_PASSWORD_FILE.
    void setRole(const std::string& role, const std::string& password);

    // Runs statements of plain SQLite SQL (schema work, tests); throws DbError.
    void exec(const std::string& sql);

    // Sets the connection up for a short-lived program that reads much of the file once:
    // pages come by read calls into a small cache that is reused. The default mapping of
    // the file pays a page fault at the first touch of every page, and a large cache new
    // memory for every page, which a fresh process pays in full and never earns back.
    void readOnce();

    struct Impl;
    Impl& impl() const;

  private:
    explicit Connection(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d;
};

// True when NAME (upper case, dotted: "VELOR.PKG_VELOR.GET_EMPRESA") is a stored routine;
// its engine function is named with the dots turned into underscores.
bool isRoutine(std::string_view dottedUpperName);
// True when the routine is a procedure (called in a block), false for a function.
bool isProcedure(std::string_view dottedUpperName);

// What a client's SQL dialect must know of this database's objects beside its routines: the
// schemas whose dotted names are objects of it, the session-private tables with their names
// on a server (the session's temporary tables) and on a server that only reads (views over
// the session's settings, whose rows the module adds and removes through READ_ONLY_INSERT
// and READ_ONLY_REMOVE), and the routines a server runs best written in place of the call
// (a call per row of a function holding a query is run as a query of its own each time,
// where the written-out seek is planned once with the statement).
struct Catalog {
    struct SessionTable {
        std::string_view oracle;    // "VELOR.CLAUSULA_IN"
        std::string_view server;    // its temporary table on a server
        std::string_view readOnly;  // the view standing for it on a server that only reads
        std::string_view key;       // its name for READ_ONLY_INSERT and READ_ONLY_REMOVE
        bool writable;              // the module adds and removes its rows
    };
    struct InlineRoutine {
        std::string_view name;        // dotted, upper case
        int arguments;                // the calls written in place have this many arguments,
        int nullsFrom;                // and from this one on (0-based) only NULLs
        std::string_view serverBody;  // the server's expression; %1, %2, ...: the arguments
    };
    std::vector<std::string_view> schemas;  // "VELOR", "VELOR_FIS"
    std::vector<SessionTable> sessionTables;
    std::vector<InlineRoutine> inlined;
    // On a server that only reads: %1 the table's key, %2 the columns as the server's
    // json_build_object arguments ('name', CAST(value AS TEXT), ...).
    std::string_view readOnlyInsert;
    // %1 the table's key, %2 its alias, %3 the condition of the rows kept (" WHERE ...").
    std::string_view readOnlyRemove;
};

// This database's catalog.
const Catalog& catalog();

}  // namespace server

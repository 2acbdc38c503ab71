// Internals of the database stand-in shared by its sources: the connection's private state,
// the statement cache, calendar arithmetic on ISO dates and error helpers. Not exported.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/Connection.h"
#include "server/Statement.h"

namespace server::detail {

// The checked statement wrapper, under its short name inside this folder.
using Stmt = server::Statement;

// One problem found while checking an entry, recorded for grava_inconsistencia.
struct Inconsistency {
    std::int64_t company = 0;
    std::string date;  // ISO date of the entry, or empty when the date is invalid
    std::optional<std::int64_t>
        key;                  // item number within the entry (1-based), none for the whole entry
    std::string kind;         // ESPECIE
    std::string document;     // DOCUMENTO
    std::string description;  // DESCRICAO_ERRO
};

}  // namespace server::detail

namespace server {

struct Connection::Impl {
    sqlite3* db = nullptr;
    std::string path;
    std::string user;
    std::string sessionName;
    Clock clock;
    std::optional<std::int64_t> currentCompany;  // PKG_VELOR's company, NULL until set
    bool nlsSet = false;                         // SET_NLS_PARAMETERS was called
    bool roleEnabled = false;                    // VELOR_USER was enabled
    std::vector<detail::Inconsistency> pending;  // left by the last failed posting
    // Statements cached for the routines, prepared on first use, finalized before close.
    std::map<std::string, std::unique_ptr<detail::Stmt>> cache;
    // SALDO_ANTERIOR's look-up, kept apart from the map: it runs once per account and branch.
    std::unique_ptr<detail::Stmt> previousBalance;

    // The cached statement for SQL, prepared persistently on first use and reset.
    detail::Stmt& cached(const std::string& sql);
    ~Impl();
};

}  // namespace server

namespace server::detail {

// Throws DbError with the connection's last error text, prefixed by what was being done.
[[noreturn]] void throwEngine(sqlite3* db, const std::string& what);
void execSql(sqlite3* db, const std::string& sql);

// Days since 1970-01-01 of a civil date, and back.
std::int64_t daysFromCivil(int y, int m, int d);
void civilFromDays(std::int64_t z, int& y, int& m, int& d);
int daysInMonth(int y, int m);
// Parses "YYYY-MM-DD" optionally followed by " HH:MM:SS"; false when it is not a valid date.
bool parseIsoDay(const std::string& s, int& y, int& m, int& d);
// "YYYY-MM-DD 00:00:00".
std::string isoDay(int y, int m, int d);
std::string isoDayFromDays(std::int64_t days);
// "dd/mm/yyyy".
std::string brDay(int y, int m, int d);

// Creates the permanent schema when absent (idempotent).
void createSchema(sqlite3* db);
// Adds to a file made by an older version the indexes this one reads (idempotent; the
// caller knows the file is writable).
void upgradeSchema(sqlite3* db);
// Gives a book made before the journal's ledger index that index, filled from its journal
// (idempotent). A file this connection cannot change is left as it is, and a view of the
// connection's own stands for the index, read from the journal.
void addLedgerIndex(sqlite3* db);
// True when the file holds this system's schema.
bool hasSchema(sqlite3* db);
// Creates the session-private TEMP objects of a connection.
void createSessionObjects(sqlite3* db);
// Registers the stored routines and the session helpers on the connection.
void registerRoutines(Connection& c);

}  // namespace server::detail

// The engine interface beneath TDatabase and TQuery: a connection to one database engine,
// statements with named parameters, and rows read as the reader moves, each value already
// in the form its field type delivers (numbers as double, dates as QDateTime, text as
// QString, bytes as QByteArray, null as an invalid QVariant). Two engines stand behind it:
// SQLite (a database file) and PostgreSQL (a server), chosen by the connection target.
// The handle the host passes to the module is a db::Connection*.
// Exported: db::EngineKind, db::ConnectOptions, db::Cursor,
// db::BindValue, db::bindValueOf, db::Connection, db::connect. Which engine a target names:
// server/Target.h.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <vector>

#include "platform/db/Types.h"

namespace server {
class Connection;
}

namespace db {

enum class EngineKind { SQLite, PostgreSQL };

struct ConnectOptions {
    QString user;  // the application user (Oracle's USER); empty: the engine's default
    QString sessionName = QStringLiteral("Default");  // the client session of the handle
    bool create = false;  // SQLite only: make a new, empty database file with the schema
};

// One prepared statement of the engine's own SQL.
class Cursor {
  public:
    virtual ~Cursor() = default;
    // The bind variables, each name once (without the ':'), in the statement's order.
    virtual QStringList parameterNames() const = 0;
    // One value per name: every occurrence of NAME takes it. Null: an invalid QVariant,
    // typed by TYPE where the engine needs it; an empty text or empty bytes bind NULL, as
    // Oracle has no empty string.
    virtual void bind(const QString& name, const QVariant& value,
                      TFieldType type = TFieldType::ftUnknown) = 0;
    // Runs a statement that returns rows: afterwards the columns are known and rows are
    // read one by one with next().
    virtual void open() = 0;
    virtual int columnCount() const = 0;
    virtual QString columnName(int i) const = 0;
    virtual TFieldType columnType(int i) const = 0;
    // The next row; false at the end, when the engine's result is released.
    virtual bool next(std::vector<QVariant>& row) = 0;
    // Runs a statement to its end; returns the rows it changed.
    virtual int run() = 0;
};

// A value to bind, as both engines read it: the layer's values come in these kinds.
struct BindValue {
    enum class Kind { Null, Number, Integer, DateTime, Bytes, Text };
    Kind kind = Kind::Null;
    double number = 0;   // Number
    qint64 integer = 0;  // Integer (booleans and every integer type)
    QDateTime dateTime;  // DateTime (a date: its midnight)
    QByteArray bytes;    // Bytes, Text (UTF-8); never empty: that is Null
};
// The kind and value of V: an invalid or null variant, empty bytes and an empty text
// (Oracle has no empty string) are Null.
BindValue bindValueOf(const QVariant& v);

class Connection {
  public:
    virtual ~Connection() = default;
    virtual EngineKind kind() const = 0;
    // The database as a user names it: the file path, or the server without the password.
    virtual QString serverName() const = 0;
    virtual QString user() const = 0;  // upper case
    virtual QString sessionName() const = 0;
    // Prepares one statement. PARAMS names the bind variables in the order the dialect
    // wrote them, for engines that number them; SQLite reads the names from the text.
    virtual std::unique_ptr<Cursor> prepare(const QString& sql, const QStringList& params) = 0;
    // A unit that runs whole or not at all (an anonymous block).
    virtual void beginUnit() = 0;
    virtual void commitUnit() = 0;
    virtual void rollbackUnit() noexcept = 0;
    // SET ROLE name IDENTIFIED BY password; the password never appears in an error.
    virtual void setRole(const QString& role, const QString& password) = 0;
    // Makes the connection ready for the module's statements (idempotent).
    virtual void attach() = 0;
    // One run's view of the books: from beginReadRun to endReadRun every statement reads
    // the books as they stood when it began, while other programs go on posting (a read
    // transaction on a file, a repeatable-read, read-only one on a server, which a standby
    // allows). Writes to the session's own tables are still allowed. Returns false, and
    // starts nothing, when the connection is already inside a transaction (an enclosing
    // run's included); throws EDatabaseError when the transaction cannot start.
    virtual bool beginReadRun() = 0;
    // Ends the transaction beginReadRun started; never throws (a failed run's error is the
    // one to report).
    virtual void endReadRun() noexcept = 0;
    // A session on a server that only reads (a hot standby): no temporary tables there.
    virtual bool readOnlySession() const { return false; }
    // Sets the connection up for a short-lived program that reads much of the database once
    // (a file's pages by read calls into a small cache); nothing where that does not apply.
    virtual void readOnce() {}
    // The SQLite stand-in behind this connection; nullptr on other engines.
    virtual server::Connection* sqlite() const { return nullptr; }
};

// Opens a connection to the target (a server when server::isServerTarget says so, else a
// database file); throws EDatabaseError with a Portuguese text that
// names the database (never a password) when it cannot.
std::unique_ptr<Connection> connect(const QString& target, const ConnectOptions& options = {});

}  // namespace db

// The Oracle dialect layer: turns one Oracle statement (or anonymous block) of the module
// into the SQL of an engine: SQLite, with the functions registered by OracleFunctions.h,
// or PostgreSQL, with the orafce extension and the server's functions (the names of the
// database's objects come from the catalog the database side hands in). It accepts a fixed, small
// set of constructs and raises EDatabaseError naming anything else. It also maps SQLite error texts
// to Oracle-style ones.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <string_view>
#include <vector>

namespace oracle {

// PostgreSQLReadOnly: a session on a server that only reads (a hot standby), which has
// no temporary tables: the session's tables are the server's velor.sessao_* views and
// functions instead.
enum class Target { SQLite, PostgreSQL, PostgreSQLReadOnly };

enum class StatementKind {
    Query,    // returns rows
    Command,  // INSERT, UPDATE, DELETE and other statements without rows
    Block,    // BEGIN ...; ...; END; run as one unit
    SetRole,  // SET ROLE x IDENTIFIED BY pw, run through the connection
};

struct Translation {
    StatementKind kind = StatementKind::Query;
    // Engine statements: one, or one per statement of a block, in order.
    std::vector<QString> statements;
    // Bind variable names, each once, spelled as first written (":Chave" gives "Chave").
    // In the SQLite text every name is written upper case: ":CHAVE"; in the PostgreSQL
    // text a name is $n, n its place in this list.
    QStringList paramNames;
    // SET ROLE only. The password never appears in any error text.
    QString role;
    QString password;
};

// What the dialect knows of the database's objects, handed in by the database side: its
// stored routines (an upper-case dotted name, "VELOR.PKG_VELOR.GET_EMPRESA", is a routine,
// and a procedure or not), the schemas whose dotted names are its objects, its
// session-private tables with their names on a server and on a server that only reads (and
// the statements that add and remove their rows there), and the routines a server runs best
// written in place of the call. See server::Catalog.
struct Catalog {
    std::function<bool(std::string_view)> isRoutine;
    std::function<bool(std::string_view)> isProcedure;
    QStringList schemas;
    struct SessionTable {
        QString oracle, server, readOnly, key;
        bool writable = true;
    };
    std::vector<SessionTable> sessionTables;
    struct InlineRoutine {
        QString name;
        int arguments = 0, nullsFrom = 0;
        QString serverBody;  // %1, %2, ...: the arguments
    };
    std::vector<InlineRoutine> inlined;
    QString readOnlyInsert;  // %1 table key, %2 json_build_object's arguments
    QString readOnlyRemove;  // %1 table key, %2 alias, %3 " WHERE" condition of the rows kept
};
using Routines = Catalog;

// Translates one statement with the names of CATALOG; throws EDatabaseError naming an
// unsupported construct.
Translation translate(const QString& sql, const Catalog& catalog, Target target = Target::SQLite);

// The bind variable names of a statement, each once, as first spelled. Never throws:
// used while a statement is still being typed line by line.
QStringList parameterNames(const QString& sql);

// The SQLite name of a bind variable of the given name (":" + upper case).
QString sqliteParamName(const QString& name);

// Oracle-style text for an SQLite error message; texts that already carry an ORA code
// (the stored routines' own errors) come back unchanged.
QString oracleErrorText(const QString& sqliteMessage);

}  // namespace oracle

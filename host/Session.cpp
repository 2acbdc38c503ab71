// Settings rows and current company, written with plain SQLite on the host's connection.
#include "host/Session.h"

#include <sqlite3.h>

#include <memory>
#include <string>

#include "server/Connection.h"

namespace host {

namespace {

struct Finalizer {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, Finalizer>;

Statement prepare(server::Connection& c, const char* sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(c.db(), sql, -1, &s, nullptr) != SQLITE_OK)
        throw server::DbError(std::string("prepare: ") + sqlite3_errmsg(c.db()));
    return Statement(s);
}

// Steps once; true when a row came back.
bool step(server::Connection& c, const Statement& s) {
    const int rc = sqlite3_step(s.get());
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw server::DbError(sqlite3_errmsg(c.db()));
}

void bindText(const Statement& s, int i, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text(s.get(), i, utf8.constData(), utf8.size(), SQLITE_TRANSIENT);
}

}  // namespace

std::vector<SettingRow> moduleSettings(const server::Connection& connection, int language,
                                       long long company) {
    return {
        {QStringLiteral("SERVER NAME"), QString::fromStdString(connection.path())},
        {QStringLiteral("USER NAME"), QString::fromStdString(connection.user())},
        {QStringLiteral("NET PROTOCOL"), QStringLiteral("TNS")},
        {QStringLiteral("OPEN MODE"), QStringLiteral("READ/WRITE")},
        {QStringLiteral("SQLPASSTHRU MODE"), QStringLiteral("SHARED AUTOCOMMIT")},
        {QStringLiteral("LANGUAGE"), QString::number(language)},
        {QStringLiteral("DEFAULT COMPANY"), QString::number(company)},
    };
}

void writeModuleSettings(server::Connection& connection, const std::vector<SettingRow>& rows) {
    Statement insert = prepare(
        connection, "INSERT INTO VELOR_VELOR_SESSION(NAME, C_VALUE, N_VALUE) VALUES(?, ?, ?)");
    int order = 0;
    for (const SettingRow& row : rows) {
        sqlite3_reset(insert.get());
        bindText(insert, 1, QStringLiteral("*BDE*") + row.name);
        if (row.value.isEmpty())
            sqlite3_bind_null(insert.get(), 2);
        else
            bindText(insert, 2, row.value);
        sqlite3_bind_int(insert.get(), 3, ++order);
        step(connection, insert);
    }
}

int countModuleSettings(server::Connection& connection) {
    Statement count =
        prepare(connection, "SELECT count(*) FROM VELOR_VELOR_SESSION WHERE NAME LIKE '*BDE*%'");
    return step(connection, count) ? sqlite3_column_int(count.get(), 0) : 0;
}

void setCurrentCompany(server::Connection& connection, long long company) {
    Statement set = prepare(connection, "SELECT VELOR_PKG_VELOR_SET_EMPRESA(?)");
    sqlite3_bind_int64(set.get(), 1, company);
    step(connection, set);
}

std::optional<long long> currentCompany(server::Connection& connection) {
    Statement get = prepare(connection, "SELECT VELOR_PKG_VELOR_GET_EMPRESA()");
    if (!step(connection, get) || sqlite3_column_type(get.get(), 0) == SQLITE_NULL)
        return std::nullopt;
    return sqlite3_column_int64(get.get(), 0);
}

}  // namespace host

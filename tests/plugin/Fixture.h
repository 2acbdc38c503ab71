// Helpers for the module's tests: a host connection on a fresh database, the settings
// rows the host leaves, and small query shortcuts on the host's side.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <QString>
#include <QStringList>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "server/Builder.h"
#include "server/Connection.h"
#include "tests/support/Fixture.h"

namespace plugintest {

// A folder of its own per test, removed at the end.
class TempDir : public testsupport::TempDir {
  public:
    TempDir() : testsupport::TempDir("velor-plugin") {}
};

// A new database with companies 1 and 7, opened as the host opens it.
inline std::unique_ptr<server::Connection> makeDatabase(
    const std::string& path = ":memory:", const std::string& sessionName = "Default") {
    server::OpenOptions options;
    options.create = true;
    options.sessionName = sessionName;
    auto c = server::Connection::open(path, options);
    server::Builder b(*c);
    b.addCompany(1, "EMPRESA UM LTDA");
    b.addCompany(7, "EMPRESA SETE S.A.");
    b.grant("VELOR", 1);
    b.grant("VELOR", 7);
    return c;
}

using testsupport::scalar;

// A row of velor.velor_session as the host writes it; a missing value is NULL.
inline void addSetting(server::Connection& c, const QString& name, std::optional<QString> value,
                       double order) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(
            c.db(), "INSERT INTO VELOR_VELOR_SESSION(NAME, C_VALUE, N_VALUE) VALUES(?, ?, ?)", -1,
            &st, nullptr) != SQLITE_OK)
        throw server::DbError(sqlite3_errmsg(c.db()));
    const QByteArray n = name.toUtf8();
    const QByteArray v = value ? value->toUtf8() : QByteArray();
    sqlite3_bind_text(st, 1, n.constData(), n.size(), SQLITE_TRANSIENT);
    if (value)
        sqlite3_bind_text(st, 2, v.constData(), v.size(), SQLITE_TRANSIENT);
    else
        sqlite3_bind_null(st, 2);
    sqlite3_bind_double(st, 3, order);
    const int rc = sqlite3_step(st);
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) throw server::DbError(sqlite3_errmsg(c.db()));
}

inline QStringList settingNames(server::Connection& c) {
    QStringList names;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(c.db(), "SELECT NAME FROM VELOR_VELOR_SESSION ORDER BY NAME", -1, &st,
                       nullptr);
    while (sqlite3_step(st) == SQLITE_ROW)
        names << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    return names;
}

// Seconds since the epoch in server-local time -> day count, as both clocks are read.
inline double dayCount(std::int64_t seconds) {
    return 25569.0 + static_cast<double>(seconds) / 86400.0;
}

}  // namespace plugintest

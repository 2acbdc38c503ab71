// Session privacy on both engines: two connections to one database, each with its own key
// list, settings rows and current company, through the module's shared routines.
#include <gtest/gtest.h>

#include <QStringList>

#include "platform/db/DB.h"
#include "routines/U_VELOR.h"
#include "server/Builder.h"
#include "server/Connection.h"
#include "tests/server_pg/Engines.h"
#include "tests/support/Fixture.h"

namespace {

// Runs one scenario against SQLite and PostgreSQL by switching a single TDatabase between two open
// connections. SetUp builds two companies in a SQLite file, then either opens that file a second
// time or copies it to a server and connects twice. The routines and helper queries take no
// connection argument: they work on whichever one use() attached last, so use() has to come before
// them.
class SessionOnEngine : public ::testing::TestWithParam<pgtest::Engine> {
  protected:
    void SetUp() override {
        server::OpenOptions o;
        o.create = true;
        file = tmp.file("db.sqlite");
        auto c = server::Connection::open(file, o);
        server::Builder b(*c);
        b.addCompany(1, "Matriz Ltda");
        b.addCompany(2, "Filial Ltda");
        if (GetParam() == pgtest::Engine::PostgreSQL) {
            // The SQLite connection is only the source of the copy here: c is local and closes
            // when SetUp returns.
            copy = std::make_unique<pgtest::ServerCopy>(*c);
            first = copy->connect();
            second = copy->connect();
        } else {
            firstFile = std::move(c);
            // No create option this time, because the file already exists with both companies in
            // it.
            secondFile = server::Connection::open(file);
            first = std::make_unique<db::SqliteConnection>(*firstFile);
            second = std::make_unique<db::SqliteConnection>(*secondFile);
        }
        database.DatabaseName = QStringLiteral("Data_Base");
    }
    void TearDown() override { database.Close(); }

    // The database component on connection C, as the host hands it over.
    void use(db::Connection& c) {
        // The old handle is dropped before the next is set. SetHandle takes a plain integer, so
        // the address must be that of the db::Connection base, which the parameter type ensures
        // for both engines.
        database.Close();
        database.SetHandle(reinterpret_cast<std::uintptr_t>(&c));
    }
    QStringList keyList() {
        TQuery q;
        q.SQL.SetText(
            QStringLiteral("select numero from velor.clausula_in where chave = 1 order by numero"));
        q.Open();
        QStringList out;
        for (; !q.Eof(); q.Next()) out << QString::number(q.Fields(0).AsInteger());
        return out;
    }
    void addSetting(const char* name, const char* value) {
        TQuery q;
        q.SQL.SetText(QStringLiteral(
            "insert into velor.velor_session (name, c_value, n_value) values (:n, :c, 1)"));
        q.ParamByName(QStringLiteral("n")).SetAsString(QString::fromUtf8(name));
        q.ParamByName(QStringLiteral("c")).SetAsString(QString::fromUtf8(value));
        q.ExecSQL();
    }
    void setCompany(int code) {
        TQuery q;
        q.SQL.SetText(QStringLiteral("BEGIN VELOR.PKG_VELOR.SET_EMPRESA(:e); END;"));
        q.ParamByName(QStringLiteral("e")).SetAsInteger(code);
        q.ExecSQL();
    }

    testsupport::TempDir tmp{"velor-session"};
    std::string file;
    // Members are destroyed in reverse order, so the wrappers in first and second go before the
    // connections or server copy they were made from, and the temporary directory goes last.
    std::unique_ptr<server::Connection> firstFile, secondFile;
    std::unique_ptr<pgtest::ServerCopy> copy;
    std::unique_ptr<db::Connection> first, second;
    TDatabase database;
};

TEST_P(SessionOnEngine, KeyListSettingsAndCompanyStayWithTheirConnection) {
    use(*first);
    LimpaClausulaIn(1);
    InsereClausulaIn(1, QVariant(3.0));
    InsereClausulaIn(1, QVariant(5.0));
    addSetting("*BDE*LANGUAGE", "3");
    setCompany(2);

    use(*second);
    EXPECT_EQ(keyList(), QStringList());
    EXPECT_EQ(GetParametrosBDE(), QString());  // reads and deletes only its own rows
    // Only inequality is checked: the point is that company 2, set on the first connection, does
    // not show here.
    EXPECT_NE(GetEmpresaAtual().toInt(), 2);
    LimpaClausulaIn(1);
    InsereClausulaIn(1, QVariant(7.0));
    setCompany(1);

    // The second connection has since cleared key 1, stored 7 and read its settings. The first
    // must still hold 3 and 5, its unread LANGUAGE row and company 2.
    use(*first);
    EXPECT_EQ(keyList(), (QStringList{"3", "5"}));
    EXPECT_EQ(GetParametrosBDE(), QStringLiteral("LANGUAGE=3\n"));
    EXPECT_EQ(GetEmpresaAtual().toInt(), 2);

    use(*second);
    EXPECT_EQ(keyList(), QStringList{"7"});
    EXPECT_EQ(GetEmpresaAtual().toInt(), 1);
}

INSTANTIATE_TEST_SUITE_P(Engines, SessionOnEngine,
                         ::testing::Values(pgtest::Engine::SQLite, pgtest::Engine::PostgreSQL),
                         pgtest::engineName);

}  // namespace

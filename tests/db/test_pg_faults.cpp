// A server that goes away under the module: the error names the server it lost.
#include <gtest/gtest.h>

#include "platform/db/DB.h"
#include "platform/db/PgEngine.h"
#include "tests/server_pg/PgFixture.h"

TEST(ServerFaults, AServerThatEndsTheSessionMidRunIsNamed) {
    pgtest::TempPgDatabase demo("velor_demo");
    auto engine = db::PgConnection::open(QString::fromStdString(demo.url()));
    TDatabase database;
    database.DatabaseName = QStringLiteral("Data_Base");
    database.SetHandle(reinterpret_cast<std::uintptr_t>(engine.get()));
    TQuery q;
    q.SQL.Add(QStringLiteral("SELECT COUNT(*) FROM VELOR_FIS.CONTA_CONTABIL"));
    q.Open();
    EXPECT_GT(q.Fields(0).AsInteger(), 0);
    q.Close();
    // The server ends the session, as when it is restarted or killed.
    server::pg::PgConnection admin(pgtest::adminUrl());
    admin.exec("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '" +
               demo.name() + "' AND pid <> pg_backend_pid()");
    const std::string url = demo.url();
    const std::string hostPortDb = url.substr(url.find('@') + 1);
    try {
        q.Open();
        ADD_FAILURE() << "read from a session the server ended";
    } catch (const EDatabaseError& e) {
        const QString msg = e.Message();
        EXPECT_TRUE(msg.startsWith(QStringLiteral("ORA-03113"))) << msg.toStdString();
        EXPECT_TRUE(msg.contains(QString::fromStdString("velor@" + hostPortDb)))
            << msg.toStdString();
    }
    database.Close();
}

namespace {

std::string show(db::PgConnection& c, const char* setting) {
    auto q = c.prepare(QStringLiteral("SELECT current_setting('%1')").arg(setting), {});
    q->open();
    std::vector<QVariant> row;
    EXPECT_TRUE(q->next(row));
    return row.at(0).toString().toStdString();
}

}  // namespace

// A statement and a lock wait are bounded: by default, or as the connection string says;
// a statement that waits past the bound for a table another session locked, or runs past
// its own, ends with an error naming that wait, and the session goes on.
TEST(ServerFaults, WaitsAreBoundedAndNamed) {
    pgtest::TempPgDatabase demo("velor_demo");
    {
        auto plain = db::PgConnection::open(QString::fromStdString(demo.url()));
        EXPECT_EQ(show(*plain, "statement_timeout"), db::PgConnection::kDefaultStatementTimeout);
        EXPECT_EQ(show(*plain, "lock_timeout"), db::PgConnection::kDefaultLockTimeout);
    }
    auto engine = db::PgConnection::open(QString::fromStdString(
        demo.url() + "?options=-c%20lock_timeout%3D300ms%20-c%20statement_timeout%3D5s"));
    EXPECT_EQ(show(*engine, "statement_timeout"), "5s");
    EXPECT_EQ(show(*engine, "lock_timeout"), "300ms");

    server::pg::PgConnection locker(demo.url());
    locker.exec("BEGIN; LOCK TABLE velor_fis.lancamento_contabil IN ACCESS EXCLUSIVE MODE");
    TDatabase database;
    database.DatabaseName = QStringLiteral("Data_Base");
    database.SetHandle(reinterpret_cast<std::uintptr_t>(engine.get()));
    TQuery q;
    q.SQL.Add(QStringLiteral("SELECT COUNT(*) FROM VELOR_FIS.LANCAMENTO_CONTABIL"));
    try {
        q.Open();
        ADD_FAILURE() << "read a table another session holds locked";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("ORA-00054")))
            << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains(QStringLiteral("lock_timeout")))
            << e.Message().toStdString();
    }
    try {
        // Inside a run, as every report reads (a held cursor read outside a transaction is
        // read whole when its statement ends, past the limit's reach).
        const TReadRun run;
        engine->prepare(QStringLiteral("SELECT pg_sleep(30)"), {})->open();
        ADD_FAILURE() << "a statement ran past its limit";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("ORA-01013")))
            << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains(QStringLiteral("statement_timeout")))
            << e.Message().toStdString();
    }
    locker.exec("COMMIT");
    q.Close();
    q.Open();
    EXPECT_GT(q.Fields(0).AsInteger(), 0);
    q.Close();
    database.Close();
}

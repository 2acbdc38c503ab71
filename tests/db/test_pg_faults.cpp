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

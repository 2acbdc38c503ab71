// One set of test cases on both engines: a parameter that names the engine, and the copy of
// a database built on the embedded engine into a fresh database of the test cluster, opened
// as an engine connection of a given login. Link velor_pgtest and velor_db and declare
// FIXTURES_REQUIRED pg_cluster.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/db/PgEngine.h"
#include "platform/db/SqliteEngine.h"
#include "tests/server_pg/PgFixture.h"

namespace pgtest {

enum class Engine { SQLite, PostgreSQL };

inline std::string engineName(const ::testing::TestParamInfo<Engine>& info) {
    return info.param == Engine::SQLite ? "SQLite" : "PostgreSQL";
}

// The books of FROM on a server database of their own. LOGIN (a login role of the
// cluster; empty: the admin) may read and write them there.
class ServerCopy {
  public:
    explicit ServerCopy(server::Connection& from, const std::string& login = {}) {
        db = std::make_unique<TempPgDatabase>();
        server::pg::PgConnection loader(db->url());
        loader.exec("BEGIN");
        server::pg::copyTables(from, loader);
        if (!login.empty()) {
            loader.exec(
                "GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA velor, "
                "velor_fis TO " +
                login);
            loader.exec("GRANT USAGE, SELECT ON ALL SEQUENCES IN SCHEMA velor, velor_fis TO " +
                        login);
        }
        loader.exec("COMMIT");
        m_login = login;
    }
    // A new engine connection to the copy, with its session opened.
    std::unique_ptr<db::PgConnection> connect(const QString& sessionName = "Default") const {
        db::ConnectOptions o;
        o.sessionName = sessionName;
        return db::PgConnection::open(QString::fromStdString(db->url(m_login)), o);
    }
    std::string url() const { return db->url(m_login); }

    std::unique_ptr<TempPgDatabase> db;

  private:
    std::string m_login;
};

}  // namespace pgtest

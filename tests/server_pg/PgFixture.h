// Helpers for tests against the throwaway PostgreSQL cluster that the test command starts
// (scripts/pg-cluster.sh through the CTest fixture pg_cluster): its admin connection string
// and a fresh database per test, cloned from a template of the cluster:
//   velor_modelo  schema and server functions, no rows
//   velor_demo    the demo data (balancete seed)
// Link velor_pgtest and declare FIXTURES_REQUIRED pg_cluster.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <string>

#include "server/PgServer.h"

namespace pgtest {

// postgresql://velor@127.0.0.1:PORT/postgres: VELOR_PG_URL, else the file the cluster
// script wrote. Throws when there is no cluster.
inline std::string adminUrl() {
    if (const char* env = std::getenv("VELOR_PG_URL"); env && *env) return env;
    std::ifstream in(std::string(VELOR_PG_STATE_DIR) + "/url");
    std::string url;
    if (!in || !std::getline(in, url) || url.empty())
        throw std::runtime_error(
            "no PostgreSQL cluster: run the test through ctest (fixture pg_cluster) or "
            "scripts/pg-cluster.sh start " VELOR_PG_STATE_DIR);
    return url;
}

// The admin URL with another database (and optionally another user).
inline std::string urlFor(const std::string& database, const std::string& user = {}) {
    std::string url = adminUrl();
    url = url.substr(0, url.rfind('/') + 1) + database;
    if (!user.empty()) {
        const size_t at = url.find('@'), scheme = url.find("://") + 3;
        url = url.substr(0, scheme) + user + url.substr(at);
    }
    return url;
}

// A database of its own for one test, cloned from TEMPLATE and dropped at the end.
class TempPgDatabase {
  public:
    explicit TempPgDatabase(const std::string& templ = "velor_modelo") {
        static std::atomic<int> serial{0};
        m_name = "t" + std::to_string(::getpid()) + "_" + std::to_string(++serial);
        if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info()) {
            std::string tag = std::string(info->name()).substr(0, 40);
            for (char& c : tag) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            for (char& c : tag)
                if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
            m_name += "_" + tag;
        }
        server::pg::PgConnection admin(adminUrl());
        admin.exec("CREATE DATABASE " + m_name + " TEMPLATE " + templ);
    }
    ~TempPgDatabase() {
        try {
            server::pg::PgConnection admin(adminUrl());
            admin.exec("DROP DATABASE IF EXISTS " + m_name + " WITH (FORCE)");
        } catch (...) {
        }
    }
    TempPgDatabase(const TempPgDatabase&) = delete;
    TempPgDatabase& operator=(const TempPgDatabase&) = delete;

    const std::string& name() const { return m_name; }
    std::string url(const std::string& user = {}) const { return urlFor(m_name, user); }

  private:
    std::string m_name;
};

// A connection to DB that has opened its session (velor.abre_sessao).
inline std::unique_ptr<server::pg::PgConnection> session(const TempPgDatabase& db,
                                                         const std::string& user = {}) {
    auto c = std::make_unique<server::pg::PgConnection>(db.url(user));
    c->exec("SELECT velor.abre_sessao()");
    return c;
}

// The error text of SQL, or "(no error)".
inline std::string errorOf(server::pg::PgConnection& c, const std::string& sql) {
    try {
        c.exec(sql);
    } catch (const server::DbError& e) {
        return e.what();
    }
    return "(no error)";
}

}  // namespace pgtest

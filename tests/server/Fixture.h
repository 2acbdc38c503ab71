// Helpers for the database stand-in's tests: a fresh database file per test and small
// query shortcuts.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "server/Builder.h"
#include "server/Connection.h"

namespace servertest {

// A database file in a fresh temporary folder, removed at the end of the test.
class TempDb {
  public:
    TempDb() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_dir = std::filesystem::temp_directory_path() /
                ("velor-server-" + std::string(info->test_suite_name()) + "-" + info->name() + "-" +
                 std::to_string(::getpid()));
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
        m_path = (m_dir / "db.sqlite").string();
    }
    ~TempDb() { std::filesystem::remove_all(m_dir); }
    const std::string& path() const { return m_path; }
    std::filesystem::path dir() const { return m_dir; }

  private:
    std::filesystem::path m_dir;
    std::string m_path;
};

// The first column of the first row as text ("NULL" for a null), or throws.
inline std::string scalar(server::Connection& c, const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(c.db(), sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
        throw server::DbError(sqlite3_errmsg(c.db()));
    const int rc = sqlite3_step(st);
    std::string out;
    if (rc == SQLITE_ROW) {
        out = sqlite3_column_type(st, 0) == SQLITE_NULL
                  ? "NULL"
                  : reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    } else if (rc != SQLITE_DONE) {
        std::string msg = sqlite3_errmsg(c.db());
        sqlite3_finalize(st);
        throw server::DbError(msg);
    }
    sqlite3_finalize(st);
    return out;
}

inline std::int64_t count(server::Connection& c, const std::string& sql) {
    return std::stoll(scalar(c, sql));
}

}  // namespace servertest

// Fixture helpers shared by the suites: a folder of its own per test and query shortcuts
// on a server connection.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "server/Connection.h"

namespace testsupport {

// A fresh folder named after PREFIX, the running test and the process, removed at the end.
class TempDir {
  public:
    explicit TempDir(const std::string& prefix) {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "-" + info->name();
        for (char& ch : name)
            if (ch == '/') ch = '_';
        m_dir = std::filesystem::temp_directory_path() /
                (prefix + "-" + name + "-" + std::to_string(::getpid()));
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
    }
    ~TempDir() { std::filesystem::remove_all(m_dir); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string file(const std::string& name) const { return (m_dir / name).string(); }
    const std::filesystem::path& dir() const { return m_dir; }

  private:
    std::filesystem::path m_dir;
};

// The first column of the first row as text ("NULL" for a null; empty when there is no
// row); throws DbError.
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

// The first column of the first row as a number.
inline std::int64_t count(server::Connection& c, const std::string& sql) {
    return std::stoll(scalar(c, sql));
}

}  // namespace testsupport

// Opening a file that is not a database of this system, or one another program holds: the
// module's message names the file and keeps the engine's text as the technical detail; a
// held database is waited for a bounded time.
#include <chrono>
#include <fstream>
#include <thread>

#include "tests/server/Fixture.h"

using namespace server;
using servertest::TempDb;

namespace {

std::string openError(const std::string& path) {
    try {
        Connection::open(path);
    } catch (const DbError& e) {
        return e.what();
    }
    return "(opened)";
}

}  // namespace

TEST(OpenErrors, NotADatabaseNamesTheFileInPortuguese) {
    TempDb t;
    {
        std::ofstream out(t.path(), std::ios::binary);
        for (int i = 0; i < 200; ++i) out << "Balancete de março, não um banco de dados.\n";
    }
    EXPECT_EQ(openError(t.path()), "O arquivo \"" + t.path() +
                                       "\" não é um banco de dados deste sistema\n"
                                       "Detalhe técnico: file is not a database");
    // An engine database without this system's tables.
    std::filesystem::remove(t.path());
    sqlite3* raw = nullptr;
    sqlite3_open(t.path().c_str(), &raw);
    sqlite3_exec(raw, "CREATE TABLE OUTRA(X)", nullptr, nullptr, nullptr);
    sqlite3_close(raw);
    EXPECT_EQ(openError(t.path()),
              "O arquivo \"" + t.path() + "\" não é um banco de dados deste sistema");
}

TEST(OpenErrors, LockedDatabaseWaitsThenSaysItIsInUse) {
    TempDb t;
    {
        OpenOptions o;
        o.create = true;
        Connection::open(t.path(), o);
    }
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(t.path().c_str(), &holder), SQLITE_OK);
    // A program that keeps the file in rollback mode: its exclusive lock holds off readers
    // (in write-ahead-log mode nothing would).
    ASSERT_EQ(sqlite3_exec(holder, "PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr),
              SQLITE_OK);

    // Held for longer than the wait: the module's message.
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(openError(t.path()),
              "O banco de dados \"" + t.path() +
                  "\" está em uso por outro programa. Tente novamente em alguns instantes.\n"
                  "Detalhe técnico: database is locked");
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);

    // Released while the opening waits: the opening goes through.
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    std::thread release([holder] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr);
    });
    EXPECT_EQ(openError(t.path()), "(opened)");
    release.join();
    sqlite3_close(holder);
}

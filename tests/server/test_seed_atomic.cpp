// Making the demo database file: whatever a killed writer or a killed seed left beside the
// target, the new file passes the engine's integrity check, nothing temporary stays, and a
// failure names its real cause.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <set>
#include <thread>

#include "server/Seed.h"
#include "tests/server/Fixture.h"

using namespace server;
using servertest::TempDb;

namespace {

namespace fs = std::filesystem;

std::set<std::string> filesIn(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

std::string integrity(const std::string& path) {
    sqlite3* db = nullptr;
    std::string out;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check(5)", -1, &st, nullptr) == SQLITE_OK) {
            while (sqlite3_step(st) == SQLITE_ROW)
                out += reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        } else {
            out = sqlite3_errmsg(db);
        }
        sqlite3_finalize(st);
    } else {
        out = sqlite3_errmsg(db);
    }
    sqlite3_close(db);
    return out;
}

// A writer that dies in the middle of a large transaction: its rollback journal stays.
void killWriterMidTransaction(const std::string& path) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_exec(db,
                     "PRAGMA cache_size = 8; BEGIN; DELETE FROM VELOR_FIS_ITEM_LANCAMENTO_CONTABIL "
                     "WHERE ID_ITEM_LANCAMENTO_CONTABIL % 3 = 0; UPDATE VELOR_FIS_SALDO_CONTA SET "
                     "TOTAL_DEBITO = TOTAL_DEBITO + 1;",
                     nullptr, nullptr, nullptr);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(fs::exists(path + "-journal")) << "the killed writer left no journal";
}

// The id of a process that has ended.
pid_t deadPid() {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return pid;
}

void touch(const fs::path& p, const std::string& bytes = "not a database") {
    std::ofstream(p, std::ios::binary) << bytes;
}

}  // namespace

TEST(SeedAtomic, NewFileIsSoundWhateverLayBesideTheOld) {
    TempDb t;
    SeedOptions larger;
    larger.scale = 2;  // the old file differs from the new one page by page
    seedFile(t.path(), larger);
    killWriterMidTransaction(t.path());
    touch(t.path() + "-wal");
    touch(t.path() + "-shm");
    const std::string staleTmp = t.path() + ".tmp-" + std::to_string(deadPid());
    touch(staleTmp);
    touch(staleTmp + "-journal");

    seedFile(t.path(), {}, true);
    EXPECT_EQ(filesIn(t.dir()), std::set<std::string>{"db.sqlite"});
    EXPECT_EQ(integrity(t.path()), "ok");
    auto c = Connection::open(t.path());
    EXPECT_GT(servertest::count(*c, "SELECT COUNT(*) FROM VELOR_FIS_ITEM_LANCAMENTO_CONTABIL"),
              1000);
}

TEST(SeedAtomic, JournalLeftWithoutItsDatabase) {
    TempDb t;
    SeedOptions larger;
    larger.scale = 2;
    seedFile(t.path(), larger);
    killWriterMidTransaction(t.path());
    fs::remove(t.path());
    seedFile(t.path());
    EXPECT_EQ(filesIn(t.dir()), std::set<std::string>{"db.sqlite"});
    EXPECT_EQ(integrity(t.path()), "ok");
}

TEST(SeedAtomic, KilledSeedLeavesNothingForTheNextOne) {
    TempDb t;
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        try {
            seedFile(t.path(), {}, true);
        } catch (...) {
        }
        ::_exit(0);
    }
    const std::string tmp = t.path() + ".tmp-" + std::to_string(pid);
    for (int i = 0; i < 2000 && !fs::exists(tmp); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the seed ended before it was killed";
    ASSERT_TRUE(fs::exists(tmp));
    EXPECT_FALSE(fs::exists(t.path()));

    seedFile(t.path(), {}, true);
    EXPECT_EQ(filesIn(t.dir()), std::set<std::string>{"db.sqlite"});
    EXPECT_EQ(integrity(t.path()), "ok");
}

TEST(SeedAtomic, ForceOntoADirectoryGivesTheRealReason) {
    TempDb t;
    const fs::path target = t.dir() / "pasta";
    fs::create_directories(target / "dentro");
    try {
        seedFile(target.string(), {}, true);
        FAIL() << "seeding onto a directory succeeded";
    } catch (const DbError& e) {
        const std::string msg = e.what();
        EXPECT_EQ(msg.rfind("Não foi possível gravar \"" + target.string() + "\": ", 0), 0u) << msg;
        EXPECT_NE(msg.find(std::strerror(EISDIR)), std::string::npos) << msg;
    }
    EXPECT_EQ(filesIn(t.dir()), std::set<std::string>{"pasta"});
}

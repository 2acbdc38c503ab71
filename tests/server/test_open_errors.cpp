// Opening a file that is not a database of this system, or one another program holds: the
// module's message names the file and keeps the engine's text as the technical detail; a
// held database is waited for a bounded time.
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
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

// While alive, the engine's default file system is the real one but for its sleep, which
// also tells a waiting thread that a connection is waiting for a lock: the engine sleeps
// between two attempts to take one.
class SleepWatch {
  public:
    SleepWatch() {
        m_real = sqlite3_vfs_find(nullptr);
        m_vfs = *m_real;
        m_vfs.zName = "velor-test-sleep-watch";
        s_current = this;  // the real file system keeps its own data in pAppData
        m_vfs.xSleep = [](sqlite3_vfs*, int micros) {
            SleepWatch* self = s_current;
            {
                std::lock_guard<std::mutex> lock(self->m_mutex);
                self->m_slept = true;
            }
            self->m_cv.notify_all();
            return self->m_real->xSleep(self->m_real, micros);
        };
        sqlite3_vfs_register(&m_vfs, 1);
    }
    ~SleepWatch() {
        sqlite3_vfs_unregister(&m_vfs);
        sqlite3_vfs_register(m_real, 1);
        s_current = nullptr;
    }
    SleepWatch(const SleepWatch&) = delete;
    SleepWatch& operator=(const SleepWatch&) = delete;

    // Waits until a connection has slept (at most a minute).
    void awaitSleep() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cv.wait_for(lock, std::chrono::minutes(1), [this] { return m_slept; });
    }
    bool slept() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_slept;
    }

  private:
    static inline SleepWatch* s_current = nullptr;
    sqlite3_vfs* m_real = nullptr;
    sqlite3_vfs m_vfs{};
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_slept = false;
};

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

    // Released once the opening waits for it (it has slept between two attempts): the
    // opening goes through.
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    {
        SleepWatch watch;
        std::thread release([holder, &watch] {
            watch.awaitSleep();
            sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr);
        });
        EXPECT_EQ(openError(t.path()), "(opened)");
        release.join();
        EXPECT_TRUE(watch.slept());
    }
    sqlite3_close(holder);
}

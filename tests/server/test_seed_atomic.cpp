// Making the demo database file: whatever a killed writer or a killed seed left beside the
// target, the new file passes the engine's integrity check, nothing temporary stays, and a
// failure names its real cause.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <set>
#include <thread>
#include <utility>

#include "server/Seed.h"
#include "tests/server/Fixture.h"

using namespace server;
using servertest::TempDb;

namespace {

namespace fs = std::filesystem;

// Names without their folder, and not recursive. The tests compare the whole set, so a single
// leftover file of whatever name fails them.
std::set<std::string> filesIn(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// Yields "ok" for a sound file; otherwise up to five problems run together, or SQLite's message
// when the file cannot be opened or the check prepared. The open flags lack SQLITE_OPEN_CREATE, so
// a missing file is an error here instead of a new, empty database that would pass. Write access
// lets SQLite roll back a journal it finds beside the file.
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
    // The child leaves by _exit without COMMIT or sqlite3_close, so nothing rolls the transaction
    // back or deletes the journal. The cache of 8 pages makes SQLite write changed pages to the
    // database before any commit, which leaves the file half changed and the journal needed.
    if (pid == 0) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        // A writer in rollback mode, as a file made before write-ahead logging was.
        sqlite3_exec(db,
                     "PRAGMA journal_mode = DELETE; PRAGMA cache_size = 8; BEGIN; DELETE FROM "
                     "VELOR_FIS_ITEM_LANCAMENTO_CONTABIL "
                     "WHERE ID_ITEM_LANCAMENTO_CONTABIL % 3 = 0; UPDATE VELOR_FIS_SALDO_CONTA SET "
                     "TOTAL_DEBITO = TOTAL_DEBITO + 1;",
                     nullptr, nullptr, nullptr);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Without a journal on disk the callers would pass without having tested anything.
    ASSERT_TRUE(fs::exists(path + "-journal")) << "the killed writer left no journal";
}

// The temporary file of a seed of T in progress (or left by a killed one), or "" when
// there is none.
std::string temporaryOf(const TempDb& t) {
    for (const auto& e : fs::directory_iterator(t.dir())) {
        const std::string name = e.path().filename().string();
        // The prefix has 15 characters and the random ending 6, hence 21: "db.sqlite.part-AbC123"
        // matches, while the same name with "-journal" has 29 and is passed over.
        if (name.rfind("db.sqlite.part-", 0) == 0 && name.size() == 21) return e.path().string();
    }
    return {};
}

// Creates or truncates the file. The stream is a temporary, so it is flushed and closed before the
// call returns.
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
    // Laid down after the killed writer has run, because its own connection could have taken files
    // of these names for its log and log index.
    touch(t.path() + "-wal");
    touch(t.path() + "-shm");
    // A writer killed before it finished: its temporary holds no lock any more.
    const std::string staleTmp = t.path() + ".part-AbC123";
    touch(staleTmp);
    // The temporary is a database in the making, so it can have a journal of its own, and that has
    // to go as well.
    touch(staleTmp + "-journal");

    // The third argument forces the seed onto a file that already exists.
    seedFile(t.path(), {}, true);
    // Six files lay here before: the database, its journal, log and log index, and the stale
    // temporary with its journal.
    EXPECT_EQ(filesIn(t.dir()), std::set<std::string>{"db.sqlite"});
    // A surviving old journal would be rolled back into the new file on this open, mixing in pages
    // of the larger database.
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
    // What remains is a journal whose database is gone. SQLite would apply it to whatever file
    // next takes that name.
    fs::remove(t.path());
    // Not forced: the target itself no longer exists, and the orphan journal must not count as
    // one.
    seedFile(t.path());
    EXPECT_EQ(filesIn(t.dir()), std::set<std::string>{"db.sqlite"});
    EXPECT_EQ(integrity(t.path()), "ok");
}

// Starts a forced seed of T in a child process and waits until its temporary file exists;
// returns the child and that file.
static std::pair<pid_t, std::string> seedInAChild(const TempDb& t) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        try {
            // Exceptions stop here and the child ends by _exit; otherwise the forked copy of the
            // test runner would carry on with the tests.
            seedFile(t.path(), {}, true);
        } catch (...) {
        }
        ::_exit(0);
    }
    std::string tmp;
    // Polls up to 2000 times, 2 ms apart, so about four seconds at least. A failed fork skips the
    // loop, and the file name comes back empty if no temporary was seen. The caller has to reap
    // the child.
    for (int i = 0; pid > 0 && i < 2000 && (tmp = temporaryOf(t)).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return {pid, tmp};
}

TEST(SeedAtomic, KilledSeedLeavesNothingForTheNextOne) {
    TempDb t;
    const auto [pid, tmp] = seedInAChild(t);
    ASSERT_GE(pid, 0);
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A seed that finished first would have exited normally with its temporary gone, and the rest
    // of the test would prove nothing.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the seed ended before it was killed";
    ASSERT_FALSE(tmp.empty());
    // SIGKILL cannot be caught, so the dying seed had no chance to clean up after itself.
    ASSERT_TRUE(fs::exists(tmp));
    // The target's name stays free until the new database is complete; a half-made one exists
    // under the temporary name alone.
    EXPECT_FALSE(fs::exists(t.path()));

    seedFile(t.path(), {}, true);
    EXPECT_EQ(filesIn(t.dir()), std::set<std::string>{"db.sqlite"});
    EXPECT_EQ(integrity(t.path()), "ok");
}

TEST(SeedAtomic, ForceOntoWhatIsNoFileIsRefusedAndLeavesItAsItWas) {
    const struct {
        const char* name;
        // Lambdas without captures convert to this plain function pointer. Each puts its obstacle
        // at the path it is given.
        void (*make)(const fs::path&);
        const char* reason;
    } cases[] = {
        {"a folder", [](const fs::path& p) { fs::create_directories(p / "dentro"); },
         "é uma pasta"},
        {"a FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
         "é um FIFO (pipe nomeado)"},
        {"a link to a folder",
         [](const fs::path& p) {
             // The real folder lies beside the link, since a relative link resolves against the
             // folder that holds it.
             fs::create_directories(p.parent_path() / "alvo");
             fs::create_symlink("alvo", p);
         },
         "é uma pasta"},
        {"a link to a device", [](const fs::path& p) { fs::create_symlink("/dev/null", p); },
         "é um dispositivo"},
        {"a link to itself", [](const fs::path& p) { fs::create_symlink(p.filename(), p); },
         std::strerror(ELOOP)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDb t;
        const fs::path target = t.dir() / "banco";
        c.make(target);
        // Taken after the obstacle is made, so that "alvo", the folder behind the link, counts as
        // present before the seed.
        const std::set<std::string> before = filesIn(t.dir());
        try {
            seedFile(target.string(), {}, true);
            ADD_FAILURE() << "seeding onto " << c.name << " succeeded";
        } catch (const DbError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Não foi possível gravar \"" + target.string() + "\": " + c.reason);
        }
        EXPECT_EQ(filesIn(t.dir()), before);
    }
}

// The journal, log and log index beside a database are part of its books: a seed does not
// put a new database in their place, named directly or through a link.
TEST(SeedAtomic, TheFilesBesideADatabaseAreNotReplaced) {
    TempDb t;
    seedFile(t.path());
    std::ofstream(t.path() + "-wal", std::ios::binary) << "a log not yet checkpointed";
    fs::create_symlink("db.sqlite-wal", t.dir() / "atalho");
    const std::set<std::string> before = filesIn(t.dir());
    // The journal and the log index do not exist here, so those two are refused by name alone, and
    // the file list shows that neither gets created.
    const struct {
        std::string target, side;
    } cases[] = {{t.path() + "-wal", "-wal"},
                 {(t.dir() / "atalho").string(), "-wal"},
                 {t.path() + "-journal", "-journal"},
                 {t.path() + "-shm", "-shm"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        try {
            seedFile(c.target, {}, true);
            ADD_FAILURE() << "seeded over " << c.target;
        } catch (const DbError& e) {
            // The message must name the database the side file belongs to, even when the target
            // was given as the link "atalho".
            EXPECT_NE(std::string(e.what()).find("é o arquivo " + c.side + " do banco de dados \"" +
                                                 t.path() + "\""),
                      std::string::npos)
                << e.what();
        }
        EXPECT_EQ(filesIn(t.dir()), before);
    }
    // The text in the log is 26 bytes, shorter than the 32-byte header of a SQLite log, so it adds
    // nothing to the database.
    EXPECT_EQ(integrity(t.path()), "ok");
}

TEST(SeedAtomic, ALinkIsWrittenThroughToItsFile) {
    TempDb t;
    const fs::path link = t.dir() / "atalho";
    // The link dangles at first; the seed has to create the file it points to.
    fs::create_symlink("db.sqlite", link);
    seedFile(link.string());
    // Renaming the new file onto the link's own path would have replaced the link with a regular
    // file.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(filesIn(t.dir()), (std::set<std::string>{"atalho", "db.sqlite"}));
    EXPECT_EQ(integrity(t.path()), "ok");
}

TEST(SeedAtomic, InterruptedSeedRemovesItsTemporaryFiles) {
    for (const int sig : {SIGTERM, SIGINT}) {
        TempDb t;
        const auto [pid, tmp] = seedInAChild(t);
        ASSERT_GE(pid, 0);
        ::kill(pid, sig);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the seed ended before the signal";
        // After cleaning up, the seed must still die of the signal it received, so that whoever
        // started it sees an interruption and not a normal exit.
        EXPECT_EQ(WTERMSIG(status), sig);
        EXPECT_EQ(filesIn(t.dir()), std::set<std::string>{}) << "signal " << sig;
    }
}

namespace {

// Another program with a write transaction open on PATH: it inserts a posting header,
// then waits for the word to commit and exits 0 when its commit succeeded.
struct OtherWriter {
    pid_t pid = -1;
    // Write end of the pipe the child waits on. commit() closes it and reaps the child, so call
    // that once per writer.
    int toChild = -1;

    // Returns after the child has reported on its INSERT, so the write transaction is already open
    // when the test goes on. The checks are EXPECT because ASSERT cannot be used in a constructor.
    OtherWriter(const std::string& path, const char* journalMode) {
        int ready[2], go[2];
        EXPECT_EQ(::pipe(ready), 0);
        EXPECT_EQ(::pipe(go), 0);
        pid = ::fork();
        if (pid == 0) {
            ::close(ready[0]);
            ::close(go[1]);
            sqlite3* db = nullptr;
            int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
            // The journal mode is set before BEGIN, as it cannot be changed inside a transaction.
            // BEGIN IMMEDIATE takes the write lock at once.
            const std::string sql =
                std::string("PRAGMA journal_mode = ") + journalMode +
                "; BEGIN IMMEDIATE; INSERT INTO VELOR_FIS_LANCAMENTO_CONTABIL(ID_LANCAMENTO_"
                "CONTABIL, CODIGO_EMPRESA, DATA, HISTORICO) VALUES(990001, 1, '2024-03-20 "
                "00:00:00', 'outro programa')";
            if (rc == SQLITE_OK) rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
            char c = rc == SQLITE_OK ? 'y' : 'n';
            (void)!::write(ready[1], &c, 1);
            (void)!::read(go[0], &c, 1);
            rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            sqlite3_close(db);
            ::_exit(rc == SQLITE_OK ? 0 : 1);
        }
        ::close(ready[1]);
        ::close(go[0]);
        toChild = go[1];
        char c = 0;
        EXPECT_EQ(::read(ready[0], &c, 1), 1);
        EXPECT_EQ(c, 'y') << "the other writer could not begin";
        ::close(ready[0]);
    }
    // Lets it commit; true when its commit succeeded.
    bool commit() {
        const char c = 'c';
        (void)!::write(toChild, &c, 1);
        ::close(toChild);
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
};

}  // namespace

TEST(SeedAtomic, ADatabaseInUseIsNotReplacedAndItsWriterLosesNothing) {
    for (const char* mode : {"WAL", "DELETE"}) {
        TempDb t;
        seedFile(t.path());
        OtherWriter writer(t.path(), mode);
        try {
            seedFile(t.path(), {}, true);
            ADD_FAILURE() << "replaced a database in use (" << mode << ")";
        } catch (const DbError& e) {
            const std::string msg = e.what();
            EXPECT_NE(msg.find("\"" + t.path() + "\" está em uso por outro programa"),
                      std::string::npos)
                << msg;
        }
        EXPECT_TRUE(writer.commit()) << "the other writer's commit failed (" << mode << ")";
        auto c = Connection::open(t.path());
        EXPECT_EQ(servertest::count(*c,
                                    "SELECT COUNT(*) FROM VELOR_FIS_LANCAMENTO_CONTABIL WHERE "
                                    "ID_LANCAMENTO_CONTABIL = 990001"),
                  1)
            << mode;
        EXPECT_EQ(integrity(t.path()), "ok");
        // The test's own connection also has the file open and must be closed before the forced
        // seed below.
        c.reset();
        // Once nobody has it open, it is replaced.
        seedFile(t.path(), {}, true);
        c = Connection::open(t.path());
        // Zero rows shows the file was really replaced: the other writer's entry went with the old
        // one.
        EXPECT_EQ(servertest::count(*c,
                                    "SELECT COUNT(*) FROM VELOR_FIS_LANCAMENTO_CONTABIL WHERE "
                                    "ID_LANCAMENTO_CONTABIL = 990001"),
                  0);
    }
}

// A program with the books open and idle, holding no lock (in rollback-journal mode) or
// its log index (in write-ahead-log mode): the books are not replaced, the message names
// the process, and its next write goes to the books it has open.
TEST(SeedAtomic, IdleConnectionsKeepTheirBooksAndAreNamed) {
    for (const char* mode : {"DELETE", "WAL"}) {
        SCOPED_TRACE(mode);
        TempDb t;
        seedFile(t.path());
        int ready[2], go[2];
        ASSERT_EQ(::pipe(ready), 0);
        ASSERT_EQ(::pipe(go), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(ready[0]);
            ::close(go[1]);
            sqlite3* db = nullptr;
            int rc = sqlite3_open_v2(t.path().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
            // The SELECT makes the connection actually read the file, as sqlite3_open_v2 alone
            // does not. Once it finishes its read lock is released, which leaves the connection
            // open but idle.
            const std::string setup = std::string("PRAGMA journal_mode = ") + mode +
                                      "; SELECT COUNT(*) FROM VELOR_FIS_EMPRESA";
            if (rc == SQLITE_OK) rc = sqlite3_exec(db, setup.c_str(), nullptr, nullptr, nullptr);
            char c = rc == SQLITE_OK ? 'y' : 'n';
            (void)!::write(ready[1], &c, 1);
            (void)!::read(go[0], &c, 1);  // idle until told to write
            rc = sqlite3_exec(db,
                              "INSERT INTO VELOR_FIS_LANCAMENTO_CONTABIL(ID_LANCAMENTO_CONTABIL, "
                              "CODIGO_EMPRESA, DATA, HISTORICO) VALUES(990002, 1, '2024-03-20 "
                              "00:00:00', 'programa ocioso')",
                              nullptr, nullptr, nullptr);
            sqlite3_close(db);
            ::_exit(rc == SQLITE_OK ? 0 : 1);
        }
        ::close(ready[1]);
        ::close(go[0]);
        char c = 0;
        ASSERT_EQ(::read(ready[0], &c, 1), 1);
        ASSERT_EQ(c, 'y');
        try {
            seedFile(t.path(), {}, true);
            ADD_FAILURE() << "replaced books another program has open";
        } catch (const DbError& e) {
            const std::string msg = e.what();
            EXPECT_NE(msg.find("está em uso por outro programa"), std::string::npos) << msg;
            // The process id is the forked child's, so the message has to identify the very
            // program that holds the file.
            EXPECT_NE(msg.find("processo " + std::to_string(pid)), std::string::npos) << msg;
        }
        (void)!::write(go[1], &c, 1);
        ::close(go[1]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "its write failed";
        auto conn = Connection::open(t.path());
        // Finding the row through a fresh connection proves the idle program wrote to the file
        // still at this path, not to one already unlinked.
        EXPECT_EQ(servertest::count(*conn,
                                    "SELECT COUNT(*) FROM VELOR_FIS_LANCAMENTO_CONTABIL WHERE "
                                    "ID_LANCAMENTO_CONTABIL = 990002"),
                  1);
    }
}

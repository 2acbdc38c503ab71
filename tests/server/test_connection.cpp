// Opening and creating databases, the session's user, clock and role, and the privacy of
// session objects between two connections to one file.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/server/Fixture.h"

using namespace server;
using servertest::count;
using servertest::scalar;
using servertest::TempDb;

namespace {

// No user is given, so the session runs as the default one. The two-session test relies on that
// user being VELOR when it grants company 1.
std::unique_ptr<Connection> createDb(const TempDb& tmp) {
    OpenOptions o;
    o.create = true;
    return Connection::open(tmp.path(), o);
}

// Gives back the message of a DbError, or a fixed "(no error)" that no test mistakes for an empty
// message. An exception of another type is not caught here and fails the calling test.
std::string errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const DbError& e) {
        return e.what();
    }
    return "(no error)";
}

}  // namespace

TEST(Connection, MissingFileNamesTheFileAndCreatesNothing) {
    TempDb tmp;
    const std::string missing = (tmp.dir() / "nao-existe.db").string();
    const std::string err = errorOf([&] { Connection::open(missing); });
    EXPECT_NE(err.find(missing), std::string::npos) << err;
    EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST(Connection, ForeignFileIsRefused) {
    // The text is written by a stream in its own block, so it is flushed and the file closed
    // before the connection reads it.
    TempDb tmp;
    { std::ofstream(tmp.path()) << "not a database at all, just some text that is long enough\n"; }
    EXPECT_EQ(errorOf([&] { Connection::open(tmp.path()); }),
              "O arquivo \"" + tmp.path() +
                  "\" não é um banco de dados deste sistema\nDetalhe técnico: file is not a "
                  "database");
}

// User names are compared without regard to case and kept in upper case: "contador" creates the
// file, "Contador" opens it again, and both report CONTADOR. The first connection is closed before
// the second opening, so the name must come from the file.
TEST(Connection, CreateRegistersTheUserAndOthersAreRefused) {
    TempDb tmp;
    {
        OpenOptions o;
        o.create = true;
        o.user = "contador";
        auto c = Connection::open(tmp.path(), o);
        EXPECT_EQ(c->user(), "CONTADOR");
        EXPECT_EQ(scalar(*c, "SELECT DUMMY FROM DUAL"), "X");
    }
    OpenOptions same;
    same.user = "Contador";
    EXPECT_EQ(Connection::open(tmp.path(), same)->user(), "CONTADOR");
    OpenOptions other;
    other.user = "INTRUSO";
    const std::string err = errorOf([&] { Connection::open(tmp.path(), other); });
    // A search backwards from position 0 can match at the start alone, so a result of 0 means that
    // the message begins with this code. The other tests use the same idiom.
    EXPECT_EQ(err.rfind("ORA-01017", 0), 0u) << err;
}

TEST(Connection, LikeIsCaseSensitive) {
    TempDb tmp;
    auto c = createDb(tmp);
    // SQLite's LIKE ignores the case of ASCII letters by default, so this would give 1 on a plain
    // handle. The connection has to change that setting when it opens.
    EXPECT_EQ(scalar(*c, "SELECT 'Caixa' LIKE 'caixa'"), "0");
    EXPECT_EQ(scalar(*c, "SELECT 'Caixa' LIKE 'Cai%'"), "1");
}

TEST(Connection, ClockSeamReplacesAndRestoresTheServerClock) {
    TempDb tmp;
    auto c = createDb(tmp);
    const std::int64_t fixed = 1709251200;  // 2024-03-01 00:00:00
    // The lambda holds a reference to the local value, so the clock must be taken back before that
    // value goes out of scope. Passing nullptr below does so.
    c->setClock([&] { return fixed; });
    EXPECT_EQ(c->now(), fixed);
    c->setClock(nullptr);
    const std::int64_t utc = std::time(nullptr);
    // The clock may count local time, so it is compared with UTC within 15 hours: the largest
    // offset, 14 hours, leaves an hour to spare.
    EXPECT_LT(std::llabs(c->now() - utc),
              15 * 3600);  // real clock again, local offset at most 14 h
    EXPECT_NE(c->now(), fixed);
}

// Environment variables belong to the whole process, so they are cleared after each test of this
// group. Without that, a password set by one test would still be there for the next, even after a
// failed one.
class RolePassword : public ::testing::Test {
  protected:
    void TearDown() override {
        unsetenv("VELOR_ROLE_PASSWORD");
        unsetenv("VELOR_ROLE_PASSWORD_FILE");
    }
};

TEST_F(RolePassword, FromEnvironmentRightWrongAndUnset) {
    TempDb tmp;
    auto c = createDb(tmp);
    // The shell that starts the tests may have set these, so both are removed first. With no
    // password configured, every attempt here is refused, the empty password included: unset does
    // not mean empty.
    unsetenv("VELOR_ROLE_PASSWORD");
    unsetenv("VELOR_ROLE_PASSWORD_FILE");
    EXPECT_EQ(errorOf([&] { c->setRole("VELOR_USER", "qualquer"); }).rfind("ORA-01979", 0), 0u);
    EXPECT_EQ(errorOf([&] { c->setRole("VELOR_USER", ""); }).rfind("ORA-01979", 0), 0u);
    // The password is set after the connection was opened and has refused two attempts, so setRole
    // has to look at the environment when it is called and not keep an earlier reading.
    setenv("VELOR_ROLE_PASSWORD", "s3nha-do-teste", 1);
    EXPECT_EQ(errorOf([&] { c->setRole("VELOR_USER", "errada"); }).rfind("ORA-01979", 0), 0u);
    // The role name is accepted in lower case. An unknown role gets its own error code even with
    // the right password.
    EXPECT_EQ(errorOf([&] { c->setRole("velor_user", "s3nha-do-teste"); }), "(no error)");
    EXPECT_EQ(errorOf([&] { c->setRole("OUTRA_ROLE", "s3nha-do-teste"); }),
              "ORA-01924: a função 'OUTRA_ROLE' não foi concedida ou não existe");
}

TEST_F(RolePassword, FromFile) {
    TempDb tmp;
    auto c = createDb(tmp);
    const std::string file = (tmp.dir() / "role.pw").string();
    { std::ofstream(file) << "senha-em-arquivo\n"; }
    // With the direct variable gone, the file is the one source of the password. Its closing line
    // break is not part of the password: the bare text is accepted, the text with "\n" is refused.
    unsetenv("VELOR_ROLE_PASSWORD");
    setenv("VELOR_ROLE_PASSWORD_FILE", file.c_str(), 1);
    EXPECT_EQ(errorOf([&] { c->setRole("VELOR_USER", "senha-em-arquivo"); }), "(no error)");
    EXPECT_EQ(
        errorOf([&] { c->setRole("VELOR_USER", "senha-em-arquivo\n"); }).rfind("ORA-01979", 0), 0u);
    // A password file that cannot be found ends in the same refusal as a wrong password, and not
    // in an open role or another kind of error.
    setenv("VELOR_ROLE_PASSWORD_FILE", (tmp.dir() / "sumiu.pw").c_str(), 1);
    EXPECT_EQ(errorOf([&] { c->setRole("VELOR_USER", "senha-em-arquivo"); }).rfind("ORA-01979", 0),
              0u);
}

TEST(Connection, TwoConnectionsKeepTheirSessionsApart) {
    TempDb tmp;
    auto a = createDb(tmp);
    Builder(*a).addUser("SEGUNDO");
    Builder(*a).addCompany(1, "Empresa Um");
    Builder(*a).addCompany(2, "Empresa Dois");
    // Each user is granted a different company, so the list of permitted companies further down
    // can tell the two sessions apart.
    Builder(*a).grant("VELOR", 1);
    Builder(*a).grant("SEGUNDO", 2);
    OpenOptions o;
    o.user = "SEGUNDO";
    o.sessionName = "Outra";
    auto b = Connection::open(tmp.path(), o);
    EXPECT_EQ(b->sessionName(), "Outra");

    // These rows and the chosen company are set through a alone, while b is already open on the
    // same file.
    a->exec(
        "INSERT INTO VELOR_CLAUSULA_IN(CHAVE, NUMERO) VALUES(1, '7');"
        "INSERT INTO VELOR_VELOR_SESSION(NAME, C_VALUE) VALUES('*BDE*x', 'a');"
        "SELECT VELOR_PKG_VELOR_SET_EMPRESA(1);");
    // A refused entry leaves inconsistencies on a only.
    try {
        // An entry without items is refused, so the exception is expected and dropped. What
        // matters is the problem it leaves pending in a's session.
        Builder(*a).post({1, "2024-01-10", 1, "sem itens", {}});
    } catch (const DbError&) {
    }
    // Both sessions write out their pending problems: a has one and b has none. The counts below
    // are 1 and 0, so neither the pending list nor the table it is written to is shared.
    a->exec("SELECT VELOR_FIS_PKG_INCONSISTENCIA_CONTABIL_GRAVA_INCONSISTENCIA()");
    b->exec("SELECT VELOR_FIS_PKG_INCONSISTENCIA_CONTABIL_GRAVA_INCONSISTENCIA()");

    EXPECT_EQ(count(*a, "SELECT COUNT(*) FROM VELOR_CLAUSULA_IN"), 1);
    EXPECT_EQ(count(*b, "SELECT COUNT(*) FROM VELOR_CLAUSULA_IN"), 0);
    EXPECT_EQ(count(*b, "SELECT COUNT(*) FROM VELOR_VELOR_SESSION"), 0);
    EXPECT_EQ(scalar(*a, "SELECT VELOR_PKG_VELOR_GET_EMPRESA()"), "1");
    // scalar shows an SQL null as the text NULL: b has not chosen a company yet.
    EXPECT_EQ(scalar(*b, "SELECT VELOR_PKG_VELOR_GET_EMPRESA()"), "NULL");
    EXPECT_EQ(count(*a, "SELECT COUNT(*) FROM VELOR_FIS_INCONSISTENCIA_CONTABILIZACAO"), 1);
    EXPECT_EQ(count(*b, "SELECT COUNT(*) FROM VELOR_FIS_INCONSISTENCIA_CONTABILIZACAO"), 0);
    EXPECT_EQ(scalar(*a, "SELECT group_concat(CODIGO_EMPRESA) FROM VELOR_EMPRESAS_PERMITIDAS"),
              "1");
    EXPECT_EQ(scalar(*b, "SELECT group_concat(CODIGO_EMPRESA) FROM VELOR_EMPRESAS_PERMITIDAS"),
              "2");

    // The same key, 1, is used again in b. It neither clashes with a's row nor replaces it, and
    // choosing company 2 here leaves a at company 1.
    b->exec(
        "INSERT INTO VELOR_CLAUSULA_IN(CHAVE, NUMERO) VALUES(1, '8'); SELECT "
        "VELOR_PKG_VELOR_SET_EMPRESA(2);");
    EXPECT_EQ(scalar(*a, "SELECT group_concat(NUMERO) FROM VELOR_CLAUSULA_IN"), "7");
    EXPECT_EQ(scalar(*b, "SELECT group_concat(NUMERO) FROM VELOR_CLAUSULA_IN"), "8");
    EXPECT_EQ(scalar(*a, "SELECT VELOR_PKG_VELOR_GET_EMPRESA()"), "1");
}

TEST(Connection, RoutineNames) {
    EXPECT_TRUE(isRoutine("VELOR.PKG_VELOR.GET_EMPRESA"));
    // A routine that returns a value is a routine but not a procedure; the setters and
    // ZERA_INCONSISTENCIA are procedures. A table name of the same schema is neither.
    EXPECT_FALSE(isProcedure("VELOR.PKG_VELOR.GET_EMPRESA"));
    EXPECT_TRUE(isProcedure("VELOR.PKG_VELOR.SET_EMPRESA"));
    EXPECT_TRUE(isProcedure("VELOR.SET_NLS_PARAMETERS"));
    EXPECT_TRUE(isRoutine("VELOR_FIS.PKG_CONTA_CONTABIL.SALDO_ANTERIOR"));
    EXPECT_TRUE(isProcedure("VELOR_FIS.PKG_INCONSISTENCIA_CONTABIL.ZERA_INCONSISTENCIA"));
    EXPECT_FALSE(isRoutine("VELOR_FIS.EMPRESA"));
    EXPECT_FALSE(isRoutine("velor.pkg_velor.get_empresa"));  // callers pass upper case
    EXPECT_FALSE(isProcedure("VELOR.NAO_EXISTE"));
}

namespace {

// Asks through a bare read-only handle, because Connection::open converts the file and would
// change the answer. The text is copied before the statement is finalized, which frees it, and the
// statement goes before the handle, which would otherwise not close. An empty result means that
// the query failed.
std::string journalMode(const std::string& path) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    std::string mode;
    if (sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        mode = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return mode;
}

}  // namespace

// Readers never hold off a writer of another connection: new files are made in
// write-ahead-log mode and files made before are converted when opened.
TEST(Connection, WriteAheadLogForNewAndOlderFiles) {
    TempDb t;
    {
        OpenOptions o;
        o.create = true;
        auto c = Connection::open(t.path(), o);
        EXPECT_EQ(scalar(*c, "PRAGMA journal_mode"), "wal");
        c->exec("PRAGMA journal_mode = DELETE");  // as a file made before
    }
    EXPECT_EQ(journalMode(t.path()), "delete");
    auto reader = Connection::open(t.path());
    EXPECT_EQ(journalMode(t.path()), "wal");
    // A reader in the middle of its rows; another connection writes and commits.
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(
        sqlite3_prepare_v2(reader->db(), "SELECT USUARIO FROM VELOR_USUARIO", -1, &st, nullptr),
        SQLITE_OK);
    // One step without reaching the end keeps the read transaction open. In rollback mode this
    // would stop the writer's commit.
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    OpenOptions quick;
    // With no waiting time, a lock held by the reader would fail the write at once instead of
    // being waited out.
    quick.busyTimeoutMs = 0;
    auto writer = Connection::open(t.path(), quick);
    EXPECT_NO_THROW(writer->exec(
        "BEGIN IMMEDIATE; INSERT INTO VELOR_USUARIO(USUARIO, NOME) VALUES('ANA', 'ANA'); COMMIT"));
    sqlite3_finalize(st);
}

// A file this user may not write: read, never converted; a write says so in words, and
// a journal left by an interrupted writer names the file and what to do.
TEST(Connection, ReadOnlyFileIsReadAndWritesSayWhy) {
    TempDb t;
    {
        OpenOptions o;
        o.create = true;
        auto c = Connection::open(t.path(), o);
        // Put back to rollback mode, so that the check after the read-only session can tell
        // whether the file was converted. It is also the mode that leaves a "-journal" file.
        c->exec("PRAGMA journal_mode = DELETE");
    }
    OpenOptions ro;
    ro.readOnly = true;
    {
        auto c = Connection::open(t.path(), ro);
        EXPECT_TRUE(c->readOnly());
        EXPECT_EQ(scalar(*c, "SELECT COUNT(*) FROM VELOR_USUARIO"), "1");
        try {
            c->exec("UPDATE VELOR_USUARIO SET NOME = 'X'");
            ADD_FAILURE() << "wrote through a read-only connection";
        } catch (const DbError& e) {
            EXPECT_NE(
                std::string(e.what()).find("\"" + t.path() + "\" está aberto somente para leitura"),
                std::string::npos)
                << e.what();
        }
    }
    EXPECT_EQ(journalMode(t.path()), "delete");

    // A writer killed in the middle of its transaction leaves its journal.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child uses its own bare handle and leaves through _exit, so nothing closes the database
    // or rolls back. A cache of one page cannot hold 3000 rows of some 500 bytes, so changed pages
    // reach the file before any commit and the journal is needed to undo them.
    if (pid == 0) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(t.path().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_exec(db,
                     "PRAGMA cache_size = 1; BEGIN; INSERT INTO VELOR_USUARIO(USUARIO, NOME) "
                     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                     "3000) SELECT 'U' || i, printf('%.500c', 'x') FROM n;",
                     nullptr, nullptr, nullptr);
        ::_exit(0);
    }
    // The child must be gone before going on: SQLite takes a journal for an abandoned one only
    // when no live process holds the writer's lock.
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(std::filesystem::exists(t.path() + "-journal"));
    try {
        // The refusal may come from the opening or from the first query, so both stand inside the
        // try.
        auto c = Connection::open(t.path(), ro);
        scalar(*c, "SELECT COUNT(*) FROM VELOR_USUARIO");
        ADD_FAILURE() << "read past a journal it cannot play back";
    } catch (const DbError& e) {
        const std::string msg = e.what();
        EXPECT_NE(msg.find("\"" + t.path() + "\" tem uma gravação interrompida a desfazer"),
                  std::string::npos)
            << msg;
        EXPECT_EQ(msg.rfind("O banco de dados", 0), 0u)
            << "the engine's English text only as the technical detail: " << msg;
    }
    // A user who may write plays the journal back; the interrupted rows never were.
    auto c = Connection::open(t.path());
    // The one row is the user registered at creation.
    EXPECT_EQ(scalar(*c, "SELECT COUNT(*) FROM VELOR_USUARIO"), "1");
}

// The connection of the database stand-in: opening and creating a database file, the
// session's user, clock and role, and the small helpers (statements, dates) the other
// sources of this folder share.
#include "server/Connection.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

#include "server/Internal.h"
#include "server/Posting.h"

namespace server::detail {

// The text comes from the connection's last error, so call this right after the failure, before
// another call on db replaces it. A null db gives "sem conexão" in its place.
void throwEngine(sqlite3* db, const std::string& what) {
    throw DbError(what + ": " + (db ? engineErrorText(db) : "sem conexão"));
}

void execSql(sqlite3* db, const std::string& sql) {
    char* err = nullptr;
    // The engine stops at the first statement that fails; those before it in the same text keep
    // their effect unless a transaction is open. Its own message is freed unread, since
    // engineErrorText builds the text from the connection.
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        sqlite3_free(err);
        throw DbError(engineErrorText(db));
    }
}

// Howard Hinnant's civil-calendar algorithms.
std::int64_t daysFromCivil(int y, int m, int d) {
    // Years are counted from March, which puts the leap day at the end: January and February
    // belong to the year before. 2024-02-29 becomes y = 2023, doy = 365, era 5, yoe 23, doe 8765,
    // and the result is 5 * 146097 + 8765 - 719468 = 19782.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted to round down: -1 gives era -1
    // and yoe 399, which keeps yoe within 0 to 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // (153 * month + 2) / 5 is the number of days before a month counted from March = 0: 0, 31,
    // 61, 92 and so on.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civilFromDays(std::int64_t z, int& y, int& m, int& d) {
    // Moves the origin from 1970-01-01 to 0000-03-01, the start of an era. Day 0 becomes 719468:
    // era 4, doe 135080, yoe 369, doy 306, mp 10, hence 1970-01-01.
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days already passed so that dividing by 365 gives the year. The last term
    // matters on the era's final day only: doe 146096 gives 399, where without it the result would
    // be 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2));
}

// The month must be 1 to 12, as it indexes the table unchecked; parseIsoDay tests the month before
// it calls this.
int daysInMonth(int y, int m) {
    static const int n[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) return 29;
    return n[m - 1];
}

// Reads exactly n digits from pos, with no sign or space allowed. On false, out may hold a partial
// number.
static bool digits(const std::string& s, size_t pos, size_t n, int& out) {
    if (pos + n > s.size()) return false;
    out = 0;
    for (size_t i = pos; i < pos + n; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
        out = out * 10 + (s[i] - '0');
    }
    return true;
}

bool parseIsoDay(const std::string& s, int& y, int& m, int& d) {
    // Only the two full lengths pass, which also keeps the fixed indexes below inside the string.
    // On false, y, m and d may already have been changed.
    if (s.size() != 10 && s.size() != 19) return false;
    if (!digits(s, 0, 4, y) || s[4] != '-' || !digits(s, 5, 2, m) || s[7] != '-' ||
        !digits(s, 8, 2, d))
        return false;
    if (m < 1 || m > 12 || d < 1 || d > daysInMonth(y, m)) return false;
    // The time of day is checked but not returned: "2024-02-29 23:59:59" gives the same y, m and d
    // as the day alone.
    if (s.size() == 19) {
        int hh, mi, ss;
        if (s[10] != ' ' || !digits(s, 11, 2, hh) || s[13] != ':' || !digits(s, 14, 2, mi) ||
            s[16] != ':' || !digits(s, 17, 2, ss) || hh > 23 || mi > 59 || ss > 59)
            return false;
    }
    return true;
}

std::string isoDay(int y, int m, int d) {
    char buf[32];
    // Zero padding makes the order of the texts the order of the dates for years 0 to 9999, so SQL
    // can compare them as strings.
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d 00:00:00", y, m, d);
    return buf;
}

std::string isoDayFromDays(std::int64_t days) {
    int y, m, d;
    civilFromDays(days, y, m, d);
    return isoDay(y, m, d);
}

std::string brDay(int y, int m, int d) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", d, m, y);
    return buf;
}

}  // namespace server::detail

namespace server {

using namespace detail;

namespace {

std::string fileText(sqlite3* db) {
    const char* name = sqlite3_db_filename(db, "main");
    return name && *name ? name : ":memory:";
}

}  // namespace

std::string engineErrorText(sqlite3* db) {
    const std::string engine = sqlite3_errmsg(db);
    const std::string detail = "\nDetalhe técnico: " + engine;
    // The low byte is the primary code. Connections opened here report extended codes, which would
    // match none of these cases unmasked.
    switch (sqlite3_errcode(db) & 0xff) {
        case SQLITE_NOTADB:
            return "O arquivo \"" + fileText(db) + "\" não é um banco de dados deste sistema" +
                   detail;
        case SQLITE_CORRUPT:
            return "O banco de dados \"" + fileText(db) + "\" está danificado." + detail;
        case SQLITE_READONLY:
            if (sqlite3_extended_errcode(db) == SQLITE_READONLY_ROLLBACK)
                return "O banco de dados \"" + fileText(db) +
                       "\" tem uma gravação interrompida a desfazer, e este usuário não tem "
                       "permissão de gravação no arquivo: abra-o uma vez com um usuário que "
                       "possa gravá-lo." +
                       detail;
            return "O banco de dados \"" + fileText(db) +
                   "\" está aberto somente para leitura: este usuário não pode gravar nele." +
                   detail;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return "O banco de dados \"" + fileText(db) +
                   "\" está em uso por outro programa. Tente novamente em alguns instantes." +
                   detail;
        default:
            return engine;
    }
}

// The key is the exact SQL text, so equal texts share one statement: asking for it again while its
// rows are being read resets that reading.
Stmt& Connection::Impl::cached(const std::string& sql) {
    auto it = cache.find(sql);
    if (it == cache.end()) it = cache.emplace(sql, std::make_unique<Stmt>(db, sql, true)).first;
    return it->second->reset();
}

Connection::Impl::~Impl() {
    previousBalance.reset();  // finalize before the connection closes
    cache.clear();
    // The engine usually hands out a connection even when opening fails, so this also releases the
    // one left by an open that threw.
    if (db) sqlite3_close_v2(db);
}

static std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

static bool isMemoryPath(const std::string& path) { return path.empty() || path == ":memory:"; }

// True when a read-only connection cannot read the file in write-ahead-log mode because
// the log's shared index cannot be made, and no log is pending beside the file.
static bool cannotIndexLog(sqlite3* db, const std::string& path) {
    // Opening a file reads nothing from it yet; this first query is what makes the engine touch
    // the file and its log.
    if (sqlite3_exec(db, "SELECT COUNT(*) FROM sqlite_master", nullptr, nullptr, nullptr) ==
        SQLITE_OK)
        return false;
    const int rc = sqlite3_extended_errcode(db);
    if ((rc & 0xff) != SQLITE_READONLY && (rc & 0xff) != SQLITE_CANTOPEN) return false;
    // An interrupted write waits to be undone here, so the file may be half changed and must not
    // be read as it stands.
    if (rc == SQLITE_READONLY_ROLLBACK) return false;
    struct stat st {};
    // A log with content may hold commits not yet in the file, which reading the file alone would
    // miss; a missing or empty one holds none.
    return ::stat((path + "-wal").c_str(), &st) != 0 || st.st_size == 0;
}

// PATH as the path of a file: URI, its reserved characters escaped.
static std::string uriPath(const std::string& path) {
    std::string out;
    for (const char c : path) {
        // In a URI, % starts an escape, ? the parameters and # the fragment. "a#1.db" becomes
        // "a%231.db".
        if (c == '%' || c == '?' || c == '#') {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", static_cast<unsigned char>(c));
            out += buf;
        } else {
            out += c;
        }
    }
    return out;
}

// The URI of a file path: every path is a path, a name such as "file:x.db" included.
static std::string fileUri(const std::string& path) {
    return (path.front() == '/' ? "file://" : "file:") + uriPath(path);
}

// Puts a file this connection may write in write-ahead-log mode (kept in the file): readers
// then work on their snapshot and never hold off a writer. A file made before, still in
// rollback mode, is converted the first time it is opened while no other program has it
// open; until then it keeps working as it is.
static void useWriteAheadLog(sqlite3* db, const std::string& path, int busyTimeoutMs) {
    if (isMemoryPath(path) || sqlite3_db_readonly(db, "main") != 0) return;
    {
        // The inner block finalizes this statement before the mode is changed, so that the
        // connection has no reading of its own open then.
        Stmt mode(db, "PRAGMA journal_mode", false);
        if (mode.step() && mode.text(0) == "wal") return;
    }
    // The conversion needs the file to itself: it does not wait for other programs.
    sqlite3_busy_timeout(db, 0);
    char* err = nullptr;
    const int rc = sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, &err);
    sqlite3_free(err);
    sqlite3_busy_timeout(db, std::max(0, busyTimeoutMs));
    // A file in use or not writable stays in its present mode and the opening goes on; other
    // failures are raised.
    if (rc != SQLITE_OK) {
        const int primary = sqlite3_errcode(db) & 0xff;
        if (primary != SQLITE_BUSY && primary != SQLITE_LOCKED && primary != SQLITE_READONLY)
            throw DbError(engineErrorText(db));
    }
}

std::unique_ptr<Connection> Connection::open(const std::string& path, const OpenOptions& options) {
    if (!isMemoryPath(path)) {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0 && !options.create)
            throw DbError("Banco de dados não encontrado: o arquivo \"" + path + "\" não existe");
    }
    // From here impl owns the connection, so each throw below closes it through Impl's destructor.
    auto impl = std::make_unique<Impl>();
    impl->path = path;
    impl->user = upper(options.user);
    impl->sessionName = options.sessionName;
    // create wins over readOnly. A read-write opening falls back to reading when the system denies
    // writing, which is why the code below asks the engine for the actual state and not the
    // options.
    int flags =
        (options.readOnly && !options.create ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) |
        SQLITE_OPEN_URI | (options.create ? SQLITE_OPEN_CREATE : 0);
    if (sqlite3_open_v2(isMemoryPath(path) ? ":memory:" : fileUri(path).c_str(), &impl->db, flags,
                        nullptr) != SQLITE_OK)
        throw DbError("Não foi possível abrir o banco de dados \"" + path +
                      "\": " + (impl->db ? sqlite3_errmsg(impl->db) : "sem memória"));
    sqlite3_extended_result_codes(impl->db, 1);
    sqlite3_busy_timeout(impl->db, std::max(0, options.busyTimeoutMs));
    if (!isMemoryPath(path) && sqlite3_db_readonly(impl->db, "main") == 1 &&
        cannotIndexLog(impl->db, path)) {
        // A reader who may write neither the file nor its folder cannot make the log's
        // shared index. No log is pending (nobody writes it now): the file is whole and is
        // read as it stands.
        sqlite3_close_v2(impl->db);
        // Cleared so that impl cannot close the same connection twice if something throws before
        // the new one is stored.
        impl->db = nullptr;
        // With immutable=1 the engine takes no locks and looks for no log, so the busy timeout is
        // not set again; extended codes belong to the connection and are.
        const std::string uri = fileUri(path) + "?immutable=1";
        if (sqlite3_open_v2(uri.c_str(), &impl->db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI,
                            nullptr) != SQLITE_OK)
            throw DbError("Não foi possível abrir o banco de dados \"" + path +
                          "\": " + (impl->db ? sqlite3_errmsg(impl->db) : "sem memória"));
        sqlite3_extended_result_codes(impl->db, 1);
    }
    {
        // These settings last only as long as the connection, so each opening repeats them. A
        // negative cache_size counts KiB: 65536 KiB are 64 MiB, beside a mapping of up to 1 GiB.
        execSql(impl->db,
                "PRAGMA foreign_keys=ON; PRAGMA case_sensitive_like=ON; PRAGMA temp_store=MEMORY; "
                "PRAGMA mmap_size=1073741824; PRAGMA cache_size=-65536;");
        if (options.create) {
            createSchema(impl->db);
        } else if (!hasSchema(impl->db)) {
            // hasSchema also gives false when the file could not be read. The last code tells that
            // apart from a readable database without the schema.
            const int rc = sqlite3_errcode(impl->db);
            if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE)
                throw DbError(engineErrorText(impl->db));
            throw DbError("O arquivo \"" + path + "\" não é um banco de dados deste sistema");
        }
        // Comes after the schema check, so that a database of another system is rejected before
        // its journal mode is changed.
        useWriteAheadLog(impl->db, path, options.busyTimeoutMs);
        if (!options.create && sqlite3_db_readonly(impl->db, "main") == 0) upgradeSchema(impl->db);
        if (!options.create) addLedgerIndex(impl->db);
        if (options.create) {
            // Registers the creating user, whom the check below would otherwise refuse in a new
            // database; a user already there is kept.
            Stmt ins(impl->db, "INSERT OR IGNORE INTO VELOR_USUARIO(USUARIO, NOME) VALUES(?, ?)",
                     false);
            ins.bind(1, impl->user).bind(2, impl->user).run();
        }
        Stmt known(impl->db, "SELECT 1 FROM VELOR_USUARIO WHERE USUARIO = ?", false);
        known.bind(1, impl->user);
        if (impl->user.empty() || !known.step())
            throw DbError("ORA-01017: nome de usuário/senha inválido; logon negado (" + impl->user +
                          ")");
    }
    std::unique_ptr<Connection> c(new Connection(std::move(impl)));
    registerRoutines(*c);
    createSessionObjects(c->d->db);
    return c;
}

Connection::Connection(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}
// Defined here because destroying the unique_ptr needs the full Impl, which the public header only
// declares.
Connection::~Connection() = default;

sqlite3* Connection::db() const { return d->db; }
const std::string& Connection::path() const { return d->path; }
const std::string& Connection::user() const { return d->user; }
const std::string& Connection::sessionName() const { return d->sessionName; }
bool Connection::readOnly() const { return sqlite3_db_readonly(d->db, "main") == 1; }
Connection::Impl& Connection::impl() const { return *d; }

std::int64_t Connection::now() const {
    if (d->clock) return d->clock();
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    // Adds the zone's offset, so calendar arithmetic on the result gives local time: at UTC-3,
    // 12:00 UTC reads as 09:00. A clock set by setClock is returned as it is, so it must already
    // count local time.
    return static_cast<std::int64_t>(t) + local.tm_gmtoff;
}

void Connection::setClock(Clock clock) { d->clock = std::move(clock); }

// The variable wins over the file when both are set. Only the file's first line counts, and an
// empty or unreadable one is the same as no setting.
static std::optional<std::string> configuredRolePassword() {
    if (const char* env = std::getenv("VELOR_ROLE_PASSWORD"); env && *env) return std::string(env);
    if (const char* file = std::getenv("VELOR_ROLE_PASSWORD_FILE"); file && *file) {
        std::ifstream in(file, std::ios::binary);
        if (!in) return std::nullopt;
        std::string line;
        std::getline(in, line);
        // getline removes the line feed, but a carriage return stays in binary mode; trailing
        // spaces go too, so a password read from the file cannot end in one.
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' '))
            line.pop_back();
        if (!line.empty()) return line;
    }
    return std::nullopt;
}

void Connection::setRole(const std::string& role, const std::string& password) {
    const std::string name = upper(role);
    if (name != "VELOR_USER")
        throw DbError("ORA-01924: a função '" + name + "' não foi concedida ou não existe");
    const auto expected = configuredRolePassword();
    // With no password configured every attempt is refused, an empty one included. The role's name
    // ignores case; the password does not.
    if (!expected || *expected != password)
        throw DbError("ORA-01979: senha ausente ou inválida para a função 'VELOR_USER'");
    d->roleEnabled = true;
}

void Connection::exec(const std::string& sql) { execSql(d->db, sql); }

// Replaces the mapping and cache set by open, so it has effect only on a connection already
// opened; -512 is 512 KiB.
void Connection::readOnce() { execSql(d->db, "PRAGMA mmap_size=0; PRAGMA cache_size=-512;"); }

}  // namespace server

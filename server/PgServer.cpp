// The suite's database on PostgreSQL: connection helper, schema script, demo data by COPY
// and on-line posting through the server's procedure.
#include "server/PgServer.h"

#include <cctype>
#include <cinttypes>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <optional>

#include "server/Internal.h"
#include "server/Target.h"

namespace server::pg {

// Turns connection strings into PostgreSQL sessions and moves generated demo data and journal
// entries through them. PgConnection wraps one libpq session, and its failures surface as DbError
// carrying the server's main message. Seeding runs seed, then copyDemo, which replaces the schema
// and loads the tables listed in tables() inside one transaction, so a failed load leaves the
// database as it was. Each row is read from SQLite, turned into COPY text according to its
// column's Kind, and sent in chunks. Posting takes a separate path: post packs an entry's items
// into parallel arrays for a single CALL.
extern const char* const kSchemaScript;  // PgScript.cpp, made from server/pg/*.sql
extern const char* const kLedgerScript;  // the same, of pg/30-ledger.sql alone

using namespace detail;

namespace {

// The options come as one array allocated by libpq, so the whole array is released with
// PQconninfoFree. Pointers such as o->val die with it, and code that needs a value longer copies
// it first.
struct ConninfoDeleter {
    void operator()(PQconninfoOption* o) const { PQconninfoFree(o); }
};
using Conninfo = std::unique_ptr<PQconninfoOption, ConninfoDeleter>;

// The parsed options of CONNINFO; nullptr, with libpq's reason in WHY, when it has none.
Conninfo parse(const std::string& conninfo, std::string* why = nullptr) {
    char* err = nullptr;
    Conninfo opts(PQconninfoParse(conninfo.c_str(), &err));
    // The reason must be copied before err is freed below. Both the options and err can be null
    // when libpq runs out of memory, which leaves WHY empty.
    if (!opts && why) *why = err ? err : "";
    if (err) PQfreemem(err);
    return opts;
}

// libpq ends its messages with a newline, which would break the sentences they are put into.
void trimEnd(std::string& text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
}

}  // namespace

// Builds a short name for messages from the string alone, without connecting. Only host, port,
// database and user are picked, so a password in the string does not appear. For example "host=db
// port=5433 dbname=demo user=ana" gives "ana@db:5433/demo", and a string without a host shows
// "localhost".
std::string describe(const std::string& conninfo) {
    const Conninfo opts = parse(conninfo);
    if (!opts) return "(endereço inválido)";
    std::string host, port, db, user;
    for (PQconninfoOption* o = opts.get(); o->keyword; ++o) {
        if (!o->val) continue;
        const std::string key = o->keyword;
        // A host wins over a hostaddr whichever comes first in the array: host always overwrites,
        // while hostaddr only fills an empty value.
        if (key == "host" || (key == "hostaddr" && host.empty())) host = o->val;
        if (key == "port") port = o->val;
        if (key == "dbname") db = o->val;
        if (key == "user") user = o->val;
    }
    std::string out = user.empty() ? std::string() : user + "@";
    out += host.empty() ? "localhost" : host;
    if (!port.empty()) out += ":" + port;
    if (!db.empty()) out += "/" + db;
    return out;
}

// Prefers the primary message field, which comes without the severity prefix and detail lines.
// With no result, or a result without that field, it falls back to the connection's last message,
// so call it before another command on CONN replaces that text.
std::string errorText(const PGresult* r, PGconn* conn) {
    const char* primary = r ? PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    std::string text = primary ? primary : (conn ? PQerrorMessage(conn) : "erro desconhecido");
    trimEnd(text);
    return text;
}

// Parses the string first, only to learn which options it sets itself, then connects with libpq's
// own expansion of the same string. DEFAULTUSER counts only when the string names no user. On
// return the session is open; otherwise a DbError is thrown, its text passed through
// withoutPassword.
PgConnection::PgConnection(const std::string& conninfo, const std::string& defaultUser) {
    std::string why;
    const Conninfo parsed = parse(conninfo, &why);
    if (!parsed) {
        trimEnd(why);
        throw DbError(
            withoutPassword("Endereço de servidor de banco de dados inválido: " + why, conninfo));
    }
    bool hasUser = false;
    std::string timeout;
    for (PQconninfoOption* o = parsed.get(); o->keyword; ++o) {
        if (std::string_view(o->keyword) == "user" && o->val && *o->val) hasUser = true;
        if (std::string_view(o->keyword) == "connect_timeout" && o->val && *o->val)
            timeout = o->val;
    }
    // libpq alone waits forever for a server that accepts and never answers, and so does
    // a wait of 0 (or less): such a wait is bounded all the same.
    auto bounded = [](const std::string& t) { return std::atoi(t.c_str()) > 0; };
    // The wait comes from the string, then PGCONNECT_TIMEOUT, then kDefaultConnectTimeout, taking
    // the first that is above zero. Text that is not a number reads as 0 and is passed over too.
    if (!bounded(timeout)) {
        const char* env = std::getenv("PGCONNECT_TIMEOUT");
        timeout = env && bounded(env) ? env : std::to_string(kDefaultConnectTimeout);
    }
    std::string user = defaultUser;
    // PostgreSQL folds unquoted role names to lower case, but a name given to libpq is taken
    // literally, so "ANA" has to be sent as "ana" to match a role created without quotes.
    for (char& c : user) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));

    // Order matters: libpq lets a later entry override an earlier one, and the connection string
    // is expanded at the place of "dbname". The entries after it therefore win over the same
    // options in the string, which is why "user" is added only when the string has none.
    std::vector<const char*> keys{"dbname", "application_name", "client_encoding"};
    std::vector<const char*> values{conninfo.c_str(), "velor", "UTF8"};
    if (!hasUser && !user.empty()) {
        keys.push_back("user");
        values.push_back(user.c_str());
    }
    keys.push_back("connect_timeout");
    values.push_back(timeout.c_str());
    keys.push_back(nullptr);
    values.push_back(nullptr);
    // The final 1 asks libpq to expand the "dbname" value as a full connection string; with 0 the
    // whole string would be taken as a database name. The arrays hold bare pointers, so user and
    // timeout must stay alive and unchanged until this call returns.
    m_conn = PQconnectdbParams(keys.data(), values.data(), 1);
    if (!m_conn) throw DbError("ORA-04030: sem memória");
    if (PQstatus(m_conn) != CONNECTION_OK) {
        // The message belongs to the connection, so it is copied before PQfinish. The connection
        // is closed here by hand because a constructor that throws never gets its destructor run.
        std::string msg = PQerrorMessage(m_conn);
        trimEnd(msg);
        PQfinish(m_conn);
        m_conn = nullptr;
        msg = withoutPassword(msg, conninfo);
        if (msg.find("timeout expired") != std::string::npos)
            throw DbError("O servidor de banco de dados " + describe(conninfo) +
                          " não respondeu em " + timeout +
                          " segundos (connect_timeout no endereço do servidor).\nDetalhe "
                          "técnico: " +
                          msg);
        throw DbError("Não foi possível conectar ao servidor de banco de dados " +
                      describe(conninfo) + ": " + msg);
    }
}

PgConnection::~PgConnection() { PQfinish(m_conn); }

// Reads the address from the live connection, after defaults and environment have been applied,
// whereas describe sees only what the string says.
std::string PgConnection::where() const {
    const char* host = PQhost(m_conn);
    const char* port = PQport(m_conn);
    const char* db = PQdb(m_conn);
    return std::string(host && *host ? host : "localhost") + ":" + (port && *port ? port : "5432") +
           "/" + (db ? db : "");
}

// Uses the simple protocol, so SQL may hold many statements, as the schema script does. Execution
// stops at the first error, and rows are discarded.
void PgConnection::exec(const std::string& sql) {
    PGresult* r = PQexec(m_conn, sql.c_str());
    const ExecStatusType st = PQresultStatus(r);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
        const std::string msg = errorText(r, m_conn);
        PQclear(r);
        throw DbError(msg);
    }
    PQclear(r);
}

// Takes a single statement with $1, $2 and so on, because the extended protocol refuses several.
// Parameters travel as text with types left to the server, and a null pointer is sent as SQL NULL.
// A NULL cell comes back as the text "NULL", which callers cannot tell from a string with the same
// letters.
std::vector<std::vector<std::string>> PgConnection::query(const std::string& sql,
                                                          const std::vector<const char*>& params) {
    PGresult* r = PQexecParams(m_conn, sql.c_str(), static_cast<int>(params.size()), nullptr,
                               params.data(), nullptr, nullptr, 0);
    const ExecStatusType st = PQresultStatus(r);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
        const std::string msg = errorText(r, m_conn);
        PQclear(r);
        throw DbError(msg);
    }
    std::vector<std::vector<std::string>> rows;
    const int n = PQntuples(r), cols = PQnfields(r);
    rows.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        std::vector<std::string> row;
        for (int j = 0; j < cols; ++j)
            row.emplace_back(PQgetisnull(r, i, j) ? "NULL" : PQgetvalue(r, i, j));
        rows.push_back(std::move(row));
    }
    PQclear(r);
    return rows;
}

// The first cell of the first row, or an empty string when there are no rows. A NULL cell gives
// "NULL", as in query.
std::string PgConnection::scalar(const std::string& sql, const std::vector<const char*>& params) {
    const auto rows = query(sql, params);
    return rows.empty() || rows[0].empty() ? std::string() : rows[0][0];
}

const std::string& schemaScript() {
    static const std::string script(kSchemaScript);
    return script;
}

// Either schema alone counts as present, so a half-removed installation is treated as existing.
// The count arrives as text, hence the comparison with "0".
bool hasSchema(PgConnection& c) {
    return c.scalar("SELECT count(*) FROM pg_namespace WHERE nspname IN ('velor', 'velor_fis')") !=
           "0";
}

// Opens no transaction of its own; copyDemo calls it between BEGIN and COMMIT, so the script is
// undone together with the data if a later step fails.
void createSchema(PgConnection& c) { c.exec(schemaScript()); }

// Runs the ledger script once, when velor_fis.razao_conta does not exist yet and the session may
// write. It is a best effort: errors are not reported, and a failed check counts as nothing to do.
// Call it outside a transaction, since its COMMIT or ROLLBACK would end the caller's.
void addLedgerIndex(PGconn* conn) {
    auto ok = [](PGresult* r) {
        const bool good =
            r && (PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK);
        return good;
    };
    {
        PGresult* r = PQexec(conn,
                             "SELECT to_regclass('velor_fis.razao_conta') IS NULL AND NOT "
                             "velor.sessao_somente_leitura()");
        // to_regclass gives NULL for a relation that does not exist instead of raising an error,
        // and a boolean arrives as the text "t" or "f".
        const bool missing = ok(r) && PQntuples(r) == 1 && PQgetvalue(r, 0, 0)[0] == 't';
        PQclear(r);
        if (!missing) return;
    }
    PQclear(PQexec(conn, "BEGIN"));
    PGresult* r = PQexec(conn, kLedgerScript);
    const bool done = ok(r);
    PQclear(r);
    // Ending the transaction either way matters: after a failed script the session would otherwise
    // stay in an aborted transaction and refuse later commands.
    PQclear(PQexec(conn, done ? "COMMIT" : "ROLLBACK"));
}

namespace {

// How a column of the embedded database becomes COPY text.
enum class Kind {
    Number,  // integer or number
    Text,
    Money,  // a double holding an amount of cents
    Date,   // ISO text
    Blob,   // bytes, as bytea hex
    Day,    // days since 01/01/1970, as a date
    Cents,  // integer cents, as an amount
};

// Column names go to the server unquoted, so "CODIGO_EMPRESA" reaches codigo_empresa by case
// folding. A target is needed only when the names differ beyond case, as with SALDO_CENTAVOS and
// saldo.
struct Column {
    const char* name;  // in the embedded database
    Kind kind;
    const char* target = nullptr;  // on the server, when the name differs
};

struct TableCopy {
    const char* from;  // table of the embedded database
    const char* to;    // schema.table on the server
    std::vector<Column> columns;
    // Written in lower case in the table below because pg_get_serial_sequence takes the column
    // name literally, without folding it.
    const char* identity;  // identity column on the server, or nullptr
};

// The list drives the whole copy: copyTables walks it in order, and each entry's columns set both
// the SELECT and the COPY list. The first column is also the sort key of the read. A new column
// must be given the Kind that matches how the embedded database stores it.
const std::vector<TableCopy>& tables() {
    using K = Kind;
    static const std::vector<TableCopy> t = {
        {"VELOR_USUARIO", "velor.usuario", {{"USUARIO", K::Text}, {"NOME", K::Text}}, nullptr},
        {"VELOR_USUARIO_EMPRESA",
         "velor.usuario_empresa",
         {{"USUARIO", K::Text}, {"CODIGO_EMPRESA", K::Number}},
         nullptr},
        {"VELOR_MENSAGEM_ERRO",
         "velor.mensagem_erro",
         {{"ID_MENSAGEM", K::Number},
          {"CODIGO_ERRO", K::Text},
          {"PALAVRA_CHAVE", K::Text},
          {"MENSAGEM", K::Text}},
         "id_mensagem"},
        {"VELOR_FIS_EMPRESA",
         "velor_fis.empresa",
         {{"CODIGO_EMPRESA", K::Number},
          {"RAZAO_SOCIAL", K::Text},
          {"CGC", K::Text},
          {"INSCRICAO_ESTADUAL", K::Text},
          {"LOGOTIPO", K::Blob}},
         nullptr},
        {"VELOR_FIS_FILIAL",
         "velor_fis.filial",
         {{"ID_FILIAL", K::Number},
          {"CODIGO_EMPRESA", K::Number},
          {"CODIGO_EMPRESA_FILIAL", K::Number},
          {"CODIGO_FILIAL", K::Number},
          {"ATIVO", K::Number},
          {"PADRAO", K::Number},
          {"COLIGADA", K::Number}},
         "id_filial"},
        {"VELOR_FIS_CONFIGURACAO_EXERCICIO",
         "velor_fis.configuracao_exercicio",
         {{"CODIGO_EMPRESA", K::Number},
          {"DATA_INICIO", K::Date},
          {"DATA_FINAL", K::Date},
          {"NUMERO_LIVRO", K::Number},
          {"ULTIMA_PAGINA", K::Number},
          {"CONTADOR_NOME", K::Text},
          {"CONTADOR_CRC", K::Text},
          {"DIRETOR_NOME", K::Text},
          {"DIRETOR_CPF", K::Text}},
         nullptr},
        {"VELOR_FIS_CONTA_CONTABIL",
         "velor_fis.conta_contabil",
         {{"CODIGO_CONTA_CONTABIL", K::Number},
          {"CODIGO_EMPRESA", K::Number},
          {"CLASSIFICACAO", K::Text},
          {"CONTA", K::Number},
          {"DESCRICAO", K::Text},
          {"ATIVA", K::Number}},
         "codigo_conta_contabil"},
        {"VELOR_FIS_NATUREZA_CONTA",
         "velor_fis.natureza_conta",
         {{"CODIGO_EMPRESA", K::Number}, {"PREFIXO", K::Text}, {"NATUREZA", K::Text}},
         nullptr},
        {"VELOR_FIS_LANCAMENTO_CONTABIL",
         "velor_fis.lancamento_contabil",
         {{"ID_LANCAMENTO_CONTABIL", K::Number},
          {"CODIGO_EMPRESA", K::Number},
          {"DATA", K::Date},
          {"ORIGEM", K::Number},
          {"HISTORICO", K::Text}},
         "id_lancamento_contabil"},
        {"VELOR_FIS_ITEM_LANCAMENTO_CONTABIL",
         "velor_fis.item_lancamento_contabil",
         {{"ID_ITEM_LANCAMENTO_CONTABIL", K::Number},
          {"ID_LANCAMENTO_CONTABIL", K::Number},
          {"CODIGO_CONTA_CONTABIL", K::Number},
          {"ID_FILIAL", K::Number},
          {"TIPO", K::Text},
          {"VALOR", K::Money}},
         "id_item_lancamento_contabil"},
        {"VELOR_FIS_SALDO_CONTA",
         "velor_fis.saldo_conta",
         {{"CODIGO_CONTA_CONTABIL", K::Number},
          {"ID_FILIAL", K::Number},
          {"DATA", K::Date},
          {"TOTAL_DEBITO", K::Money},
          {"TOTAL_CREDITO", K::Money}},
         nullptr},
        {"VELOR_FIS_SALDO_ACUMULADO",
         "velor_fis.saldo_acumulado",
         {{"CODIGO_CONTA_CONTABIL", K::Number},
          {"FILIAL", K::Number},
          {"DIA", K::Day},
          {"SALDO_CENTAVOS", K::Cents, "saldo"}},
         nullptr},
        {"VELOR_FIS_FECHAMENTO_CONTABIL",
         "velor_fis.fechamento_contabil",
         {{"CODIGO_EMPRESA", K::Number}, {"DATA_FECHAMENTO", K::Date}},
         nullptr},
        {"VELOR_FIS_LIBERACAO_FECHAMENTO",
         "velor_fis.liberacao_fechamento",
         {{"ID_LIBERACAO", K::Number},
          {"CODIGO_EMPRESA", K::Number},
          {"DATA", K::Date},
          {"DATA_REPROCESSAMENTO", K::Date}},
         "id_liberacao"},
    };
    return t;
}

// Formats without floating point: 1234 gives "12.34", -5 gives "-0.05" and 0 gives "0.00".
std::string centsText(std::int64_t cents) {
    char buf[48];
    // The magnitude is computed in unsigned arithmetic because negating the smallest int64 would
    // overflow as a signed value.
    const std::uint64_t a =
        cents < 0 ? 0 - static_cast<std::uint64_t>(cents) : static_cast<std::uint64_t>(cents);
    std::snprintf(buf, sizeof buf, "%s%" PRIu64 ".%02u", cents < 0 ? "-" : "", a / 100,
                  static_cast<unsigned>(a % 100));
    return buf;
}

// Appends TEXT escaped for COPY's text format.
void appendEscaped(std::string& out, const char* p, size_t n) {
    // Tab and newline separate fields and rows in COPY text, so raw ones would split a value.
    // Doubling the backslash also keeps a text that reads \N from being taken as NULL. Working
    // byte by byte is fine for UTF-8, whose multi-byte characters contain none of these codes.
    for (size_t i = 0; i < n; ++i) {
        const char ch = p[i];
        switch (ch) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += ch;
        }
    }
}

void appendValue(std::string& out, sqlite3_stmt* st, int col, Kind kind) {
    // The type is asked before any value is fetched, because SQLite may convert the stored value
    // when it is read as another type. NULL is handled here for all kinds and written as an
    // unescaped \N.
    const int type = sqlite3_column_type(st, col);
    if (type == SQLITE_NULL) {
        out += "\\N";
        return;
    }
    switch (kind) {
        case Kind::Number:
            if (type == SQLITE_INTEGER) {
                out += std::to_string(sqlite3_column_int64(st, col));
            } else if (type == SQLITE_FLOAT) {
                const double v = sqlite3_column_double(st, col);
                char buf[64];
                // A whole number stored as a double is printed without exponent or fraction, so
                // 3.0 gives "3" and fits an integer column. The 9e15 limit stays below 2^53, where
                // doubles still hold each integer exactly. Other values get 17 significant digits,
                // enough to restore the same double.
                if (v == std::floor(v) && std::fabs(v) < 9e15)
                    std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v));
                else
                    std::snprintf(buf, sizeof buf, "%.17g", v);
                out += buf;
            } else {
                const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
                appendEscaped(out, p, static_cast<size_t>(sqlite3_column_bytes(st, col)));
            }
            break;
        case Kind::Text:
        case Kind::Date: {
            // The text is fetched before its length, so that sqlite3_column_bytes counts the UTF-8
            // form just returned.
            const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
            appendEscaped(out, p, static_cast<size_t>(sqlite3_column_bytes(st, col)));
            break;
        }
        case Kind::Money:
            // Rounding is needed because a product can fall just short: 0.29 * 100.0 is
            // 28.999999999999996, which truncation would turn into 28 cents. llround gives 29,
            // written as "0.29".
            out += centsText(std::llround(sqlite3_column_double(st, col) * 100.0));
            break;
        case Kind::Cents:
            out += centsText(sqlite3_column_int64(st, col));
            break;
        case Kind::Day:
            // Keeps the first ten characters, the length of YYYY-MM-DD.
            out += isoDayFromDays(sqlite3_column_int64(st, col)).substr(0, 10);
            break;
        case Kind::Blob: {
            static const char hex[] = "0123456789abcdef";
            const auto* p = static_cast<const unsigned char*>(sqlite3_column_blob(st, col));
            const int n = sqlite3_column_bytes(st, col);
            // Writes two backslashes and an x, which COPY unescapes to the \x that opens bytea
            // hex. Bytes 1f a0 become \\x1fa0, and an empty blob becomes \\x, an empty value and
            // not NULL.
            out += "\\\\x";
            for (int i = 0; i < n; ++i) {
                out += hex[p[i] >> 4];
                out += hex[p[i] & 15];
            }
            break;
        }
    }
}

void putCopyData(PgConnection& to, const std::string& chunk) {
    if (PQputCopyData(to.get(), chunk.data(), static_cast<int>(chunk.size())) != 1)
        throw DbError("COPY: " + std::string(PQerrorMessage(to.get())));
}

// Streams one table. The caller holds the transaction, so rows already sent vanish if this throws
// and the caller rolls back.
void copyTable(Connection& from, PgConnection& to, const TableCopy& t) {
    std::string select, target;
    for (const Column& c : t.columns) {
        // Both lists are built in the same pass, which keeps the position of each source value
        // aligned with its target column.
        select += (select.empty() ? "" : ", ") + std::string(c.name);
        target += (target.empty() ? "" : ", ") + std::string(c.target ? c.target : c.name);
    }
    Stmt st(from.db(), "SELECT " + select + " FROM " + t.from + " ORDER BY 1", false);
    PGresult* r =
        PQexec(to.get(), ("COPY " + std::string(t.to) + "(" + target + ") FROM STDIN").c_str());
    // Once the server answers COPY_IN, the connection takes only copy data until the copy is
    // ended, so each path below must end it before another command is run.
    if (PQresultStatus(r) != PGRES_COPY_IN) {
        const std::string msg = errorText(r, to.get());
        PQclear(r);
        throw DbError(msg);
    }
    PQclear(r);
    std::string chunk;
    chunk.reserve(1 << 20);
    try {
        while (st.step()) {
            for (size_t i = 0; i < t.columns.size(); ++i) {
                if (i) chunk += '\t';
                appendValue(chunk, st.get(), static_cast<int>(i), t.columns[i].kind);
            }
            chunk += '\n';
            // Rows are gathered to about 1 MiB before sending, which avoids a call per row and
            // keeps memory bounded. The check follows a complete row, so a chunk may exceed the
            // mark by one row.
            if (chunk.size() >= (1 << 20)) {
                putCopyData(to, chunk);
                chunk.clear();
            }
        }
        if (!chunk.empty()) putCopyData(to, chunk);
    } catch (const std::exception& e) {
        // Ending the copy with a message makes the server abort it. The results are then drained
        // until null, without which the connection would still be busy and the caller's ROLLBACK
        // could not run.
        PQputCopyEnd(to.get(), e.what());
        while (PGresult* rest = PQgetResult(to.get())) PQclear(rest);
        throw;
    }
    if (PQputCopyEnd(to.get(), nullptr) != 1)
        throw DbError("COPY: " + std::string(PQerrorMessage(to.get())));
    std::string failure;
    // Bad values and broken constraints may show up only here, after the data was accepted for
    // sending. Reading goes on to the final null even after a failure, and the first error is the
    // one reported.
    while (PGresult* rest = PQgetResult(to.get())) {
        if (PQresultStatus(rest) != PGRES_COMMAND_OK && failure.empty())
            failure = errorText(rest, to.get());
        PQclear(rest);
    }
    if (!failure.empty()) throw DbError(failure);
    // COPY writes explicit ids without advancing the identity's sequence, so later inserts would
    // collide. The sequence is set to the next free id: with a highest id of 250, the next one is
    // 251; for an empty table it is 1. The false means that the value has not been used yet.
    if (t.identity)
        to.exec("SELECT setval(pg_get_serial_sequence('" + std::string(t.to) + "', '" + t.identity +
                "'), coalesce(max(" + t.identity + "), 0) + 1, false) FROM " + t.to);
}

// The role password of the deployment: VELOR_ROLE_PASSWORD, or the first line of the file
// named by VELOR_ROLE_PASSWORD_FILE.
std::optional<std::string> configuredRolePassword() {
    // The variable wins over the file and is used as it stands, while the file's line loses
    // trailing spaces and carriage returns. Empty values count as not set, and an unreadable file
    // or empty first line gives nullopt.
    if (const char* env = std::getenv("VELOR_ROLE_PASSWORD"); env && *env) return std::string(env);
    if (const char* file = std::getenv("VELOR_ROLE_PASSWORD_FILE"); file && *file) {
        std::ifstream in(file, std::ios::binary);
        std::string line;
        if (in && std::getline(in, line)) {
            while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
            if (!line.empty()) return line;
        }
    }
    return std::nullopt;
}

// SQL must return one number; an empty or non-numeric cell makes stoll throw.
std::int64_t countOf(PgConnection& c, const std::string& sql) { return std::stoll(c.scalar(sql)); }

}  // namespace

void copyTables(Connection& from, PgConnection& to) {
    for (const TableCopy& t : tables()) copyTable(from, to, t);
}

namespace {

// The other sessions connected to the database of PG, as "pid 123 (ana@10.0.0.5, velor,
// idle in transaction)", in the order they connected.
std::vector<std::string> otherSessions(PgConnection& pg) {
    std::vector<std::string> out;
    // Background processes and this session itself are left out. client_addr is NULL for a
    // Unix-socket connection, shown as "local".
    for (const auto& r :
         pg.query("SELECT pid::text, usename, coalesce(host(client_addr), 'local'), "
                  "coalesce(nullif(application_name, ''), '-'), coalesce(state, '-') FROM "
                  "pg_stat_activity WHERE datname = current_database() AND pid <> pg_backend_pid() "
                  "AND backend_type = 'client backend' ORDER BY backend_start"))
        out.push_back("pid " + r[0] + " (" + r[1] + "@" + r[2] + ", " + r[3] + ", " + r[4] + ")");
    return out;
}

// Makes sure nobody else uses the books about to be replaced: other sessions are named and
// refused, or ended when END says so. The drop then waits at most a few seconds for a lock.
void takeOverBooks(PgConnection& pg, bool end) {
    const std::vector<std::string> sessions = otherSessions(pg);
    if (!sessions.empty()) {
        std::string list;
        for (const std::string& s : sessions) list += (list.empty() ? "" : "; ") + s;
        if (!end)
            throw DbError("O banco de dados \"" + pg.where() + "\" está em uso por " +
                          std::to_string(sessions.size()) +
                          " sessão(ões) e seu esquema não foi substituído: " + list +
                          ". Feche-as, ou use --encerrar-sessoes para encerrá-las.");
        // The sessions are selected afresh, so one that joined after the list was made is ended
        // too. The call only signals them and does not wait for them to go.
        pg.query(
            "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = "
            "current_database() AND pid <> pg_backend_pid() AND backend_type = 'client backend'");
    }
    // Covers sessions still closing or newly arrived: a lock wait over five seconds fails instead
    // of hanging. The setting lasts for the whole connection, and copyDemo's message quotes the
    // same figure.
    pg.exec("SET lock_timeout = '5s'");
}

}  // namespace

// Checks the target, generates the data, then hands over to copyDemo, which opens its own
// connection and repeats the checks because the database may have changed during generation.
SeedCounts seed(const std::string& conninfo, const SeedOptions& options, bool replace,
                bool endSessions) {
    {
        PgConnection pg(conninfo);  // a wrong server or a taken database fails before generating
        const bool existing = hasSchema(pg);
        if (existing && !replace)
            throw DbError("O banco de dados \"" + pg.where() +
                          "\" já tem o esquema do sistema (use --force para substituí-lo)");
        // Called only for its refusal, which names the sessions. When ENDSESSIONS is set nobody is
        // disconnected yet; that waits until the data is ready in copyDemo.
        if (existing && !endSessions && !otherSessions(pg).empty()) takeOverBooks(pg, false);
    }
    // The same generator as the embedded demo, into memory, then copied.
    OpenOptions o;
    o.create = true;
    auto generated = Connection::open(":memory:", o);
    server::seed(*generated, options);
    return copyDemo(*generated, conninfo, replace, endSessions);
}

// ENDSESSIONS has an effect only on a server target; the file path does not receive it.
SeedCounts seedTarget(const std::string& target, const SeedOptions& options, bool replace,
                      bool endSessions) {
    return isServerTarget(target) ? seed(target, options, replace, endSessions)
                                  : seedFile(target, options, replace);
}

std::string describeTarget(const std::string& target) {
    return isServerTarget(target) ? describe(target) : target;
}

// Loads DEMO into the server and returns the row counts read back from there. The drop, the new
// schema, the data and the role password share one transaction, so other sessions see the old
// books or the complete new ones.
SeedCounts copyDemo(Connection& demo, const std::string& conninfo, bool replace, bool endSessions) {
    PgConnection pg(conninfo);
    const bool existing = hasSchema(pg);
    if (existing && !replace)
        throw DbError("O banco de dados \"" + pg.where() +
                      "\" já tem o esquema do sistema (use --force para substituí-lo)");
    // Done before BEGIN, so the lock timeout is already in force for the drop and is not undone by
    // a rollback.
    if (existing) takeOverBooks(pg, endSessions);
    pg.exec("SET client_min_messages = warning");
    pg.exec("BEGIN");
    try {
        if (replace) {
            try {
                pg.exec("DROP SCHEMA IF EXISTS velor, velor_fis CASCADE");
            } catch (const DbError& e) {
                // Only a lock timeout gets the friendlier text; other errors go on unchanged to
                // the outer handler. Both kinds end in the ROLLBACK there.
                if (std::string(e.what()).find("lock timeout") == std::string::npos) throw;
                throw DbError("O esquema do banco de dados \"" + pg.where() +
                              "\" está bloqueado por outra sessão, que entrou durante a "
                              "substituição: a espera passou de 5 segundos (lock_timeout). "
                              "Tente de novo.\nDetalhe técnico: " +
                              e.what());
            }
        }
        createSchema(pg);
        copyTables(demo, pg);
        // The login that seeds may use the demo as its user VELOR does.
        pg.exec(
            "INSERT INTO velor.usuario(usuario, nome) SELECT upper(session_user), "
            "upper(session_user) ON CONFLICT DO NOTHING");
        // Must follow copyTables, because it copies the company rights just loaded for VELOR. A
        // login "ana" becomes user "ANA" with the same companies, and rows that already exist are
        // left alone.
        pg.exec(
            "INSERT INTO velor.usuario_empresa(usuario, codigo_empresa) SELECT "
            "upper(session_user), codigo_empresa FROM velor.usuario_empresa WHERE usuario = "
            "'VELOR' ON CONFLICT DO NOTHING");
        // The password travels as a parameter, so quotes in it need no escaping. With none
        // configured the step is skipped, and an error here rolls back the whole load.
        if (const auto password = configuredRolePassword())
            pg.query("SELECT velor.define_senha_funcao('VELOR_USER', $1)", {password->c_str()});
        pg.exec("COMMIT");
    } catch (...) {
        // Sent through PQexec directly, because exec could throw and hide the error being passed
        // on.
        PQexec(pg.get(), "ROLLBACK");
        throw;
    }
    // The bulk load leaves the planner without fresh statistics. This runs after COMMIT, so a
    // failure here does not undo the load.
    pg.exec("ANALYZE");

    // The file's table names VELOR_FIS_X are the server's velor_fis.x.
    return readSeedCounts([&pg](std::string sql) {
        for (size_t at = sql.find("VELOR_FIS_"); at != std::string::npos;
             at = sql.find("VELOR_FIS_", at))
            sql[at + 9] = '.';
        return countOf(pg, sql);
    });
}

namespace {

// A PostgreSQL array literal of the values (each element quoted, NULL unquoted).
std::string arrayLiteral(const std::vector<std::optional<std::string>>& values) {
    // For example the values 1, none and 3 give {"1",NULL,"3"}. Quoting each element keeps commas,
    // braces and the word NULL inside a value from being read as array syntax.
    std::string out = "{";
    for (size_t i = 0; i < values.size(); ++i) {
        if (i) out += ',';
        if (!values[i]) {
            out += "NULL";
            continue;
        }
        out += '"';
        for (char ch : *values[i]) {
            if (ch == '"' || ch == '\\') out += '\\';
            out += ch;
        }
        out += '"';
    }
    return out + "}";
}

}  // namespace

// Posts one entry and returns the id the procedure hands back. No transaction is opened here, so
// inside a caller's transaction the posting follows that one's outcome.
std::int64_t post(PgConnection& c, const JournalEntry& e) {
    // Four parallel arrays: position i in each describes the same item, so every item must add
    // exactly one element to all of them. A missing branch therefore goes in as NULL instead of
    // being skipped.
    std::vector<std::optional<std::string>> accounts, branches, sides, amounts;
    for (const PostingItem& it : e.items) {
        accounts.emplace_back(std::to_string(it.account));
        branches.emplace_back(it.branchId ? std::optional(std::to_string(*it.branchId))
                                          : std::nullopt);
        sides.emplace_back(std::string(1, it.side));
        amounts.emplace_back(centsText(it.cents));
    }
    const std::string company = std::to_string(e.company);
    const std::string origin = e.origin ? std::to_string(*e.origin) : std::string();
    const std::string a = arrayLiteral(accounts), b = arrayLiteral(branches),
                      s = arrayLiteral(sides), v = arrayLiteral(amounts);
    // The closing NULL holds the place of the procedure's output argument, which CALL returns as a
    // row that scalar reads. An absent origin is sent as SQL NULL through a null pointer. The
    // strings behind the c_str pointers are named locals or members of E, so they outlive the
    // call.
    const std::string id = c.scalar(
        "CALL velor_fis.pkg_contabilizacao_contabiliza($1::bigint, $2, $3::bigint, $4, "
        "$5::bigint[], $6::bigint[], $7::text[], $8::numeric[], NULL)",
        {company.c_str(), e.date.c_str(), e.origin ? origin.c_str() : nullptr, e.history.c_str(),
         a.c_str(), b.c_str(), s.c_str(), v.c_str()});
    return std::stoll(id);
}

}  // namespace server::pg

// `balancete balances --db FILE|CONNINFO [--empresa N] [--mes M --ano Y] [--usuario U]`:
// the account balances of a company for one month (by default the latest month with
// movement): previous balance, debits, credits and current balance of every account with
// any of them, each account carrying its whole sub-tree, from the day totals and the
// running balances of the database, a SQLite file or a PostgreSQL server.
#include <sqlite3.h>

#include <QTextStream>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "cli/Command.h"
#include "server/Connection.h"
#include "server/PgServer.h"
#include "server/Seed.h"
#include "server/Statement.h"

namespace {

cli::OptionSpecs balancesOptions() {
    return {{"db", "ARQUIVO|CONEXÃO", "banco de dados: arquivo ou servidor PostgreSQL"},
            {"empresa", "N", "código da empresa (padrão: a empresa de demonstração)"},
            {"mes", "M", "mês, com --ano"},
            {"ano", "A", "ano, com --mes"},
            {"usuario", "U", "usuário da conexão (só arquivo; no servidor, o login)"}};
}

// "1.234,50" for cents, without sign.
std::string amount(std::int64_t cents) {
    const std::uint64_t a = cents < 0 ? static_cast<std::uint64_t>(-(cents + 1)) + 1
                                      : static_cast<std::uint64_t>(cents);
    std::string whole = std::to_string(a / 100);
    for (int i = static_cast<int>(whole.size()) - 3; i > 0; i -= 3)
        whole.insert(static_cast<size_t>(i), ".");
    char frac[4];
    std::snprintf(frac, sizeof frac, ",%02u", static_cast<unsigned>(a % 100));
    return whole + frac;
}

// Amount with its side letter: D for debit (positive), C for credit, none for zero.
std::string sided(std::int64_t cents) {
    return amount(cents) + (cents > 0 ? " D" : cents < 0 ? " C" : "  ");
}

// The database: a SQLite file or a PostgreSQL server. Statements are written once with
// the file's names (VELOR_FIS_X) and parameters $1, $2... (?1, ?2... on the file); on the
// server the names become schema-qualified (velor_fis.x) and the texts of engine() apply.
struct Books {
    std::unique_ptr<server::Connection> file;
    std::unique_ptr<server::pg::PgConnection> server;
    std::string user;

    bool onServer() const { return server != nullptr; }
    // TEXT_SQLITE on the file, TEXT_PG on the server.
    std::string engine(const char* sqlite, const char* pg) const {
        return onServer() ? pg : sqlite;
    }
    std::string sql(std::string text) const {
        if (!onServer()) {
            for (size_t at = text.find('$'); at != std::string::npos; at = text.find('$', at))
                text[at] = '?';
            return text;
        }
        static const std::pair<const char*, const char*> names[] = {
            {"VELOR_FIS_PKG_CONTA_CONTABIL_", "velor_fis.pkg_conta_contabil_"},
            {"VELOR_EMPRESAS_PERMITIDAS", "pg_temp.empresas_permitidas"},
            {"VELOR_FIS_", "velor_fis."},
        };
        for (const auto& [from, to] : names)
            for (size_t at = text.find(from); at != std::string::npos;
                 at = text.find(from, at + std::strlen(to)))
                text.replace(at, std::strlen(from), to);
        return text;
    }
};

// One statement with its parameters, read with next(): rows stepped on the file, fetched
// whole on the server (a month's accounts).
class Query {
  public:
    Query(Books& books, const std::string& sql) : m_books(books), m_sql(books.sql(sql)) {
        if (!books.onServer()) m_lite.emplace(books.file->db(), m_sql);
    }
    Query& bind(int i, std::int64_t v) { return bindText(i, std::to_string(v), &v); }
    Query& bind(int i, const std::string& v) { return bindText(i, v, nullptr); }
    bool next() {
        if (m_lite) return m_lite->step();
        if (!m_fetched) {
            std::vector<const char*> params;
            for (const auto& p : m_params) params.push_back(p.c_str());
            m_rows = m_books.server->query(m_sql, params);
            m_fetched = true;
            m_row = -1;
        }
        return ++m_row < static_cast<int>(m_rows.size());
    }
    bool isNull(int c) const {
        return m_lite ? m_lite->isNull(c) : m_rows[static_cast<size_t>(m_row)][c] == "NULL";
    }
    std::string text(int c) const {
        return m_lite ? m_lite->text(c) : m_rows[static_cast<size_t>(m_row)][c];
    }
    std::int64_t integer(int c) const {
        return m_lite ? m_lite->int64(c) : std::stoll(m_rows[static_cast<size_t>(m_row)][c]);
    }

  private:
    Query& bindText(int i, const std::string& text, const std::int64_t* number) {
        if (m_lite) {
            if (number)
                m_lite->bind(i, *number);
            else
                m_lite->bind(i, text);
        } else {
            if (static_cast<int>(m_params.size()) < i) m_params.resize(static_cast<size_t>(i));
            m_params[static_cast<size_t>(i - 1)] = text;
        }
        return *this;
    }
    Books& m_books;
    std::string m_sql;
    std::optional<server::Statement> m_lite;
    std::vector<std::string> m_params;
    std::vector<std::vector<std::string>> m_rows;
    bool m_fetched = false;
    int m_row = -1;
};

int fail(const QString& text, int code = 1) {
    QTextStream(stderr) << "balancete balances: " << text << "\n";
    return code;
}

int runBalances(const QStringList& args) {
    const cli::Options opts(args, balancesOptions());
    if (!opts.error().isEmpty()) return fail(opts.error(), 2);
    if (!opts.positional().isEmpty())
        return fail(QStringLiteral("argumento inesperado: %1").arg(opts.positional()[0]), 2);
    const QString file = opts.value(QStringLiteral("db"));
    if (file.isEmpty())
        return fail(QStringLiteral("informe o banco de dados com --db ARQUIVO ou --db CONEXÃO"), 2);
    const bool onServer = server::pg::isConnectionString(file.toStdString());
    if (onServer && opts.has(QStringLiteral("usuario")))
        return fail(QStringLiteral("--usuario vale só para um arquivo: no servidor, o usuário é o "
                                   "login da conexão"),
                    2);

    bool ok = true;
    const std::int64_t company =
        opts.value(QStringLiteral("empresa"), QString::number(server::kDemoCompany))
            .toLongLong(&ok);
    if (!ok || company <= 0)
        return fail(
            QStringLiteral("--empresa deve ser um código de empresa (número inteiro positivo)"), 2);
    std::optional<int> month, year;
    if (opts.has(QStringLiteral("mes")) != opts.has(QStringLiteral("ano")))
        return fail(QStringLiteral("--mes e --ano devem ser informados juntos"), 2);
    if (opts.has(QStringLiteral("mes"))) {
        bool okM = true, okY = true;
        month = opts.value(QStringLiteral("mes")).toInt(&okM);
        year = opts.value(QStringLiteral("ano")).toInt(&okY);
        if (!okM || *month < 1 || *month > 12)
            return fail(QStringLiteral("mês inválido: %1 (use 1 a 12)")
                            .arg(opts.value(QStringLiteral("mes"))),
                        2);
        if (!okY || *year < 1900 || *year > 9999)
            return fail(QStringLiteral("ano inválido: %1").arg(opts.value(QStringLiteral("ano"))),
                        2);
    }

    server::OpenOptions o;
    if (opts.has(QStringLiteral("usuario")))
        o.user = opts.value(QStringLiteral("usuario")).toStdString();
    Books db;
    try {
        if (onServer) {
            db.server = std::make_unique<server::pg::PgConnection>(file.toStdString());
            if (!server::pg::hasSchema(*db.server))
                return fail(QStringLiteral("O banco de dados %1 não é um banco de dados deste "
                                           "sistema")
                                .arg(QString::fromStdString(db.server->where())));
            db.server->exec("SELECT velor.abre_sessao()");
            db.user = db.server->scalar("SELECT upper(session_user)");
        } else {
            db.file = server::Connection::open(file.toStdString(), o);
            db.user = db.file->user();
        }
    } catch (const server::DbError& e) {
        return fail(QString::fromUtf8(e.what()));
    }

    // The company, the head office whose chart is used and the branches whose movement counts.
    std::string name;
    try {
        Query q(db,
                "SELECT E.RAZAO_SOCIAL, (SELECT COUNT(*) FROM VELOR_EMPRESAS_PERMITIDAS P WHERE "
                "P.CODIGO_EMPRESA = "
                "E.CODIGO_EMPRESA) FROM VELOR_FIS_EMPRESA E WHERE E.CODIGO_EMPRESA = $1");
        q.bind(1, company);
        if (!q.next()) return fail(QStringLiteral("empresa %1 não cadastrada").arg(company));
        if (q.integer(1) == 0)
            return fail(QStringLiteral("o usuário %1 não tem acesso à empresa %2")
                            .arg(QString::fromStdString(db.user))
                            .arg(company));
        name = q.text(0);
    } catch (const server::DbError& e) {
        return fail(QString::fromUtf8(e.what()));
    }
    std::int64_t head = company;
    std::vector<std::int64_t> branchArgs;  // branch id + 1; 1 = head office
    {
        Query q(db,
                "SELECT CODIGO_EMPRESA, ID_FILIAL FROM VELOR_FIS_FILIAL WHERE "
                "CODIGO_EMPRESA_FILIAL = $1 ORDER BY ID_FILIAL");
        q.bind(1, company);
        if (q.next()) {  // a branch: its own movement in its head office's chart
            head = q.integer(0);
            branchArgs.push_back(q.integer(1) + 1);
        } else {
            branchArgs.push_back(1);
            Query b(db,
                    "SELECT ID_FILIAL FROM VELOR_FIS_FILIAL WHERE CODIGO_EMPRESA = $1 ORDER BY "
                    "ID_FILIAL");
            b.bind(1, head);
            while (b.next()) branchArgs.push_back(b.integer(0) + 1);
        }
    }
    std::string branchList;
    for (std::int64_t a : branchArgs)
        branchList += (branchList.empty() ? "" : ",") + std::to_string(a - 1);

    if (!month) {
        Query q(db,
                "SELECT MAX(S.DATA) FROM VELOR_FIS_SALDO_CONTA S JOIN VELOR_FIS_CONTA_CONTABIL C "
                "ON C.CODIGO_CONTA_CONTABIL = S.CODIGO_CONTA_CONTABIL WHERE C.CODIGO_EMPRESA = $1 "
                "AND COALESCE(S.ID_FILIAL, 0) IN (" +
                    branchList + ")");
        q.bind(1, head);
        if (!q.next() || q.isNull(0))
            return fail(QStringLiteral("a empresa %1 não tem movimento").arg(company));
        const std::string last = q.text(0);
        year = std::stoi(last.substr(0, 4));
        month = std::stoi(last.substr(5, 2));
    }
    char first[32], next[32];
    std::snprintf(first, sizeof first, "%04d-%02d-01 00:00:00", *year, *month);
    std::snprintf(next, sizeof next, "%04d-%02d-01 00:00:00", *month == 12 ? *year + 1 : *year,
                  *month == 12 ? 1 : *month + 1);

    // Per account of the chart: its own previous balance over the branches, and its
    // month's debits and credits, in cents; then each account sums its sub-tree.
    // Classifications compare byte by byte on both engines, whatever the server's collation.
    const std::string integer = db.engine("INTEGER", "BIGINT"),
                      bytewise = db.engine("", " COLLATE \"C\"");
    std::string argRows;
    for (std::int64_t a : branchArgs)
        argRows += (argRows.empty() ? "SELECT " : " UNION ALL SELECT ") + std::to_string(a);
    const std::string sql =
        "WITH B(ARG) AS (" + argRows +
        "), "
        "M AS (SELECT CODIGO_CONTA_CONTABIL, SUM(ROUND(TOTAL_DEBITO * 100)) D, "
        "SUM(ROUND(TOTAL_CREDITO * 100)) C "
        "      FROM VELOR_FIS_SALDO_CONTA WHERE DATA >= $1 AND DATA < $2 AND COALESCE(ID_FILIAL, "
        "0) "
        "IN (" +
        branchList +
        ") "
        "      GROUP BY CODIGO_CONTA_CONTABIL), "
        "A AS (SELECT F.CLASSIFICACAO CLS, "
        "      (SELECT "
        "SUM(ROUND(VELOR_FIS_PKG_CONTA_CONTABIL_SALDO_ANTERIOR(F.CODIGO_CONTA_CONTABIL, $1, B.ARG, "
        "NULL, NULL, NULL) * 100)) FROM B) SA, "
        "      COALESCE(M.D, 0) D, COALESCE(M.C, 0) C "
        "      FROM VELOR_FIS_CONTA_CONTABIL F LEFT JOIN M ON M.CODIGO_CONTA_CONTABIL = "
        "F.CODIGO_CONTA_CONTABIL "
        "      WHERE F.CODIGO_EMPRESA = $3) "
        "SELECT C.CLASSIFICACAO, C.DESCRICAO, VELOR_FIS_PKG_CONTA_CONTABIL_NIVEL(C.CLASSIFICACAO), "
        "       CAST(SUM(A.SA) AS " +
        integer + "), CAST(SUM(A.D) AS " + integer + "), CAST(SUM(A.C) AS " + integer +
        ") "
        "FROM VELOR_FIS_CONTA_CONTABIL C JOIN A ON A.CLS = C.CLASSIFICACAO OR "
        "     (A.CLS" +
        bytewise + " > C.CLASSIFICACAO || '.' AND A.CLS" + bytewise +
        " < C.CLASSIFICACAO || '/') "
        "WHERE C.CODIGO_EMPRESA = $3 GROUP BY C.CODIGO_CONTA_CONTABIL, C.CLASSIFICACAO, "
        "C.DESCRICAO "
        "HAVING SUM(A.SA) <> 0 OR SUM(A.D) <> 0 OR SUM(A.C) <> 0 ORDER BY C.CLASSIFICACAO" +
        bytewise;

    QTextStream out(stdout);
    char ref[64];
    std::snprintf(ref, sizeof ref, "%02d/%04d", *month, *year);
    out << "Empresa: (" << QString::asprintf("%02lld", static_cast<long long>(company)) << ") "
        << QString::fromStdString(name) << "\n"
        << "Referência: " << ref << "   Filiais (id): " << QString::fromStdString(branchList)
        << "\n\n";
    const QString header = QStringLiteral("%1 %2 %3 %4 %5 %6")
                               .arg(QStringLiteral("Classificação"), -16)
                               .arg(QStringLiteral("Descrição"), -44)
                               .arg(QStringLiteral("Saldo anterior"), 20)
                               .arg(QStringLiteral("Débitos"), 18)
                               .arg(QStringLiteral("Créditos"), 18)
                               .arg(QStringLiteral("Saldo atual"), 20);
    out << header << "\n" << QString(header.size(), QLatin1Char('-')) << "\n";
    try {
        Query q(db, sql);
        q.bind(1, std::string(first)).bind(2, std::string(next)).bind(3, head);
        std::int64_t rows = 0;
        while (q.next()) {
            ++rows;
            const int level = static_cast<int>(q.integer(2));
            const std::int64_t before = q.integer(3), debit = q.integer(4), credit = q.integer(5);
            const QString description =
                (QString(2 * (level - 1), QLatin1Char(' ')) + QString::fromStdString(q.text(1)))
                    .left(44);
            out << QStringLiteral("%1 %2 %3 %4 %5 %6")
                       .arg(QString::fromStdString(q.text(0)), -16)
                       .arg(description, -44)
                       .arg(QString::fromStdString(sided(before)), 20)
                       .arg(QString::fromStdString(amount(debit)), 18)
                       .arg(QString::fromStdString(amount(credit)), 18)
                       .arg(QString::fromStdString(sided(before + debit - credit)), 20)
                << "\n";
        }
        if (rows == 0) out << "(nenhuma conta com saldo ou movimento no mês)\n";
    } catch (const server::DbError& e) {
        return fail(QString::fromUtf8(e.what()));
    }
    return 0;
}

}  // namespace

REGISTER_COMMAND(
    balances, "balances",
    "--db ARQUIVO|CONEXÃO [--empresa N] [--mes M --ano A] [--usuario U]   saldos das contas no mês",
    balancesOptions(), runBalances);

// The trial balance of the demo database checked against the journal, on each engine: for
// every month of its two years, the balance at the end of the month of each analytic
// account equals the sum of that account's journal items up to that day, read by a plain
// query on a separate connection; the level-1 accounts balance.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <map>

#include "platform/db/DB.h"
#include "platform/db/SqliteEngine.h"
#include "server/Connection.h"
#include "tests/server_pg/Engines.h"
#include "tests/support/Demo.h"
#include "trial_balance/TrialBalanceStatements.h"

using namespace trial_balance;

namespace {

class DemoDatabase : public ::testing::TestWithParam<pgtest::Engine> {
  protected:
    void SetUp() override {
        db = std::make_unique<TDatabase>();
        db->DatabaseName = QStringLiteral("Data_Base");
        if (onServer()) {
            // The same demo, made by balancete seed on the server.
            serverDb = std::make_unique<pgtest::TempPgDatabase>("velor_demo");
            engine = db::PgConnection::open(QString::fromStdString(serverDb->url()));
            plain = std::make_unique<server::pg::PgConnection>(serverDb->url());
        } else {
            conn = server::Connection::open(path);
            engine = std::make_unique<db::SqliteConnection>(*conn);
            ASSERT_EQ(sqlite3_open_v2(path.c_str(), &journal, SQLITE_OPEN_READONLY, nullptr),
                      SQLITE_OK);
        }
        db->SetHandle(reinterpret_cast<std::uintptr_t>(engine.get()));
    }
    void TearDown() override {
        if (journal) sqlite3_close(journal);
        db->CloseDataSets();
        db.reset();
        engine.reset();
        conn.reset();
        plain.reset();
        serverDb.reset();
    }
    bool onServer() const { return GetParam() == pgtest::Engine::PostgreSQL; }
    // A table's name in plain SQL of the engine.
    std::string table(const std::string& name) const {
        return onServer() ? "velor_fis." + name : "VELOR_FIS_" + name;
    }

    // Rows of a plain query with an integer key and an integer value.
    std::map<std::int64_t, std::int64_t> pairs(const std::string& sql) {
        std::map<std::int64_t, std::int64_t> out;
        if (onServer()) {
            for (const auto& row : plain->query(sql)) out[std::stoll(row[0])] = std::stoll(row[1]);
            return out;
        }
        sqlite3_stmt* st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(journal, sql.c_str(), -1, &st, nullptr), SQLITE_OK)
            << sqlite3_errmsg(journal);
        while (sqlite3_step(st) == SQLITE_ROW)
            out[sqlite3_column_int64(st, 0)] = sqlite3_column_int64(st, 1);
        sqlite3_finalize(st);
        return out;
    }

    const std::string& path = testsupport::demoFile();
    std::unique_ptr<server::Connection> conn;
    std::unique_ptr<pgtest::TempPgDatabase> serverDb;  // on PostgreSQL
    std::unique_ptr<db::Connection> engine;            // the handle the module adopts
    std::unique_ptr<TDatabase> db;
    sqlite3* journal = nullptr;                       // plain reader on SQLite
    std::unique_ptr<server::pg::PgConnection> plain;  // plain reader on PostgreSQL
};

std::int64_t cents(double amount) { return std::llround(amount * 100); }

TEST_P(DemoDatabase, EndOfMonthBalancesMatchTheJournal) {
    const std::int64_t company = server::kDemoCompany;
    // The head office and every active branch of the company: codes typed, ids for the journal.
    const auto branches =
        pairs("SELECT CODIGO_FILIAL, ID_FILIAL FROM " + table("FILIAL") +
              " WHERE CODIGO_EMPRESA = " + std::to_string(company) + " AND ATIVO = 1");
    ASSERT_GE(branches.size(), 2u);
    TrialBalanceRequest r;
    r.empresa = static_cast<double>(company);
    r.filiais << "0";
    std::string ids = "0";
    for (const auto& [code, id] : branches) {
        r.filiais << QString::number(code);
        ids += ", " + std::to_string(id);
    }
    r.ocultarSemMovimento = false;
    // Analytic accounts: no account below them.
    const auto analytic = pairs(
        "SELECT A.CODIGO_CONTA_CONTABIL, 1 FROM " + table("CONTA_CONTABIL") +
        " A WHERE A.CODIGO_EMPRESA = " + std::to_string(company) +
        " AND NOT EXISTS (SELECT 1 FROM " + table("CONTA_CONTABIL") +
        " F WHERE F.CODIGO_EMPRESA = A.CODIGO_EMPRESA AND F.CLASSIFICACAO LIKE A.CLASSIFICACAO "
        "|| '.%')");
    ASSERT_GT(analytic.size(), 50u);

    TrialBalanceStatements st;
    int months = 0, checked = 0;
    for (int year = 2023; year <= 2025; ++year) {
        for (int month = 1; month <= 12 && (year < 2025 || month == 1); ++month) {
            SCOPED_TRACE(std::to_string(month) + "/" + std::to_string(year));
            r.mes = month;
            r.ano = year;
            RunTrialBalance(st, r);
            char last[48];
            std::snprintf(last, sizeof last, "%04d-%02d-%02d 00:00:00", year, month,
                          QDate(year, month, 1).daysInMonth());
            // Cents of each item: exact NUMERIC on the server, rounded REAL on SQLite.
            const std::string itemCents = onServer() ? "CAST(I.VALOR * 100 AS BIGINT)"
                                                     : "CAST(I.VALOR * 100 + 0.5 AS INTEGER)";
            const auto expected = pairs(
                "SELECT I.CODIGO_CONTA_CONTABIL, SUM(CASE I.TIPO WHEN 'D' THEN 1 ELSE -1 END * " +
                itemCents + ") FROM " + table("ITEM_LANCAMENTO_CONTABIL") + " I JOIN " +
                table("LANCAMENTO_CONTABIL") +
                " L ON L.ID_LANCAMENTO_CONTABIL = I.ID_LANCAMENTO_CONTABIL WHERE L.CODIGO_EMPRESA "
                "= " +
                std::to_string(company) + " AND L.DATA <= '" + last +
                "' AND COALESCE(I.ID_FILIAL, 0) IN (" + ids + ") GROUP BY I.CODIGO_CONTA_CONTABIL");
            std::map<std::int64_t, std::int64_t> listed;
            std::int64_t levelOne = 0;
            TQuery codes;  // classification -> account code, to match the rows
            codes.SQL.Add(
                "SELECT CLASSIFICACAO, CODIGO_CONTA_CONTABIL FROM VELOR_FIS.CONTA_CONTABIL WHERE "
                "CODIGO_EMPRESA = :E");
            codes.ParamByName("E").SetAsFloat(r.empresa);
            codes.Open();
            std::map<QString, std::int64_t> codeOf;
            for (; !codes.Eof(); codes.Next())
                codeOf[codes.Fields(0).AsString()] = codes.Fields(1).AsInteger();
            TQuery& q = st.Q_Relatorio;
            for (q.First(); !q.Eof(); q.Next()) {
                const double atual = q.FieldByName("SALDO_ATUAL").AsFloat();
                EXPECT_EQ(atual, cents(atual) / 100.0) << "not a whole number of cents";
                if (q.FieldByName("NIVEL").AsInteger() == 1) levelOne += cents(atual);
                const std::int64_t code = codeOf.at(q.FieldByName("CLASSIFICACAO").AsString());
                if (analytic.count(code)) {
                    EXPECT_EQ(listed.count(code), 0u) << "listed twice: " << code;
                    listed[code] = cents(atual);
                }
            }
            EXPECT_EQ(levelOne, 0);
            for (const auto& [code, one] : analytic) {
                const std::int64_t want = expected.count(code) ? expected.at(code) : 0;
                // An account left out of the list (inactive, no amounts) must have none.
                const std::int64_t got = listed.count(code) ? listed.at(code) : 0;
                EXPECT_EQ(got, want) << "account " << code;
                ++checked;
            }
            ++months;
        }
    }
    EXPECT_EQ(months, 25);
    EXPECT_GT(checked, 25 * 50);
}

INSTANTIATE_TEST_SUITE_P(Engines, DemoDatabase,
                         ::testing::Values(pgtest::Engine::SQLite, pgtest::Engine::PostgreSQL),
                         pgtest::engineName);

}  // namespace

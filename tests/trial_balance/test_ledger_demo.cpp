// The ledger of every analytic account with movement in March 2024 on the demo (branches 0,
// 1 and 2, with and without the closing entries, on each engine): its previous balance,
// debits, credits and current balance equal the trial balance's row, read from one run of
// the whole trial balance; and the accounts with items are exactly those the trial balance
// shows with debits or credits.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>

#include "platform/db/DB.h"
#include "platform/db/SqliteEngine.h"
#include "server/Connection.h"
#include "server/Seed.h"
#include "tests/server_pg/Engines.h"
#include "trial_balance/Ledger.h"

using namespace trial_balance;

namespace {

// The demo file is built once for the whole suite, while each test opens its own connection. For
// PostgreSQL the file is left alone and a temporary server database takes its place, so both
// engines run the same test body.
class LedgerOnDemo : public ::testing::TestWithParam<pgtest::Engine> {
  protected:
    static void SetUpTestSuite() {
        dir = std::filesystem::temp_directory_path() /
              ("velor-ledger-demo-" + std::to_string(::getpid()));
        // A directory left by an earlier process with the same id would otherwise bring its old
        // books into this run.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        path = (dir / "demo.db").string();
        server::seedFile(path);
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(dir); }

    void SetUp() override {
        db = std::make_unique<TDatabase>();
        db->DatabaseName = QStringLiteral("Data_Base");
        if (GetParam() == pgtest::Engine::PostgreSQL) {
            serverDb = std::make_unique<pgtest::TempPgDatabase>("velor_demo");
            engine = db::PgConnection::open(QString::fromStdString(serverDb->url()));
        } else {
            conn = server::Connection::open(path);
            engine = std::make_unique<db::SqliteConnection>(*conn);
        }
        // The database gets only the address of the engine, so the engine must live until the
        // database is gone.
        db->SetHandle(reinterpret_cast<std::uintptr_t>(engine.get()));
    }
    void TearDown() override {
        // The order matters: the datasets close while the engine still answers, the database goes
        // before the engine it points to, and the engine before the connection or server database
        // it was opened on.
        db->CloseDataSets();
        db.reset();
        engine.reset();
        conn.reset();
        serverDb.reset();
    }

    static inline std::filesystem::path dir;
    static inline std::string path;
    // Set for SQLite only, as serverDb is for PostgreSQL only; the other stays null and its reset
    // does nothing.
    std::unique_ptr<server::Connection> conn;
    std::unique_ptr<pgtest::TempPgDatabase> serverDb;
    std::unique_ptr<db::Connection> engine;
    std::unique_ptr<TDatabase> db;
};

// Amounts in whole cents, so the comparisons with the ledger are exact.
struct Row {
    std::int64_t anterior = 0, debito = 0, credito = 0, atual = 0;
};

TEST_P(LedgerOnDemo, EveryAccountWithMovementAgreesWithTheTrialBalance) {
    int checked = 0;
    for (const bool semEncerramento : {false, true}) {
        SCOPED_TRACE(semEncerramento ? "sem encerramento" : "com encerramento");
        TrialBalanceRequest tb;
        tb.empresa = server::kDemoCompany;
        tb.filiais = {"0", "1", "2"};
        tb.mes = 3;
        tb.ano = 2024;
        tb.desconsiderarEncerramento = semEncerramento;
        TrialBalanceStatements st;
        RunTrialBalance(st, tb);
        std::map<QString, Row> analytic;  // rows with a reduced number and movement
        TQuery& q = st.Q_Relatorio;
        for (q.First(); !q.Eof(); q.Next()) {
            if (q.FieldByName("CONTA").IsNull()) continue;
            // The first use of a classification creates a row of zeros, and adding rather than
            // assigning sums the rows that share a classification.
            Row& r = analytic[q.FieldByName("CLASSIFICACAO").AsString()];
            r.anterior += q.FieldByName("SALDO_ANTERIOR").AsCents();
            r.debito += q.FieldByName("VALOR_DEBITO").AsCents();
            r.credito += q.FieldByName("VALOR_CREDITO").AsCents();
            r.atual += q.FieldByName("SALDO_ATUAL").AsCents();
        }
        std::set<QString> moved;
        // Debits and credits are tested apart, so an account whose debits equal its credits still
        // counts as moved; one with only a previous balance does not.
        for (const auto& [cls, r] : analytic)
            if (r.debito != 0 || r.credito != 0) moved.insert(cls);

        LedgerRequest request;
        request.pedido = tb;
        request.conferir = false;  // compared here with the one run above
        const QStringList withItems = LedgerAccountsWithMovement(request);
        // Compared as sets, so the order of the list does not matter, but an account missing or in
        // excess on either side fails.
        EXPECT_EQ(std::set<QString>(withItems.begin(), withItems.end()), moved);
        for (const QString& cls : withItems) {
            request.classificacao = cls;
            const LedgerResult l = RunLedger(request);
            const Row& want = analytic[cls];
            EXPECT_EQ(l.saldoAnterior, want.anterior) << cls.toStdString();
            EXPECT_EQ(l.debitos, want.debito) << cls.toStdString();
            EXPECT_EQ(l.creditos, want.credito) << cls.toStdString();
            EXPECT_EQ(l.saldoAtual(), want.atual) << cls.toStdString();
            EXPECT_FALSE(l.itens.empty());
            ++checked;
        }
    }
    // Counted over both passes, so the test cannot pass by comparing few or no accounts.
    EXPECT_GT(checked, 40);
}

INSTANTIATE_TEST_SUITE_P(Engines, LedgerOnDemo,
                         ::testing::Values(pgtest::Engine::SQLite, pgtest::Engine::PostgreSQL),
                         pgtest::engineName);

}  // namespace

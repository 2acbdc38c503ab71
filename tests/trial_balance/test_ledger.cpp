// The account's ledger on the small ledger of Ledger.h, on both engines, worked out by hand:
// the previous balance, the items in date order with their running balance, the totals,
// and their agreement with the trial balance's row; a synthetic account over its sub-tree
// (an unlisted branch left out), an account listed twice by the trial balance (an inactive
// sub-account), an account whose classification text begins another's, a range of months,
// the closing entries in both modes, the whole entry of a line, the bad requests, a
// disagreement with the trial balance said, and the ledger index kept by posting and added
// to a book made before it.
#include <gtest/gtest.h>

#include "server/Statement.h"
#include "tests/trial_balance/Ledger.h"
#include "trial_balance/Ledger.h"

using namespace trial_balance;

namespace {

// One expected ledger line: day of the month (March 2024 unless a month is given), entry
// number, branch code, classification, debit and credit in cents, running balance in cents.
struct Line {
    int dia;
    std::int64_t lancamento;
    int filial;
    const char* classificacao;
    std::int64_t debito, credito, saldo;
    int mes = 3;
};

struct Case {
    const char* name;
    const char* classificacao;
    QStringList filiais;
    bool semEncerramento;
    int mesInicial;  // first month of 2024; the last is March
    std::int64_t saldoAnterior;
    std::vector<Line> linhas;
    std::int64_t debitos, creditos;
    bool analitica;
};

// Entries (Ledger.h): E6 01/03 Caixa D 0.10 / Devoluções C; E7 05/03 the same with 0.20;
// E8 10/03 Devoluções D 0.30 / Caixa C; E9 12/03 B1 Banco D 1234.50 / Vendas C; E10 20/03 B2
// Aplicações D 100.00; E11 31/03 [9] Vendas D 700.00 / Caixa C; E12 15/03 B2 Clientes Nac.
// D 80.00 / Vendas C; E14 08/03 Clientes Ant. D 40.00 / Fornecedores C. Before March the
// Caixa has 1000.00 D (E1) less 200.00 (E5, a closing entry): 800.00 D.
const Case kCases[] = {
    {"CaixaFirstAndLastDay",
     "1.1.01.001.0001",
     {"0", "1", "2"},
     false,
     3,
     80000,
     {{1, 6, 0, "1.1.01.001.0001", 10, 0, 80010},
      {5, 7, 0, "1.1.01.001.0001", 20, 0, 80030},
      {10, 8, 0, "1.1.01.001.0001", 0, 30, 80000},
      {31, 11, 0, "1.1.01.001.0001", 0, 70000, 10000}},
     30,
     70030,
     true},
    {"CaixaWithoutClosing",
     "1.1.01.001.0001",
     {"0", "1", "2"},
     true,
     3,
     80000,
     {{1, 6, 0, "1.1.01.001.0001", 10, 0, 80010},
      {5, 7, 0, "1.1.01.001.0001", 20, 0, 80030},
      {10, 8, 0, "1.1.01.001.0001", 0, 30, 80000}},
     30,
     30,
     true},
    // Synthetic: Caixa and Banco on branches 0 and 1; Aplicações' item of branch 2 and
    // Banco's February item of branch 2 stay out.
    {"SyntheticOverItsSubTree",
     "1.1.01.001",
     {"0", "1"},
     false,
     3,
     80000,
     {{1, 6, 0, "1.1.01.001.0001", 10, 0, 80010},
      {5, 7, 0, "1.1.01.001.0001", 20, 0, 80030},
      {10, 8, 0, "1.1.01.001.0001", 0, 30, 80000},
      {12, 9, 1, "1.1.01.001.0002", 123450, 0, 203450},
      {31, 11, 0, "1.1.01.001.0001", 0, 70000, 133450}},
     123480,
     70030,
     false},
    // The trial balance lists CLIENTES twice: its active sub-account (500.00 + 80.00) and
    // its inactive one (300.00 + 40.00); the ledger is both.
    {"InactiveSubAccount",
     "1.1.02",
     {"0", "1", "2"},
     false,
     3,
     80000,
     {{8, 14, 0, "1.1.02.002", 4000, 0, 84000}, {15, 12, 2, "1.1.02.001", 8000, 0, 92000}},
     12000,
     0,
     false},
    // 3.1.1 carries 3.1.10 as the trial balance sums it (a plain prefix of the text).
    // Before March: 1000.00 + 500.00 credited, 200.00 debited (E5): 1300.00 C.
    {"PrefixOfAnotherClassification",
     "3.1.1",
     {"0", "1", "2"},
     false,
     3,
     -130000,
     {{1, 6, 0, "3.1.10", 0, 10, -130010},
      {5, 7, 0, "3.1.10", 0, 20, -130030},
      {10, 8, 0, "3.1.10", 30, 0, -130000},
      {12, 9, 1, "3.1.1", 0, 123450, -253450},
      {15, 12, 2, "3.1.1", 0, 8000, -261450},
      {31, 11, 0, "3.1.1", 70000, 0, -191450}},
     70030,
     131480,
     true},
    // February and March: the balance before February, E5 (a closing entry) on 28/02.
    {"RangeOfTwoMonths",
     "1.1.01.001.0001",
     {"0"},
     false,
     2,
     100000,
     {{28, 5, 0, "1.1.01.001.0001", 0, 20000, 80000, 2},
      {1, 6, 0, "1.1.01.001.0001", 10, 0, 80010},
      {5, 7, 0, "1.1.01.001.0001", 20, 0, 80030},
      {10, 8, 0, "1.1.01.001.0001", 0, 30, 80000},
      {31, 11, 0, "1.1.01.001.0001", 0, 70000, 10000}},
     30,
     90030,
     true},
};

class LedgerCases : public tbtest::LedgerTest,
                    public ::testing::WithParamInterface<std::tuple<pgtest::Engine, Case>> {
  protected:
    pgtest::Engine onEngine() const override { return std::get<0>(GetParam()); }
};

LedgerRequest requestOf(const Case& c) {
    LedgerRequest r;
    r.pedido.empresa = 1;
    r.pedido.filiais = c.filiais;
    r.pedido.mes = c.mesInicial;
    r.pedido.ano = 2024;
    r.pedido.desconsiderarEncerramento = c.semEncerramento;
    if (c.mesInicial != 3) {
        r.mesFinal = 3;
        r.anoFinal = 2024;
    }
    r.classificacao = QString::fromUtf8(c.classificacao);
    return r;
}

TEST_P(LedgerCases, LinesRunningBalanceTotalsAndTheTrialBalanceRow) {
    const Case& c = std::get<1>(GetParam());
    const LedgerResult r = RunLedger(requestOf(c));
    EXPECT_EQ(r.saldoAnterior, c.saldoAnterior);
    ASSERT_EQ(r.itens.size(), c.linhas.size());
    for (size_t i = 0; i < c.linhas.size(); ++i) {
        const Line& want = c.linhas[i];
        const LedgerItem& got = r.itens[i];
        SCOPED_TRACE("line " + std::to_string(i + 1));
        EXPECT_EQ(got.data, QDate(2024, want.mes, want.dia));
        EXPECT_EQ(got.lancamento, want.lancamento);
        EXPECT_EQ(got.filial, want.filial);
        EXPECT_EQ(got.classificacao.toStdString(), want.classificacao);
        EXPECT_EQ(got.debito, want.debito);
        EXPECT_EQ(got.credito, want.credito);
        EXPECT_EQ(got.saldo, want.saldo);
        EXPECT_EQ(got.historico, QStringLiteral("teste"));
    }
    EXPECT_EQ(r.debitos, c.debitos);
    EXPECT_EQ(r.creditos, c.creditos);
    EXPECT_EQ(r.saldoAtual(), c.saldoAnterior + c.debitos - c.creditos);
    EXPECT_EQ(r.analitica, c.analitica);
    // The trial balance's own row carries the same four amounts.
    EXPECT_TRUE(r.conferencia.conferido);
    EXPECT_TRUE(r.conferencia.listada);
    EXPECT_TRUE(r.conferencia.confere()) << r.conferencia.texto().toStdString();
    EXPECT_EQ(r.conferencia.saldoAnterior, c.saldoAnterior);
    EXPECT_EQ(r.conferencia.debitos, c.debitos);
    EXPECT_EQ(r.conferencia.creditos, c.creditos);
}

INSTANTIATE_TEST_SUITE_P(
    Ledger, LedgerCases,
    ::testing::Combine(::testing::Values(pgtest::Engine::SQLite, pgtest::Engine::PostgreSQL),
                       ::testing::ValuesIn(kCases)),
    [](const ::testing::TestParamInfo<std::tuple<pgtest::Engine, Case>>& info) {
        return std::string(std::get<0>(info.param) == pgtest::Engine::SQLite ? "SQLite_"
                                                                             : "PostgreSQL_") +
               std::get<1>(info.param).name;
    });

// Bad requests, with a fiscal year 2024 configured so that a range across years is refused.
class LedgerErrors : public tbtest::LedgerOnEngine {
  protected:
    void customize(server::Connection& c) override {
        server::FiscalYear year;
        year.company = 1;
        year.start = "2024-01-01";
        year.end = "2024-12-31";
        server::Builder(c).addFiscalYear(year);
        server::Builder(c).addAccount(5, "9.9", 599, "Só da Beta");
    }
};

TEST_P(LedgerErrors, UnknownAccountAnotherCompanysAccountAndARangeAcrossYears) {
    struct Bad {
        const char* conta;
        int mes, ano, mesFinal, anoFinal;
        QStringList filiais;
        const char* message;
    };
    const Bad bad[] = {
        {"7.7", 3, 2024, 0, 0, {"0"}, "Conta 7.7 não cadastrada no plano de contas."},
        {"9.9", 3, 2024, 0, 0, {"0"}, "A conta 9.9 não pertence ao plano de contas da empresa 1."},
        {"1.1.01.001.0001", 12, 2024, 1, 2025, {"0"}, "exercício"},
        {"1.1.01.001.0001",
         3,
         2024,
         0,
         0,
         {"8"},
         "Filial (8) não cadastrada para empresa informada!"},
    };
    for (const Bad& b : bad) {
        LedgerRequest r;
        r.pedido.empresa = 1;
        r.pedido.filiais = b.filiais;
        r.pedido.mes = b.mes;
        r.pedido.ano = b.ano;
        r.mesFinal = b.mesFinal;
        r.anoFinal = b.anoFinal;
        r.classificacao = QString::fromUtf8(b.conta);
        try {
            RunLedger(r);
            ADD_FAILURE() << "accepted " << b.conta;
        } catch (const ETrialBalanceInput& e) {
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(b.message)))
                << e.Message().toStdString();
        }
    }
}

TEST_P(LedgerErrors, TheWholeEntryOfALine) {
    const LedgerEntry e = RunLedgerEntry(9);
    EXPECT_EQ(e.data, QDate(2024, 3, 12));
    EXPECT_EQ(e.origem, QStringLiteral("1"));
    ASSERT_EQ(e.itens.size(), 2u);
    EXPECT_EQ(e.itens[0].classificacao, QStringLiteral("1.1.01.001.0002"));
    EXPECT_EQ(e.itens[0].filial, 1);
    EXPECT_EQ(e.itens[0].debito, 123450);
    EXPECT_EQ(e.itens[1].classificacao, QStringLiteral("3.1.1"));
    EXPECT_EQ(e.itens[1].credito, 123450);
    EXPECT_EQ(e.debitos, e.creditos);
    EXPECT_THROW(RunLedgerEntry(999), ETrialBalanceInput);
}

INSTANTIATE_TEST_SUITE_P(Engines, LedgerErrors,
                         ::testing::Values(pgtest::Engine::SQLite, pgtest::Engine::PostgreSQL),
                         pgtest::engineName);

// Day totals that no longer match the journal: the trial balance takes March's debits of
// the Caixa from them (1.00 more), the ledger from the journal; the difference is said.
class LedgerDisagrees : public tbtest::LedgerOnEngine {
  protected:
    void customize(server::Connection& c) override {
        c.exec(
            "UPDATE VELOR_FIS_SALDO_CONTA SET TOTAL_DEBITO = TOTAL_DEBITO + 1 "
            "WHERE CODIGO_CONTA_CONTABIL = " +
            std::to_string(ledger.caixa) + " AND DATA = '2024-03-05 00:00:00'");
    }
};

TEST_P(LedgerDisagrees, TheDifferenceIsSaid) {
    LedgerRequest r;
    r.pedido.empresa = 1;
    r.pedido.filiais = {"0"};
    r.pedido.mes = 3;
    r.pedido.ano = 2024;
    r.classificacao = QStringLiteral("1.1.01.001.0001");
    const LedgerResult got = RunLedger(r);
    EXPECT_EQ(got.debitos, 30);
    EXPECT_FALSE(got.conferencia.confere());
    EXPECT_EQ(got.conferencia.texto(),
              QStringLiteral("Divergência com o balancete: débitos 0,30 D no razão ≠ 1,30 D no "
                             "balancete; saldo atual 100,00 D no razão ≠ 101,00 D no balancete"));
}

INSTANTIATE_TEST_SUITE_P(Engines, LedgerDisagrees,
                         ::testing::Values(pgtest::Engine::SQLite, pgtest::Engine::PostgreSQL),
                         pgtest::engineName);

server::JournalEntry entry(const char* day, const char* history) {
    server::JournalEntry e;
    e.company = 1;
    e.date = day;
    e.origin = 1;
    e.history = history;
    return e;
}

// The ledger index follows the journal as entries are posted and corrected.
class LedgerIndex : public tbtest::LedgerTest {};

TEST_F(LedgerIndex, KeptByPostingAndByCorrections) {
    auto caixaMarch = [&]() {
        LedgerRequest r;
        r.pedido.empresa = 1;
        r.pedido.filiais = {"0"};
        r.pedido.mes = 3;
        r.pedido.ano = 2024;
        r.classificacao = QStringLiteral("1.1.01.001.0001");
        return RunLedger(r);
    };
    server::JournalEntry e = entry("2024-03-20", "novo");
    e.items = {{ledger.caixa, {}, 'D', 555}, {ledger.vendas, {}, 'C', 555}};
    const std::int64_t id = server::Builder(*conn).post(e);
    LedgerResult r = caixaMarch();
    ASSERT_EQ(r.itens.size(), 5u);
    EXPECT_EQ(r.itens[3].lancamento, id);
    EXPECT_EQ(r.itens[3].saldo, 80555);
    EXPECT_TRUE(r.conferencia.confere()) << r.conferencia.texto().toStdString();

    // The entry moved to April leaves March; its item moved to the Banco leaves the Caixa.
    conn->exec(
        "UPDATE VELOR_FIS_LANCAMENTO_CONTABIL SET DATA = '2024-04-02 00:00:00' WHERE "
        "ID_LANCAMENTO_CONTABIL = 6");
    conn->exec("UPDATE VELOR_FIS_ITEM_LANCAMENTO_CONTABIL SET CODIGO_CONTA_CONTABIL = " +
               std::to_string(ledger.banco) + " WHERE ID_LANCAMENTO_CONTABIL = 7 AND TIPO = 'D'");
    r = caixaMarch();
    ASSERT_EQ(r.itens.size(), 3u);
    EXPECT_EQ(r.itens[0].lancamento, 8);
    conn->exec("DELETE FROM VELOR_FIS_ITEM_LANCAMENTO_CONTABIL WHERE ID_LANCAMENTO_CONTABIL = 8");
    r = caixaMarch();
    ASSERT_EQ(r.itens.size(), 2u);
    EXPECT_EQ(r.itens[0].lancamento, id);
}

// A book made before the index: the first opening for writing adds it, filled from the
// journal; the ledger then reads it.
TEST_F(LedgerIndex, AddedToABookMadeBeforeIt) {
    db->CloseDataSets();
    db.reset();
    engine.reset();
    conn->exec(
        "DROP TRIGGER VELOR_FIS_RAZAO_CONTA_ITEM_INS; DROP TRIGGER VELOR_FIS_RAZAO_CONTA_ITEM_DEL; "
        "DROP TRIGGER VELOR_FIS_RAZAO_CONTA_ITEM_UPD; DROP TRIGGER VELOR_FIS_RAZAO_CONTA_DATA_UPD; "
        "DROP TABLE VELOR_FIS_RAZAO_CONTA;");
    conn.reset();
    server::OpenOptions o;
    o.user = "CONTADOR";
    conn = server::Connection::open(path(), o);
    engine = std::make_unique<db::SqliteConnection>(*conn);
    db = std::make_unique<TDatabase>();
    db->DatabaseName = QStringLiteral("Data_Base");
    db->SetHandle(reinterpret_cast<std::uintptr_t>(engine.get()));
    LedgerRequest r;
    r.pedido.empresa = 1;
    r.pedido.filiais = {"0", "1", "2"};
    r.pedido.mes = 3;
    r.pedido.ano = 2024;
    r.classificacao = QStringLiteral("3.1.1");
    EXPECT_EQ(RunLedger(r).itens.size(), 6u);
    // Kept from then on.
    server::JournalEntry e = entry("2024-03-21", "depois");
    e.items = {{ledger.caixa, {}, 'D', 100}, {ledger.vendas, {}, 'C', 100}};
    server::Builder(*conn).post(e);
    EXPECT_EQ(RunLedger(r).itens.size(), 7u);
}

// A book made before the index, opened by a reader who may not write it: the file stays as
// it is, and the ledger reads the journal itself, with the same lines and totals.
TEST_F(LedgerIndex, ABookMadeBeforeItOpenedForReadingIsReadWithoutIt) {
    db->CloseDataSets();
    db.reset();
    engine.reset();
    conn->exec(
        "DROP TRIGGER VELOR_FIS_RAZAO_CONTA_ITEM_INS; DROP TRIGGER VELOR_FIS_RAZAO_CONTA_ITEM_DEL; "
        "DROP TRIGGER VELOR_FIS_RAZAO_CONTA_ITEM_UPD; DROP TRIGGER VELOR_FIS_RAZAO_CONTA_DATA_UPD; "
        "DROP TABLE VELOR_FIS_RAZAO_CONTA;");
    conn.reset();
    server::OpenOptions o;
    o.user = "CONTADOR";
    o.readOnly = true;
    conn = server::Connection::open(path(), o);
    ASSERT_TRUE(conn->readOnly());
    engine = std::make_unique<db::SqliteConnection>(*conn);
    db = std::make_unique<TDatabase>();
    db->DatabaseName = QStringLiteral("Data_Base");
    db->SetHandle(reinterpret_cast<std::uintptr_t>(engine.get()));
    LedgerRequest r;
    r.pedido.empresa = 1;
    r.pedido.filiais = {"0", "1", "2"};
    r.pedido.mes = 3;
    r.pedido.ano = 2024;
    r.classificacao = QStringLiteral("3.1.1");
    const LedgerResult result = RunLedger(r);
    // As in the case PrefixOfAnotherClassification above.
    std::vector<std::int64_t> entries;
    for (const LedgerItem& it : result.itens) entries.push_back(it.lancamento);
    EXPECT_EQ(entries, (std::vector<std::int64_t>{6, 7, 8, 9, 12, 11}));
    EXPECT_EQ(result.saldoAnterior, -130000);
    ASSERT_FALSE(result.itens.empty());
    EXPECT_EQ(result.itens.back().saldo, -191450);
    EXPECT_TRUE(result.conferencia.confere()) << result.conferencia.texto().toStdString();
    // The accounts of March's items (E6 to E12, E14) on branches 0, 1 and 2.
    r.classificacao.clear();
    EXPECT_EQ(LedgerAccountsWithMovement(r),
              (QStringList{"1.1.01.001.0001", "1.1.01.001.0002", "1.1.01.001.0003", "1.1.02.001",
                           "1.1.02.002", "2.1.01", "3.1.1", "3.1.10"}));
    // The file itself was not changed.
    server::Statement has(conn->db(),
                          "SELECT COUNT(*) FROM main.sqlite_master WHERE name = "
                          "'VELOR_FIS_RAZAO_CONTA'");
    ASSERT_TRUE(has.step());
    EXPECT_EQ(has.int64(0), 0);
}

// The same on a server: the owner's first connection adds the index to a database made
// before it; posting on the server keeps it.
class LedgerIndexOnServer : public tbtest::LedgerTest {
  protected:
    pgtest::Engine onEngine() const override { return pgtest::Engine::PostgreSQL; }
};

TEST_F(LedgerIndexOnServer, AddedWhenOpenedAndKeptByTheServersPosting) {
    db->CloseDataSets();
    db.reset();
    engine.reset();
    {
        server::pg::PgConnection admin(pgCopy->db->url());
        admin.exec(
            "SET client_min_messages = warning; INSERT INTO velor.usuario(usuario, nome) "
            "SELECT upper(session_user), 'dono' ON CONFLICT DO NOTHING; INSERT INTO "
            "velor.usuario_empresa(usuario, codigo_empresa) SELECT upper(session_user), 1 ON "
            "CONFLICT DO NOTHING; DROP TABLE velor_fis.razao_conta; DROP FUNCTION "
            "velor_fis.razao_conta_itens() "
            "CASCADE; DROP FUNCTION velor_fis.razao_conta_data() CASCADE;");
    }
    engine = db::PgConnection::open(QString::fromStdString(pgCopy->db->url()));
    db = std::make_unique<TDatabase>();
    db->DatabaseName = QStringLiteral("Data_Base");
    db->SetHandle(reinterpret_cast<std::uintptr_t>(engine.get()));
    LedgerRequest r;
    r.pedido.empresa = 1;
    r.pedido.filiais = {"0", "1", "2"};
    r.pedido.mes = 3;
    r.pedido.ano = 2024;
    r.classificacao = QStringLiteral("3.1.1");
    EXPECT_EQ(RunLedger(r).itens.size(), 6u);
    {
        server::pg::PgConnection admin(pgCopy->db->url());
        server::JournalEntry e = entry("2024-03-21", "no servidor");
        e.items = {{ledger.caixa, {}, 'D', 100}, {ledger.vendas, {}, 'C', 100}};
        server::pg::post(admin, e);
    }
    const LedgerResult after = RunLedger(r);
    ASSERT_EQ(after.itens.size(), 7u);
    EXPECT_EQ(after.itens[5].historico, QStringLiteral("no servidor"));
    EXPECT_TRUE(after.conferencia.confere()) << after.conferencia.texto().toStdString();
}

// A login that may not add the index to a server's database made before it is told so in
// words, and nothing is read.
TEST_F(LedgerIndexOnServer, ALoginThatCannotAddItIsToldSo) {
    db->CloseDataSets();
    db.reset();
    engine.reset();
    {
        server::pg::PgConnection admin(pgCopy->db->url());
        admin.exec(
            "SET client_min_messages = warning; DROP TABLE velor_fis.razao_conta; DROP FUNCTION "
            "velor_fis.razao_conta_itens() CASCADE; DROP FUNCTION velor_fis.razao_conta_data() "
            "CASCADE;");
    }
    engine = pgCopy->connect();  // the plain login of the copy
    db = std::make_unique<TDatabase>();
    db->DatabaseName = QStringLiteral("Data_Base");
    db->SetHandle(reinterpret_cast<std::uintptr_t>(engine.get()));
    LedgerRequest r;
    r.pedido.empresa = 1;
    r.pedido.filiais = {"0"};
    r.pedido.mes = 3;
    r.pedido.ano = 2024;
    r.classificacao = QStringLiteral("1.1.01.001.0001");
    try {
        RunLedger(r);
        FAIL() << "the ledger read a database without its index";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("ainda não tem o índice do razão")))
            << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains(QStringLiteral("dono do banco de dados")))
            << e.Message().toStdString();
    }
}

}  // namespace

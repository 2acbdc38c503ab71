// Proof to the cent, on both engines. The check against the journal: a journal item
// changed behind the balances' back, or a daily total changed behind the journal's, fails
// the check and is named by classification, branch code, month and both amounts; clean
// books pass. Amounts near the bound come out exact; beyond it the run is refused with the
// same message on both engines. Over a range, every month is proved as its own month is.
// Amounts worked out from the ledger of Ledger.h.
#include <gtest/gtest.h>

#include <map>

#include "tests/support/Cli.h"
#include "tests/trial_balance/Ledger.h"
#include "trial_balance/BooksCheck.h"
#include "trial_balance/YearStatement.h"

using namespace trial_balance;

namespace {

TrialBalanceRequest request(int mes, QStringList filiais = {"0", "1", "2"}) {
    TrialBalanceRequest r;
    r.empresa = 1;
    r.filiais = filiais;
    r.mes = mes;
    r.ano = 2024;
    return r;
}

struct Expected {
    const char* classificacao;
    int filial;
    const char* item;
    std::int64_t lido, diario;
};

class JournalCheck : public tbtest::LedgerOnEngine {
  protected:
    TrialBalanceCheck check(const TrialBalanceRequest& r) {
        TrialBalanceStatements st;
        const TrialBalanceResult result = RunTrialBalance(st, r);
        TrialBalanceCheck c = CheckTrialBalance(st.Q_Relatorio, r);
        ConfereComDiario(c, r, result.matriz);
        return c;
    }
    static void expect(const TrialBalanceCheck& c, std::initializer_list<Expected> expected) {
        EXPECT_TRUE(c.diarioConferido);
        ASSERT_EQ(c.divergencias.size(), expected.size()) << c.texto().toStdString();
        size_t i = 0;
        for (const Expected& e : expected) {
            const JournalDifference& d = c.divergencias[i++];
            SCOPED_TRACE(e.classificacao);
            EXPECT_EQ(d.classificacao, QString::fromUtf8(e.classificacao));
            EXPECT_EQ(d.filial, e.filial);
            EXPECT_EQ(d.item, QString::fromUtf8(e.item));
            EXPECT_EQ(d.lido, e.lido);
            EXPECT_EQ(d.diario, e.diario);
        }
    }
};

TEST_P(JournalCheck, CleanBooksAgreeWithTheJournal) {
    for (int mes : {1, 2, 3, 4}) {
        SCOPED_TRACE(mes);
        const TrialBalanceCheck c = check(request(mes));
        expect(c, {});
        EXPECT_TRUE(c.confere());
        EXPECT_TRUE(c.texto().endsWith(QString::fromUtf8("; saldos conferem com o diário")))
            << c.texto().toStdString();
    }
    // With a filter the check does not apply, and the journal is not read.
    TrialBalanceRequest r = request(3);
    r.nivel = 2;
    const TrialBalanceCheck c = check(r);
    EXPECT_FALSE(c.diarioConferido);
    EXPECT_TRUE(c.confere());
}

class AlteredBooks : public JournalCheck {
  protected:
    void customize(server::Connection& c) override {
        const tbtest::Ledger& l = ledger;
        // E1 (10/01, head office, Caixa D 1000,00) raised by 0,01 in the journal only.
        c.exec(
            "UPDATE VELOR_FIS_ITEM_LANCAMENTO_CONTABIL SET VALOR = VALOR + 0.01 "
            "WHERE CODIGO_CONTA_CONTABIL = " +
            std::to_string(l.caixa) + " AND VALOR = 1000");
        // E9 (12/03, branch 1, Banco D 1234,50) raised by 0,01 in the journal only.
        c.exec(
            "UPDATE VELOR_FIS_ITEM_LANCAMENTO_CONTABIL SET VALOR = VALOR + 0.01 "
            "WHERE CODIGO_CONTA_CONTABIL = " +
            std::to_string(l.banco) + " AND ID_FILIAL = " + std::to_string(l.filial1));
        // The daily total of E9's credit (Vendas, branch 1, 12/03) lowered by 1,00.
        c.exec(
            "UPDATE VELOR_FIS_SALDO_CONTA SET TOTAL_CREDITO = TOTAL_CREDITO - 1 "
            "WHERE CODIGO_CONTA_CONTABIL = " +
            std::to_string(l.vendas) + " AND ID_FILIAL = " + std::to_string(l.filial1) +
            " AND DATA = '2024-03-12 00:00:00'");
    }
};

TEST_P(AlteredBooks, EachDisagreementIsNamedWithBothAmounts) {
    TrialBalanceCheck c = check(request(3));
    // Caixa before March: 1000,00 - 200,00 read, 1000,01 - 200,00 in the journal.
    expect(c, {{"1.1.01.001.0001", 0, "saldo anterior", 80000, 80001},
               {"1.1.01.001.0002", 1, "débitos", 123450, 123451},
               {"3.1.1", 1, "créditos", 123350, 123450}});
    EXPECT_FALSE(c.confere());
    EXPECT_EQ(c.mes, 3);
    const QString texto = c.texto();
    EXPECT_TRUE(texto.contains(QString::fromUtf8(
        "divergência com o diário em 03/2024: conta 1.1.01.001.0001, filial 0, saldo anterior "
        "800,00 D nos saldos ≠ 800,01 D no diário; conta 1.1.01.001.0002, filial 1, débitos "
        "1.234,50 nos saldos ≠ 1.234,51 no diário; conta 3.1.1, filial 1, créditos 1.233,50 nos "
        "saldos ≠ 1.234,50 no diário")))
        << texto.toStdString();

    // April: the raised items are now before the month; Vendas' running balance never
    // read the lowered daily total. Caixa: 800,00 + 0,10 + 0,20 - 0,30 - 700,00.
    expect(check(request(4)), {{"1.1.01.001.0001", 0, "saldo anterior", 10000, 10001},
                               {"1.1.01.001.0002", 1, "saldo anterior", 123450, 123451}});
    // Only the branches of the run are proved.
    expect(check(request(3, {"0"})), {{"1.1.01.001.0001", 0, "saldo anterior", 80000, 80001}});
    expect(check(request(3, {"2"})), {});
    // January holds no balance before it; its movement of Caixa differs.
    expect(check(request(1, {"0"})), {{"1.1.01.001.0001", 0, "débitos", 100000, 100001}});
}

// Fractions of a cent written into the journal by another program once the books are open:
// E5 (28/02, head office, closing entry, Caixa C 200,00) lowered by 0,006 and E9 (12/03,
// branch 1, Banco D 1234,50) raised by 0,007, 199,99 and 1234,51 to the cent. The balances
// still close and run on from month to month; only the proof against the journal sees it,
// over a range every month as the month's own proof.
class FractionOfACent : public JournalCheck {
  protected:
    // Runs SQL on the books through a connection of its own.
    void elsewhere(const std::string& sql) {
        if (GetParam() == pgtest::Engine::PostgreSQL) {
            server::pg::PgConnection other(pgCopy->db->url());
            other.exec(sql);
        } else {
            server::OpenOptions o;
            o.user = "CONTADOR";
            server::Connection::open(path(), o)->exec(sql);
        }
    }
    QString target() const {
        return GetParam() == pgtest::Engine::PostgreSQL ? QString::fromStdString(pgCopy->url())
                                                        : QString::fromStdString(path());
    }
};

TEST_P(FractionOfACent, EveryMonthOfARangeIsProvedAgainstTheJournal) {
    const bool pg = GetParam() == pgtest::Engine::PostgreSQL;
    const std::string items =
        pg ? "velor_fis.item_lancamento_contabil" : "VELOR_FIS_ITEM_LANCAMENTO_CONTABIL";
    elsewhere("UPDATE " + items + " SET VALOR = VALOR - 0.006 WHERE CODIGO_CONTA_CONTABIL = " +
              std::to_string(ledger.caixa) + " AND TIPO = 'C' AND VALOR = 200");
    elsewhere("UPDATE " + items + " SET VALOR = VALOR + 0.007 WHERE CODIGO_CONTA_CONTABIL = " +
              std::to_string(ledger.banco) + " AND ID_FILIAL = " + std::to_string(ledger.filial1));

    YearRequest r;
    r.pedido = request(2);
    r.mesFinal = 4;
    r.anoFinal = 2024;
    const YearResult y = RunYearStatement(r);
    YearCheck year = CheckYear(y, r);
    EXPECT_TRUE(year.confere());
    ConfereMesesComDiario(year.meses, 2, 2024, y.cabecalho.matriz);
    ASSERT_EQ(year.meses.size(), 3u);
    EXPECT_FALSE(year.confere());
    // Caixa: 1000,00 - 199,99 before March, + 0,10 + 0,20 - 0,30 - 700,00 before April.
    expect(year.meses[0], {{"1.1.01.001.0001", 0, "créditos", 20000, 19999}});
    expect(year.meses[1], {{"1.1.01.001.0001", 0, "saldo anterior", 80000, 80001},
                           {"1.1.01.001.0002", 1, "débitos", 123450, 123451}});
    expect(year.meses[2], {{"1.1.01.001.0001", 0, "saldo anterior", 10000, 10001},
                           {"1.1.01.001.0002", 1, "saldo anterior", 123450, 123451}});
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(year.meses[i].mes, 2 + i);
        EXPECT_EQ(year.meses[i].ano, 2024);
        const TrialBalanceCheck month = check(request(2 + i));
        ASSERT_EQ(month.divergencias.size(), year.meses[i].divergencias.size());
        for (size_t k = 0; k < month.divergencias.size(); ++k)
            EXPECT_EQ(month.divergencias[k].texto(), year.meses[i].divergencias[k].texto());
    }

    // The command line (on the file as its default user): the plain comparative does not
    // read the journal; --check names account, branch, month and both amounts, and fails.
    if (!pg) {
        server::Builder b(*conn);
        b.addUser("VELOR", "Velor");
        b.grant("VELOR", 1);
    }
    const QStringList args{"trial-balance", "--db", target(),  "--empresa", "1",      "--filiais",
                           "0,1,2",         "--de", "02/2024", "--ate",     "04/2024"};
    const testcli::Run plain = testcli::balancete(args);
    EXPECT_EQ(plain.exitCode, 0) << plain.err.toStdString();
    EXPECT_FALSE(plain.out.contains(QString::fromUtf8("diário"))) << plain.out.toStdString();
    const testcli::Run checked = testcli::balancete(QStringList(args) << "--check");
    EXPECT_EQ(checked.exitCode, 1);
    EXPECT_TRUE(checked.err.contains(QString::fromUtf8(
        "divergência com o diário em 03/2024: conta 1.1.01.001.0001, filial 0, saldo anterior "
        "800,00 D nos saldos ≠ 800,01 D no diário; conta 1.1.01.001.0002, filial 1, débitos "
        "1.234,50 nos saldos ≠ 1.234,51 no diário")))
        << checked.err.toStdString();
    EXPECT_TRUE(checked.err.contains(QString::fromUtf8(
        "divergência com o diário em 02/2024: conta 1.1.01.001.0001, filial 0, créditos 200,00 "
        "nos saldos ≠ 199,99 no diário")))
        << checked.err.toStdString();
}

// Balanced entries of May 2024 at the head office, each item within the posting bound, on
// accounts of their own under 1.2 and 2.2.
class LargeAmounts : public JournalCheck {
  protected:
    virtual std::int64_t cents() const = 0;
    virtual int entries() const = 0;
    void customize(server::Connection& c) override {
        server::Builder b(c);
        b.addAccount(1, "1.2", {}, "NÃO CIRCULANTE");
        b.addAccount(1, "2.2", {}, "NÃO CIRCULANTE");
        for (int k = 1; k <= entries(); ++k) {
            const std::string n = (k < 10 ? "0" : "") + std::to_string(k);
            const std::int64_t d = b.addAccount(1, "1.2." + n, 1200 + k, "Ativo " + n);
            const std::int64_t cr = b.addAccount(1, "2.2." + n, 2200 + k, "Passivo " + n);
            server::JournalEntry e;
            e.company = 1;
            e.date = "2024-05-" + n;
            e.origin = 1;
            e.history = "grande";
            e.items = {server::PostingItem{d, {}, 'D', cents()},
                       server::PostingItem{cr, {}, 'C', cents()}};
            b.post(e);
        }
    }
};

// Two entries of 4.999.999.999.000,49: the totals reach 9.999.999.998.000,98, and with the
// head office's other accounts the current balance of 1 comes within 560,00 of the bound.
class NearTheBound : public LargeAmounts {
    std::int64_t cents() const override { return 499'999'999'900'049; }
    int entries() const override { return 2; }
};

TEST_P(NearTheBound, TotalsAreExactToTheCent) {
    TrialBalanceStatements st;
    const TrialBalanceRequest r = request(5, {"0"});
    RunTrialBalance(st, r);
    TQuery& q = st.Q_Relatorio;
    std::map<QString, std::int64_t> debitos, atuais;
    for (q.First(); !q.Eof(); q.Next()) {
        const QString cls = q.FieldByName("CLASSIFICACAO").AsString();
        debitos.emplace(cls, q.FieldByName("VALOR_DEBITO").AsCents());  // active rows first
        atuais.emplace(cls, q.FieldByName("SALDO_ATUAL").AsCents());
    }
    EXPECT_EQ(debitos["1.2"], 999'999'999'800'098);
    EXPECT_EQ(debitos["1"], 999'999'999'800'098);  // May moved nothing else at the head office
    EXPECT_EQ(debitos["1.2.02"], 499'999'999'900'049);
    EXPECT_EQ(atuais["2.2"], -999'999'999'800'098);
    // With Caixa's 1.099,99 before May (Clientes Antigos, inactive, has a row of its own).
    EXPECT_EQ(atuais["1"], 999'999'999'800'098 + 109'999);
    EXPECT_EQ(FormatTrialBalanceCents(debitos["1"]), "9.999.999.998.000,98");
    const TrialBalanceCheck c = check(r);
    EXPECT_TRUE(c.confere()) << c.texto().toStdString();
    EXPECT_TRUE(c.texto().startsWith(
        QString::fromUtf8("Conferência: débitos = créditos = 9.999.999.998.000,98;")))
        << c.texto().toStdString();
}

// Twelve entries of 7.000.000.000.000,00: 84 trillion under 1 and 2, beyond the bound.
class BeyondTheBound : public LargeAmounts {
    std::int64_t cents() const override { return 700'000'000'000'000; }
    int entries() const override { return 12; }
};

TEST_P(BeyondTheBound, TheRunIsRefusedWithOneMessage) {
    TrialBalanceStatements st;
    try {
        RunTrialBalance(st, request(5, {"0"}));
        ADD_FAILURE() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), QString::fromUtf8(db::kAmountOverflowText));
    }
    // One account's own amounts are within the bound and exact.
    TrialBalanceRequest r = request(5, {"0"});
    r.classificacao = QStringLiteral("1.2.07");
    r.nivel = 5;
    RunTrialBalance(st, r);
    bool found = false;
    for (st.Q_Relatorio.First(); !st.Q_Relatorio.Eof(); st.Q_Relatorio.Next()) {
        if (st.Q_Relatorio.FieldByName("CLASSIFICACAO").AsString() != "1.2.07") continue;
        found = true;
        EXPECT_EQ(st.Q_Relatorio.FieldByName("VALOR_DEBITO").AsCents(), 700'000'000'000'000);
    }
    EXPECT_TRUE(found);
}

INSTANTIATE_TEST_SUITE_P(Engines, JournalCheck,
                         ::testing::Values(pgtest::Engine::SQLite, pgtest::Engine::PostgreSQL),
                         pgtest::engineName);
INSTANTIATE_TEST_SUITE_P(Engines, FractionOfACent,
                         ::testing::Values(pgtest::Engine::SQLite, pgtest::Engine::PostgreSQL),
                         pgtest::engineName);
INSTANTIATE_TEST_SUITE_P(Engines, AlteredBooks,
                         ::testing::Values(pgtest::Engine::SQLite, pgtest::Engine::PostgreSQL),
                         pgtest::engineName);

INSTANTIATE_TEST_SUITE_P(Engines, NearTheBound,
                         ::testing::Values(pgtest::Engine::SQLite, pgtest::Engine::PostgreSQL),
                         pgtest::engineName);
INSTANTIATE_TEST_SUITE_P(Engines, BeyondTheBound,
                         ::testing::Values(pgtest::Engine::SQLite, pgtest::Engine::PostgreSQL),
                         pgtest::engineName);

}  // namespace

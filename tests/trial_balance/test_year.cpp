// The year in one pass on the small ledger of Ledger.h, on each engine: February and March
// 2024 side by side, every amount worked out by hand from the entries listed there; the
// closing entries left out and counted apart; the continuity of the range and a break in
// it; the range's limits; and on the demo, every month's column against that month's own
// trial balance.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <filesystem>

#include "platform/db/DB.h"
#include "platform/db/OracleDialect.h"
#include "platform/db/OracleFunctions.h"
#include "platform/db/SqliteEngine.h"
#include "server/Statement.h"
#include "tests/support/Cli.h"
#include "tests/support/Demo.h"
#include "tests/support/Pdf.h"
#include "tests/support/Workbook.h"
#include "tests/trial_balance/Ledger.h"
#include "trial_balance/YearStatement.h"

using namespace trial_balance;

namespace {

// One row's expected months: balance before, debits, credits, balance after; in cents.
struct Month {
    // Balances are signed, debit positive and credit negative, so in each expected month atual =
    // anterior + debito - credito: 150000 + 25050 - 20000 = 155050 for assets, -30000 + 0 - 25050
    // = -55050 for liabilities.
    std::int64_t anterior, debito, credito, atual;
};
// Filled by position in the tables below, so the order of the fields is part of their meaning.
struct ExpectedRow {
    const char* classificacao;
    // Part of a row's identity along with the classification: "1" occurs twice, once for its
    // active accounts and once for its inactive ones.
    bool subcontasAtivas;
    Month fev, mar;
};

// Returned by value, so a test can change its copy. pedido.mes and pedido.ano are the first month
// of the range, mesFinal and anoFinal the last, both included.
YearRequest fevMar2024() {
    YearRequest r;
    r.pedido.empresa = 1;
    r.pedido.filiais = {"0", "1", "2"};
    r.pedido.mes = 2;
    r.pedido.ano = 2024;
    r.mesFinal = 3;
    r.anoFinal = 2024;
    return r;
}

// Compares the rows by position, so their order and number count as well as their amounts. It must
// stay void, since the ASSERT macros return without a value; they leave only this helper, not the
// test that called it.
void expectRows(const YearResult& result, const std::vector<ExpectedRow>& expected) {
    // Collected only for the failure message, so that a wrong row count shows which
    // classifications came back.
    QStringList got;
    for (const YearRow& r : result.linhas) got << r.classificacao;
    // Has to come before the loop, which indexes result.linhas by the expected positions.
    ASSERT_EQ(result.linhas.size(), expected.size()) << got.join(" | ").toStdString();
    for (size_t i = 0; i < expected.size(); ++i) {
        const YearRow& r = result.linhas[i];
        const ExpectedRow& e = expected[i];
        SCOPED_TRACE("row " + std::to_string(i) + " " + e.classificacao);
        EXPECT_EQ(r.classificacao, QString::fromUtf8(e.classificacao));
        EXPECT_EQ(r.subcontasAtivas, e.subcontasAtivas);
        // The expected rows hold two months, so this helper fits two-month ranges only; longer
        // ranges are compared in their own loop.
        ASSERT_EQ(r.meses.size(), 2u);
        const Month* m[2] = {&e.fev, &e.mar};
        for (size_t k = 0; k < 2; ++k) {
            SCOPED_TRACE(k == 0 ? "fevereiro" : "março");
            EXPECT_EQ(r.meses[k].saldoAnterior, m[k]->anterior);
            EXPECT_EQ(r.meses[k].debito, m[k]->debito);
            EXPECT_EQ(r.meses[k].credito, m[k]->credito);
            // The closing balance is worked out by a method of the row's month, while the three
            // values above are stored fields; both are held against the hand-made numbers.
            EXPECT_EQ(r.meses[k].saldoAtual(), m[k]->atual);
        }
    }
}

// Adds nothing to the ledger fixture: it gives these tests a suite name and the two altered
// ledgers below a common base.
class Year : public tbtest::LedgerOnEngine {};

// February: E4 (branch 2, no origin) and E5 (head office, closing entry); March as the
// monthly statement's tests have it. 3.1.1 sums 3.1.10 (its classification extends
// 3.1.1's); the inactive Clientes Antigos makes a second group of its ancestors.
TEST_P(Year, TwoMonthsSideBySideWorkedOutByHand) {
    // Kept in a variable because CheckYear needs the same request that produced the result.
    const YearRequest request = fevMar2024();
    const YearResult y = RunYearStatement(request);
    EXPECT_EQ(y.cabecalho.titulo, QString::fromUtf8("Balancete Comparativo"));
    EXPECT_EQ(y.cabecalho.referencia, QString::fromUtf8("Referência: Fevereiro a Março de 2024"));
    EXPECT_EQ(y.cabecalho.filial, "<Todas>");
    EXPECT_EQ(y.empresa, QString::fromUtf8("Empresa: ( 01) Alfa Comércio Ltda"));
    ASSERT_EQ(y.meses(), 2u);
    // Labels are indexed from zero and put the year first; the same text ends the monthly column
    // names of the CSV.
    EXPECT_EQ(y.rotuloMes(0), "2024_02");
    EXPECT_EQ(y.rotuloMes(1), "2024_03");
    expectRows(
        y,
        {
            {"1", true, {150000, 25050, 20000, 155050}, {155050, 141480, 70030, 226500}},
            {"1", false, {30000, 0, 0, 30000}, {30000, 4000, 0, 34000}},
            {"1.1", true, {150000, 25050, 20000, 155050}, {155050, 141480, 70030, 226500}},
            {"1.1", false, {30000, 0, 0, 30000}, {30000, 4000, 0, 34000}},
            {"1.1.01", true, {100000, 25050, 20000, 105050}, {105050, 133480, 70030, 168500}},
            {"1.1.01.001", true, {100000, 25050, 20000, 105050}, {105050, 133480, 70030, 168500}},
            {"1.1.01.001.0001", true, {100000, 0, 20000, 80000}, {80000, 30, 70030, 10000}},
            {"1.1.01.001.0002", true, {0, 25050, 0, 25050}, {25050, 123450, 0, 148500}},
            {"1.1.01.001.0003", true, {0, 0, 0, 0}, {0, 10000, 0, 10000}},
            {"1.1.02", true, {50000, 0, 0, 50000}, {50000, 8000, 0, 58000}},
            {"1.1.02", false, {30000, 0, 0, 30000}, {30000, 4000, 0, 34000}},
            {"1.1.02.001", true, {50000, 0, 0, 50000}, {50000, 8000, 0, 58000}},
            {"1.1.02.002", false, {30000, 0, 0, 30000}, {30000, 4000, 0, 34000}},
            {"2", true, {-30000, 0, 25050, -55050}, {-55050, 0, 14000, -69050}},
            {"2.1", true, {-30000, 0, 25050, -55050}, {-55050, 0, 14000, -69050}},
            {"2.1.01", true, {-30000, 0, 0, -30000}, {-30000, 0, 14000, -44000}},
            {"2.1.02", true, {0, 0, 25050, -25050}, {-25050, 0, 0, -25050}},
            {"3", true, {-150000, 20000, 0, -130000}, {-130000, 70030, 131480, -191450}},
            {"3.1", true, {-150000, 20000, 0, -130000}, {-130000, 70030, 131480, -191450}},
            {"3.1.1", true, {-150000, 20000, 0, -130000}, {-130000, 70030, 131480, -191450}},
            {"3.1.10", true, {0, 0, 0, 0}, {0, 30, 30, 0}},
        });
    // Rows a month's own trial balance leaves out: Aplicações and Devoluções in February.
    EXPECT_FALSE(y.linhas[8].listadaNoMes(0, true));
    // Indexes count from zero in the order of the table above. Row 8, 1.1.01.001.0003, is all
    // zeros in February and has 100,00 of debits in March, so it is listed for the second month
    // only.
    EXPECT_TRUE(y.linhas[8].listadaNoMes(1, true));
    // Row 20 is 3.1.10, also all zeros in February; it is in the result because March has 0,30 on
    // each side.
    EXPECT_FALSE(y.linhas[20].listadaNoMes(0, true));
    // Attributes of the chart: analytic flag, reduced number, parent, level, activity.
    const YearRow& caixa = y.linhas[6];
    EXPECT_TRUE(caixa.analitica);
    EXPECT_EQ(caixa.conta, "101");
    EXPECT_EQ(caixa.classificacaoPai, "1.1.01.001");
    // The level is the number of parts in the classification: 1.1.01.001.0001 has five.
    EXPECT_EQ(caixa.nivel, 5);
    EXPECT_EQ(caixa.descricaoConta, "Caixa Geral");
    // descricao is indented by four spaces for each level below the first, so level 5 gets
    // sixteen; descricaoConta above is the bare name.
    EXPECT_EQ(caixa.descricao, "                Caixa Geral");
    EXPECT_FALSE(y.linhas[0].analitica);
    // A level 1 row has no parent, which is shown as an empty string.
    EXPECT_TRUE(y.linhas[0].classificacaoPai.isEmpty());
    EXPECT_FALSE(y.linhas[12].contaAtiva);
    // 3.1.10 lies under 3.1.1 in the statement's tree, but its parent is the level-2 3.1.
    EXPECT_EQ(y.linhas[20].classificacaoPai, "3.1");
    // The chart lists every account, those without amounts too.
    EXPECT_EQ(y.plano.size(), 22u);

    const YearCheck check = CheckYear(y, request);
    EXPECT_TRUE(check.confere());
    ASSERT_EQ(check.meses.size(), 2u);
    // The month's totals equal the sums of the level 1 rows, so no amount is counted again at
    // deeper levels: debits 25050 + 0 + 0 + 20000, credits 20000 + 0 + 25050 + 0, both 45050.
    EXPECT_EQ(check.meses[0].debitos, 45050);
    EXPECT_EQ(check.meses[0].creditos, 45050);
    // March in the same way: debits 141480 + 4000 + 0 + 70030, credits 70030 + 0 + 14000 + 131480,
    // both 215510.
    EXPECT_EQ(check.meses[1].debitos, 215510);
    EXPECT_EQ(check.meses[1].creditos, 215510);
    EXPECT_TRUE(check.quebras.empty());
    const QStringList text = check.texto(y);
    // The text has the months first, in order, and the continuity line at the end.
    EXPECT_EQ(text.last(), QString::fromUtf8("Continuidade: cada mês abre com o saldo final do mês "
                                             "anterior, conta a conta"));
    EXPECT_EQ(text[0], QString::fromUtf8("02/2024 Conferência: débitos = créditos = 450,50; saldos "
                                         "de nível 1 somam 0,00"));
}

// Without the closing entries the months' debits and credits come from the journal without
// origin 9 (and without the entries of no origin, E4 and E10), as the monthly trial balance
// takes them; the closing entries themselves (E5, E11) are counted apart, and continuity
// holds on the balances with them.
TEST_P(Year, ClosingEntriesLeftOutAndCountedApart) {
    YearRequest request = fevMar2024();
    request.pedido.desconsiderarEncerramento = true;
    request.pedido.classificacao = QStringLiteral("3");
    const YearResult y = RunYearStatement(request);
    // February ends at -150000 yet March opens at -130000: the displayed closing leaves out
    // February's closing entry of 20000, while the next opening includes it. March is then -130000
    // + 30 - 131480 = -261450.
    expectRows(y, {
                      {"3", true, {-150000, 0, 0, -150000}, {-130000, 30, 131480, -261450}},
                      {"3.1", true, {-150000, 0, 0, -150000}, {-130000, 30, 131480, -261450}},
                      {"3.1.1", true, {-150000, 0, 0, -150000}, {-130000, 30, 131480, -261450}},
                      {"3.1.10", true, {0, 0, 0, 0}, {0, 30, 30, 0}},
                  });
    // Row 2 is 3.1.1. Beside the displayed amounts each month keeps the full totals and the
    // closing entries' share, so both balances can be had from it.
    const YearAmounts& vendasFev = y.linhas[2].meses[0];
    EXPECT_EQ(vendasFev.debitoTotal, 20000);
    EXPECT_EQ(vendasFev.creditoTotal, 0);
    // The whole February debit is the closing entry, which is why the displayed debit in the table
    // above is 20000 - 20000 = 0.
    EXPECT_EQ(vendasFev.debitoEncerramento, 20000);
    // The balance with the closing entry, -150000 + 20000 = -130000, is what March opens with.
    // Continuity is judged on this value and not on the displayed one.
    EXPECT_EQ(vendasFev.saldoFinal(), -130000);
    const YearAmounts& vendasMar = y.linhas[2].meses[1];
    EXPECT_EQ(vendasMar.debitoTotal, 70030);
    EXPECT_EQ(vendasMar.creditoTotal, 131480);
    // 70030 in total less 70000 of closing leaves the 30 displayed as March's debit.
    EXPECT_EQ(vendasMar.debitoEncerramento, 70000);
    EXPECT_EQ(vendasMar.creditoEncerramento, 0);
    EXPECT_EQ(vendasMar.saldoFinal(), -191450);
    // Takes the closing entry back out of the final balance: -191450 - 70000 = -261450, the same
    // as the displayed closing.
    EXPECT_EQ(vendasMar.saldoAntesDoEncerramento(), -261450);
    const YearCheck check = CheckYear(y, request);
    EXPECT_TRUE(check.quebras.empty());
    // Group 3 alone need not balance, as March shows with 70030 against 131480, so the test of
    // debits against credits does not apply here.
    EXPECT_FALSE(check.meses[0].aplica);  // a classification filter
    // A check that does not apply does not count as a failure; the result rests on the continuity
    // alone.
    EXPECT_TRUE(check.confere());
    // The prefix is taken literally: "_" is no wildcard.
    request.pedido.classificacao = QStringLiteral("3._");
    // As a pattern with a wildcard, "3._" would have matched 3.1 and returned rows.
    EXPECT_TRUE(RunYearStatement(request).linhas.empty());
}

// Runs the same range twice, first with the rows that have amounts and then with todasAsLinhas.
TEST_P(Year, LevelLimitBranchIdsAndHiding) {
    YearRequest request = fevMar2024();
    // Deeper rows are left out of the list, but their amounts stay in the parents: 1.1 still shows
    // the 25050 that belongs to an account of level 5.
    request.pedido.nivel = 2;
    // The request still names three branch codes; the amounts below show that the id given here
    // narrows the statement to one branch.
    request.idsFiliais = std::vector<double>{static_cast<double>(ledger.filial2)};
    YearResult y = RunYearStatement(request);
    // Branch 2 alone: E4 in February, E10 and E12 in March.
    expectRows(y, {
                      {"1", true, {0, 25050, 0, 25050}, {25050, 18000, 0, 43050}},
                      {"1.1", true, {0, 25050, 0, 25050}, {25050, 18000, 0, 43050}},
                      {"2", true, {0, 0, 25050, -25050}, {-25050, 0, 10000, -35050}},
                      {"2.1", true, {0, 0, 25050, -25050}, {-25050, 0, 10000, -35050}},
                      {"3", true, {0, 0, 0, 0}, {0, 0, 8000, -8000}},
                      {"3.1", true, {0, 0, 0, 0}, {0, 0, 8000, -8000}},
                  });
    // Every row of the statement, the inactive groups and the inactive 4 included.
    request.todasAsLinhas = true;
    y = RunYearStatement(request);
    QStringList got;
    // The asterisk marks the rows of inactive accounts, which otherwise share the classification
    // of the active ones.
    for (const YearRow& r : y.linhas) got << r.classificacao + (r.subcontasAtivas ? "" : "*");
    // The comparison covers the order too: within one classification the active row precedes the
    // inactive one. The level limit of 2 still holds.
    EXPECT_EQ(got.join(' '), "1 1* 1.1 1.1* 2 2.1 3 3.1 4 4* 4.1") << got.join(' ').toStdString();
}

// December 2023 to May 2024: months without entries before, between and after them, across
// the turn of the year. Caixa Geral (head office): 100,00 D on 10/01, the closing 200,00 C
// on 28/02, March as above, 999,99 D on 01/04. Clientes Nacionais: 500,00 D at branch 1 in
// January and 80,00 D at branch 2 in March, each branch's balance carried on its own.
TEST_P(Year, MonthsWithoutEntriesOpenWithTheLastBalanceBeforeThem) {
    // anoFinal stays at 2024 from the helper, so the range runs from 12/2023 to 05/2024, six
    // months.
    YearRequest request = fevMar2024();
    request.pedido.mes = 12;
    request.pedido.ano = 2023;
    request.mesFinal = 5;
    const YearResult y = RunYearStatement(request);
    ASSERT_EQ(y.meses(), 6u);
    struct Case {
        const char* classificacao;
        std::vector<Month> meses;
    };
    // In each list a month opens with the closing of the one before. Caixa Geral goes 0, then
    // 100000, then 100000 - 20000 = 80000, then 80000 + 30 - 70030 = 10000, then 10000 + 99999 =
    // 109999, which May repeats without any entry.
    const Case cases[] = {
        {"1.1.01.001.0001",
         {{0, 0, 0, 0},
          {0, 100000, 0, 100000},
          {100000, 0, 20000, 80000},
          {80000, 30, 70030, 10000},
          {10000, 99999, 0, 109999},
          {109999, 0, 0, 109999}}},
        {"1.1.02.001",
         {{0, 0, 0, 0},
          {0, 50000, 0, 50000},
          {50000, 0, 0, 50000},
          {50000, 8000, 0, 58000},
          {58000, 0, 0, 58000},
          {58000, 0, 0, 58000}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.classificacao);
        // Looked up by classification, not by position, so the test does not depend on which other
        // rows this longer range lists. The activity flag is needed because a classification can
        // occur twice.
        const auto row = std::find_if(y.linhas.begin(), y.linhas.end(), [&](const YearRow& r) {
            return r.classificacao == QString::fromUtf8(c.classificacao) && r.subcontasAtivas;
        });
        // Stops the test before the iterator is dereferenced below.
        ASSERT_NE(row, y.linhas.end());
        // Each case holds six months, the number asserted for the result above, so k stays within
        // both lists.
        for (size_t k = 0; k < c.meses.size(); ++k) {
            SCOPED_TRACE(y.rotuloMes(k).toStdString());
            EXPECT_EQ(row->meses[k].saldoAnterior, c.meses[k].anterior);
            EXPECT_EQ(row->meses[k].debito, c.meses[k].debito);
            EXPECT_EQ(row->meses[k].credito, c.meses[k].credito);
            EXPECT_EQ(row->meses[k].saldoAtual(), c.meses[k].atual);
        }
    }
    EXPECT_TRUE(CheckYear(y, request).confere());
}

TEST_P(Year, RangesThatRunBackwardsOrLeaveTheYearAreRefused) {
    YearRequest r = fevMar2024();
    // Only the end moves, to 01/2024, one month before the start.
    r.mesFinal = 1;
    // A try block instead of EXPECT_THROW, because the message is checked as well. FAIL is reached
    // only if nothing was thrown; an exception of another type is not caught here and fails the
    // test.
    try {
        RunYearStatement(r);
        FAIL() << "accepted";
    } catch (const ETrialBalanceInput& e) {
        EXPECT_EQ(e.Message(), QString::fromUtf8("O mês final (01/2024) é anterior ao mês inicial "
                                                 "(02/2024)."));
    }
    // February 2024 to February 2025 counts both ends: 12 months and one more make 13.
    r.mesFinal = 2;
    r.anoFinal = 2025;
    try {
        RunYearStatement(r);
        FAIL() << "accepted";
    } catch (const ETrialBalanceInput& e) {
        EXPECT_TRUE(e.Message().contains(QString::fromUtf8("tem 13 meses")))
            << e.Message().toStdString();
    }
    // With the end back at 02/2024 the range is a valid single month, so the refusal has to come
    // from the branch code.
    r.pedido.filiais = {"7"};
    r.anoFinal = 2024;
    EXPECT_THROW(RunYearStatement(r), ETrialBalanceInput);
}

// A fiscal year from March to February: February and March 2024 lie in two.
class YearFiscal : public Year {
  protected:
    void customize(server::Connection& c) override {
        server::Builder b(c);
        b.addFiscalYear({1, "2023-03-01", "2024-02-29", 1, 0, "", "", "", ""});
        // Starts on the day after the first year ends, 2024 being a leap year, so there is no gap
        // between the two.
        b.addFiscalYear({1, "2024-03-01", "2025-02-28", 2, 0, "", "", "", ""});
    }
};

TEST_P(YearFiscal, ARangeAcrossTwoFiscalYearsIsRefused) {
    try {
        RunYearStatement(fevMar2024());
        FAIL() << "accepted";
    } catch (const ETrialBalanceInput& e) {
        EXPECT_EQ(e.Message(),
                  QString::fromUtf8("O período de 02/2024 a 03/2024 passa do exercício "
                                    "de 01/03/2023 a 29/02/2024: informe meses de um "
                                    "mesmo exercício."));
    }
    // March to December 2024 lies wholly within the second fiscal year and is accepted: 12 - 3 + 1
    // = 10 months.
    YearRequest r = fevMar2024();
    r.pedido.mes = 3;
    r.mesFinal = 12;
    EXPECT_EQ(RunYearStatement(r).meses(), 10u);
}

// The daily totals of Banco in February raised by one cent, the running balances left as
// they were: February closes at 250,51 and March opens at 250,50.
class YearBroken : public Year {
  protected:
    // Reads ledger.banco, so the account must already exist when this runs. The statement adds a
    // cent to each matching daily row; the one-cent difference expected below therefore needs a
    // single February row for this account.
    void customize(server::Connection& c) override {
        c.exec(
            "UPDATE VELOR_FIS_SALDO_CONTA SET TOTAL_DEBITO = TOTAL_DEBITO + 0.01 "
            "WHERE CODIGO_CONTA_CONTABIL = " +
            std::to_string(ledger.banco) + " AND DATA LIKE '2024-02-%'");
    }
};

TEST_P(YearBroken, ABreakNamesTheAccountTheMonthAndBothAmounts) {
    const YearRequest request = fevMar2024();
    const YearResult y = RunYearStatement(request);
    const YearCheck check = CheckYear(y, request);
    EXPECT_FALSE(check.confere());
    // The extra cent makes the debits 45051 against credits of 45050.
    EXPECT_FALSE(check.meses[0].confere());  // February's debits no longer equal its credits
    // March's own debits and credits were not touched, so only the join between the two months is
    // wrong.
    EXPECT_TRUE(check.meses[1].confere());
    // The account and its four ancestors.
    QStringList broken;
    // A break refers to its row by index in y.linhas and to its month by the index of the month
    // that opens wrongly: 1 is March.
    for (const ContinuityBreak& b : check.quebras) {
        broken << y.linhas[b.linha].classificacao;
        EXPECT_EQ(b.mes, 1u);
        // 25051 at the end of February less 25050 at the opening of March. The parents show the
        // same cent because they sum the account.
        EXPECT_EQ(b.fechamentoAnterior - b.abertura, 1);
    }
    EXPECT_EQ(broken.join(' '), "1 1.1 1.1.01 1.1.01.001 1.1.01.001.0002");
    const QStringList text = check.texto(y);
    // The list is searched for a whole line, so the two leading spaces matter. The description
    // appears here without the indentation of its level.
    EXPECT_TRUE(text.contains(QString::fromUtf8(
        "  conta 1.1.01.001.0002 Banco Alfa S.A. conta movimento 12345-6 agência 0001 praça de São "
        "Paulo, capital: saldo final de 02/2024 250,51 D, saldo anterior de 03/2024 250,50 D")))
        << text.join('\n').toStdString();
}

// GoogleTest does not pass parameterized tests on to derived fixtures: each suite needs its own
// instantiation, and YearFiscal and YearBroken run only the tests declared under their names.
INSTANTIATE_TEST_SUITE_P(Engines, Year,
                         ::testing::Values(pgtest::Engine::SQLite, pgtest::Engine::PostgreSQL),
                         pgtest::engineName);
INSTANTIATE_TEST_SUITE_P(Engines, YearFiscal,
                         ::testing::Values(pgtest::Engine::SQLite, pgtest::Engine::PostgreSQL),
                         pgtest::engineName);
INSTANTIATE_TEST_SUITE_P(Engines, YearBroken,
                         ::testing::Values(pgtest::Engine::SQLite, pgtest::Engine::PostgreSQL),
                         pgtest::engineName);

// The demo: for both years and both closing modes, each month's column equals that month's
// own trial balance, row by row and to the cent.
class YearDemo : public ::testing::TestWithParam<pgtest::Engine> {
  protected:
    const std::string& path = testsupport::demoFile();
};

// Amounts are compared as whole cents, which keeps the test exact to the last digit.
std::int64_t centsOf(TField& f) { return f.AsCents(); }

// Uses the monthly statement as the reference for the yearly one: a single run gives twelve
// columns, and each is compared with a separate run of RunTrialBalance for that month.
TEST_P(YearDemo, EveryMonthEqualsItsOwnTrialBalance) {
    TDatabase db;
    db.DatabaseName = QStringLiteral("Data_Base");
    std::unique_ptr<server::Connection> conn;
    std::unique_ptr<pgtest::TempPgDatabase> serverDb;
    // Declared last of the three, so it is destroyed before the SQLite connection or the temporary
    // database it works on.
    std::unique_ptr<db::Connection> engine;
    if (GetParam() == pgtest::Engine::PostgreSQL) {
        serverDb = std::make_unique<pgtest::TempPgDatabase>("velor_demo");
        engine = db::connect(QString::fromStdString(serverDb->url()));
    } else {
        conn = server::Connection::open(path);
        engine = std::make_unique<db::SqliteConnection>(*conn);
    }
    // The handle is the plain address of the engine and carries no ownership; the unique_ptr above
    // has to keep the engine alive while statements run.
    db.SetHandle(reinterpret_cast<std::uintptr_t>(engine.get()));
    int months = 0;
    for (int ano : {2023, 2024})
        for (bool sem : {false, true}) {
            YearRequest r;
            r.pedido.empresa = 1;
            r.pedido.filiais = {"0", "1", "2", "3"};
            r.pedido.mes = 1;
            r.pedido.ano = ano;
            r.pedido.desconsiderarEncerramento = sem;
            r.mesFinal = 12;
            r.anoFinal = ano;
            const YearResult y = RunYearStatement(r);
            const YearCheck check = CheckYear(y, r);
            EXPECT_TRUE(check.confere()) << check.texto(y).join('\n').toStdString();
            TrialBalanceStatements st;
            for (int mes = 1; mes <= 12; ++mes) {
                SCOPED_TRACE(std::to_string(mes) + "/" + std::to_string(ano) +
                             (sem ? " sem encerramento" : ""));
                // Copying the yearly request keeps company, branches, year and closing mode the
                // same, so the month is the only difference.
                TrialBalanceRequest m = r.pedido;
                m.mes = mes;
                RunTrialBalance(st, m);
                TQuery& q = st.Q_Relatorio;
                const size_t i = static_cast<size_t>(mes - 1);
                // The yearly result keeps a row if some month needs it; this picks the ones the
                // month itself would list. The pointers stay valid because y is const and outlives
                // the loop.
                std::vector<const YearRow*> listed;
                for (const YearRow& row : y.linhas)
                    if (row.listadaNoMes(i, true)) listed.push_back(&row);
                // The counts must agree first, since the loop below indexes listed by the cursor's
                // position.
                ASSERT_EQ(static_cast<size_t>(q.RecordCount()), listed.size());
                size_t k = 0;
                // k advances together with the cursor, so rows are paired by order and a row out
                // of place fails on its classification.
                for (q.First(); !q.Eof(); q.Next(), ++k) {
                    const YearRow& row = *listed[k];
                    const YearAmounts& a = row.meses[i];
                    ASSERT_EQ(q.FieldByName("CLASSIFICACAO").AsString(), row.classificacao);
                    ASSERT_EQ(q.FieldByName("DESCRICAO").AsString(), row.descricao);
                    ASSERT_EQ(q.FieldByName("CONTA").AsString(), row.conta);
                    ASSERT_EQ(centsOf(q.FieldByName("SALDO_ANTERIOR")), a.saldoAnterior);
                    ASSERT_EQ(centsOf(q.FieldByName("VALOR_DEBITO")), a.debito);
                    ASSERT_EQ(centsOf(q.FieldByName("VALOR_CREDITO")), a.credito);
                    ASSERT_EQ(centsOf(q.FieldByName("MOVIMENTO")), a.movimento());
                    ASSERT_EQ(centsOf(q.FieldByName("SALDO_ATUAL")), a.saldoAtual());
                }
                // Reached only when the whole month matched, because a failed ASSERT leaves the
                // test.
                ++months;
            }
        }
    // Two years, two closing modes and twelve months: 2 x 2 x 12 = 48.
    EXPECT_EQ(months, 48);
}

INSTANTIATE_TEST_SUITE_P(Engines, YearDemo,
                         ::testing::Values(pgtest::Engine::SQLite, pgtest::Engine::PostgreSQL),
                         pgtest::engineName);

}  // namespace

namespace {

// `balancete trial-balance --de --ate` on the ledger's file.
class ComparativeCommand : public tbtest::LedgerTest {
  protected:
    // Adds a user with access to companies 1 to 6; the same name is looked for in the PDF's header
    // and footer text. The cent is added only when the flag is set.
    void customize(server::Connection& c) override {
        server::Builder b(c);
        b.addUser("VELOR");
        for (int co = 1; co <= 6; ++co) b.grant("VELOR", co);
        if (broken)
            c.exec(
                "UPDATE VELOR_FIS_SALDO_CONTA SET TOTAL_DEBITO = TOTAL_DEBITO + 0.01 "
                "WHERE CODIGO_CONTA_CONTABIL = " +
                std::to_string(ledger.banco) + " AND DATA LIKE '2024-02-%'");
    }
    using Result = testcli::Run;
    // Puts the database, the company and the branches in front of the test's own options, so each
    // test states only what it varies.
    Result run(const QStringList& args) {
        return testcli::balancete(QStringList{"trial-balance", "--db",
                                              QString::fromStdString(path()), "--empresa", "1",
                                              "--filiais", "0,1,2"} +
                                  args);
    }
    // Read by customize during set-up; changing it in the body of a test would come too late.
    bool broken = false;
};

TEST_F(ComparativeCommand, CsvHasAColumnPerMonthAndThePeriod) {
    Result r = run({"--de", "02/2024", "--ate", "03/2024", "--csv", "--check"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // One header and the 21 rows of the two-month statement. The successful check adds no line to
    // the CSV.
    ASSERT_EQ(r.lines.size(), 1 + 21);
    // A signed amount takes two columns, the absolute value and its D or C.
    EXPECT_EQ(r.lines[0],
              "CLASSIFICACAO,CONTA,DESCRICAO,SALDO_ANTERIOR,SIGLA_SALDO_ANTERIOR,"
              "MOVIMENTO_2024_02,SIGLA_MOVIMENTO_2024_02,MOVIMENTO_2024_03,SIGLA_MOVIMENTO_2024_03,"
              "MOVIMENTO,SIGLA_MOVIMENTO,SALDO_ATUAL,SIGLA_SALDO_ATUAL");
    // Caixa: 1.000,00 before February, 200,00 out in February, 700,00 in March.
    EXPECT_EQ(r.lines[7], QString::fromUtf8("1.1.01.001.0001,101,                Caixa Geral,"
                                            "\"1.000,00\",D,\"200,00\",C,\"700,00\",C,\"900,00\",C,"
                                            "\"100,00\",D"));
    // Aplicações moved in March only; Devoluções' debits and credits cancel.
    EXPECT_EQ(r.lines[9], QString::fromUtf8("1.1.01.001.0003,103,                Aplicações Zeta,"
                                            "\"0,00\",,\"0,00\",,\"100,00\",D,\"100,00\",D,"
                                            "\"100,00\",D"));
    // A zero amount has an empty letter. The 0,30 debited and credited in March cancels, so the
    // movement is zero although the row had entries.
    EXPECT_EQ(r.lines[21], QString::fromUtf8("3.1.10,310,        Devoluções,\"0,00\",,\"0,00\",,"
                                             "\"0,00\",,\"0,00\",,\"0,00\","));

    // With --saldos the monthly columns hold each month's closing balance in place of its
    // movement; the columns for the whole period stay the same.
    r = run({"--de", "02/2024", "--ate", "03/2024", "--csv", "--saldos"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(
        r.lines[0].contains("SALDO_ANTERIOR,SIGLA_SALDO_ANTERIOR,SALDO_2024_02,"
                            "SIGLA_SALDO_2024_02,SALDO_2024_03,SIGLA_SALDO_2024_03,"
                            "MOVIMENTO,"));
    // 1.000,00 less 200,00 gives 800,00 after February, and less a further 700,00 gives 100,00
    // after March, which is also the final balance.
    EXPECT_EQ(r.lines[7], QString::fromUtf8("1.1.01.001.0001,101,                Caixa Geral,"
                                            "\"1.000,00\",D,\"800,00\",D,\"100,00\",D,\"900,00\",C,"
                                            "\"100,00\",D"));
}

TEST_F(ComparativeCommand, TableJsonAndTheCheckOfTheRange) {
    Result r = run({"--de", "02/2024", "--ate", "03/2024"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.lines[0], "Balancete Comparativo");
    EXPECT_EQ(r.lines[3], QString::fromUtf8("Referência: Fevereiro a Março de 2024"));
    EXPECT_TRUE(QRegularExpression("^Classificação +Red\\. +Descrição +Saldo Anterior +02/2024 "
                                   "+03/2024 +Movimento +Saldo Atual$")
                    .match(r.lines[5])
                    .hasMatch())
        << r.lines[5].toStdString();
    EXPECT_EQ(r.lines.last(), QString::fromUtf8("Continuidade: cada mês abre com o saldo final do "
                                                "mês anterior, conta a conta"));
    // The output ends with one line for each month and then the continuity, so February is third
    // from the end.
    EXPECT_EQ(r.lines[r.lines.size() - 3],
              QString::fromUtf8("02/2024 Conferência: débitos = créditos = 450,50; saldos de "
                                "nível 1 somam 0,00"));

    r = run({"--de", "02/2024", "--ate", "03/2024", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonObject doc = QJsonDocument::fromJson(r.lines.join('\n').toUtf8()).object();
    EXPECT_EQ(doc["meses"].toArray().size(), 2);
    EXPECT_EQ(doc["meses"].toArray()[1].toString(), "2024_03");
    // Index 6 is the same Caixa Geral row as in the statement; the CSV has it at 7 because of its
    // header.
    const QJsonObject caixa = doc["linhas"].toArray()[6].toObject();
    EXPECT_EQ(caixa["classificacao"].toString(), "1.1.01.001.0001");
    // The JSON gives amounts in whole currency units with decimals, not in cents: 100000 becomes
    // 1000.0.
    EXPECT_EQ(caixa["saldo_anterior"].toDouble(), 1000.0);
    EXPECT_EQ(caixa["meses"].toArray()[0].toObject()["saldo_atual"].toDouble(), 800.0);
    EXPECT_EQ(caixa["meses"].toArray()[1].toObject()["credito"].toDouble(), 700.30);
    EXPECT_EQ(caixa["saldo_atual"].toDouble(), 100.0);
    const QJsonObject conf = doc["conferencia"].toObject();
    EXPECT_TRUE(conf["confere"].toBool());
    EXPECT_TRUE(conf["continuidade"].toObject()["confere"].toBool());
    EXPECT_EQ(conf["meses"].toArray()[1].toObject()["debitos"].toDouble(), 2155.10);
}

class ComparativeCommandBroken : public ComparativeCommand {
  protected:
    void SetUp() override {
        // Has to be set before the base SetUp, which prepares the ledger that customize alters.
        broken = true;
        ComparativeCommand::SetUp();
    }
};

TEST_F(ComparativeCommandBroken, CheckExitsOneNamingTheBreak) {
    Result r = run({"--de", "02/2024", "--ate", "03/2024", "--csv", "--check"});
    // --check turns a failed check into exit code 1 and its findings are read from the error
    // output, apart from the CSV.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QString::fromUtf8(
        "conta 1.1.01.001.0002 Banco Alfa S.A. conta movimento 12345-6 agência 0001 praça de São "
        "Paulo, capital: saldo final de 02/2024 250,51 D, saldo anterior de 03/2024 250,50 D")))
        << r.err.toStdString();
    EXPECT_TRUE(
        r.err.contains(QString::fromUtf8("02/2024 Conferência: débitos 450,51 ≠ créditos "
                                         "450,50")))
        << r.err.toStdString();
    // Without --check the same output, exit 0.
    r = run({"--de", "02/2024", "--ate", "03/2024"});
    EXPECT_EQ(r.exitCode, 0);
    // Five breaks for one altered account: the account itself and its four ancestors.
    EXPECT_TRUE(r.lines.join('\n').contains(
        QString::fromUtf8("Continuidade: 5 quebra(s) de saldo entre meses")));
}

TEST_F(ComparativeCommand, BadRangesAreRefused) {
    // Exit code 2 stands for options that are malformed or do not go together, 1 for a well-formed
    // range that the statement itself refuses. says is a fragment to be found in the error output.
    struct Case {
        QStringList args;
        int exitCode;
        const char* says;
    } cases[] = {
        {{"--de", "02/2024"}, 2, "o comparativo pede --de e --ate"},
        {{"--de", "2/24", "--ate", "03/2024"}, 2, "--de deve ser um mês no formato MM/AAAA"},
        {{"--de", "02/2024", "--ate", "13/2024"}, 2, "--ate deve ser um mês no formato MM/AAAA"},
        {{"--de", "02/2024", "--ate", "03/2024", "--mes", "3"}, 2, "use --de e --ate ou --mes"},
        {{"--mes", "3", "--ano", "2024", "--saldos"}, 2, "--saldos pede --de e --ate"},
        {{"--de", "03/2024", "--ate", "02/2024"}, 1, "O mês final (02/2024) é anterior"},
        {{"--de", "01/2024", "--ate", "01/2025"}, 1, "tem 13 meses"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const Result r = run(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << r.err.toStdString();
        // A refused command leaves the standard output empty, so a partial statement cannot be
        // taken for a result.
        EXPECT_TRUE(r.lines.isEmpty());
    }
}

}  // namespace

namespace {

// `balancete report --xlsx` of a range, read back by openpyxl: the columns of the CSV with
// signed amounts, the level, the outline, the frozen header, the filter and the check.
TEST_F(ComparativeCommand, WorkbookOutlinedFrozenAndFiltered) {
    // The directory and the workbook in it are removed when this object goes out of scope, so it
    // has to outlive the reading below.
    QTemporaryDir dir;
    const QString file = dir.filePath("comparativo.xlsx");
    const testcli::Run r = testcli::balancete({"report", "--db", QString::fromStdString(path()),
                                               "--empresa", "1", "--filiais", "0,1,2", "--de",
                                               "02/2024", "--ate", "03/2024", "--xlsx", file});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const auto book = testsupport::readWorkbook(file);
    ASSERT_EQ(book.size(), 2u);
    EXPECT_EQ(book[0].name, "Comparativo");
    EXPECT_EQ(book[1].name, QString::fromUtf8("Conferência"));
    const testsupport::WorkbookSheet& ws = book[0];
    // Joins a sheet row into one string for comparison. Its parameter r hides the command's result
    // r inside the lambda.
    auto row = [&](size_t r) {
        QStringList cells;
        for (size_t c = 0; c < ws.rows.at(r).size(); ++c) cells << ws.at(r, c);
        return cells.join('|');
    };
    EXPECT_EQ(row(0),
              "CLASSIFICACAO|CONTA|DESCRICAO|SALDO_ANTERIOR|SIGLA_SALDO_ANTERIOR|"
              "MOVIMENTO_2024_02|SIGLA_MOVIMENTO_2024_02|MOVIMENTO_2024_03|"
              "SIGLA_MOVIMENTO_2024_03|MOVIMENTO|SIGLA_MOVIMENTO|SALDO_ATUAL|"
              "SIGLA_SALDO_ATUAL|NIVEL");
    // Unlike the CSV, credits are negative numbers here, -200 for 200,00 C, and the letter is
    // still given beside them.
    EXPECT_EQ(row(7),
              "1.1.01.001.0001|101|                Caixa Geral|1000|D|-200|C|-700|C|"
              "-900|C|100|D|5");
    // A2 as the freeze point keeps the first row, the headings, in view.
    EXPECT_EQ(ws.freeze, "A2");
    // N is the fourteenth column, matching the fourteen headings, and 22 is the header plus 21
    // rows.
    EXPECT_EQ(ws.filter, "A1:N22");
    // Parents stand above their details, so the outline must not expect summary rows below the
    // group.
    EXPECT_EQ(ws.summaryBelow, std::optional<bool>(false));
    // The header's entry is skipped. The outline level is the account's level less one: Caixa
    // Geral has NIVEL 5 and outline 4.
    EXPECT_EQ(std::vector<int>(ws.levels.begin() + 1, ws.levels.end()),
              std::vector<int>({0, 0, 1, 1, 2, 3, 4, 4, 4, 2, 2, 3, 3, 0, 1, 2, 2, 0, 1, 2, 2}));
    EXPECT_EQ(book[1].at(0, 1), "confere");
}

}  // namespace

namespace {

// `balancete report --pdf` of a range: landscape A4 with the monthly report's header and
// footer; twelve months and the period's columns on one page's width.
TEST_F(ComparativeCommand, PdfIsLandscapeWithTheHeaderFooterAndTwelveMonths) {
    QTemporaryDir dir;
    const QString file = dir.filePath("comparativo.pdf");
    const testcli::Run r = testcli::balancete({"report", "--db", QString::fromStdString(path()),
                                               "--empresa", "1", "--filiais", "0,1,2", "--de",
                                               "01/2024", "--ate", "12/2024", "--pdf", file});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString meta = testsupport::pdfInfo(file).text;
    // Landscape, since the width of 842 exceeds the height; the height is accepted as 595 or 596
    // because the exact A4 measure is not a whole number of points.
    EXPECT_TRUE(meta.contains(QRegularExpression("Page size: +842 x 59[56] pts \\(A4\\)")))
        << meta.toStdString();
    // Fourteen or more columns must not spill over: the whole ledger has to fit on a single page.
    EXPECT_TRUE(meta.contains(QRegularExpression("Pages: +1\\n"))) << meta.toStdString();
    const QString text = testsupport::pdfText(file);
    for (const char* expected :
         {"Balancete Comparativo", "Empresa: ( 01) Alfa Comércio Ltda", "Filial: <Todas>",
          "Referência: Janeiro a Dezembro de 2024", "Usuário:", "VELOR", "Emissão:", "Página:"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected;
    // One line of headings with every month, then Caixa: 1.000,00 in January, 200,00 out in
    // February, 0,30 in and 700,30 out in March, 999,99 in April; 1.099,99 at the end.
    EXPECT_TRUE(text.contains(QRegularExpression(
        "Classificação +Red\\. +Descrição +Saldo Anterior +01/2024 +02/2024 +03/2024 +04/2024 "
        "+05/2024 +06/2024 +07/2024 +08/2024 +09/2024 +10/2024 +11/2024 +12/2024 +Movimento "
        "+Saldo Atual")))
        << text.toStdString();
    // The eight plain zeros are May to December. The opening is 0,00, so movement and final
    // balance agree: 1.000,00 - 200,00 - 700,00 + 999,99 = 1.099,99.
    EXPECT_TRUE(text.contains(QRegularExpression(
        "1\\.1\\.01\\.001\\.0001 +101 +Caixa Geral +0,00 +1\\.000,00 D +200,00 C +700,00 C "
        "+999,99 D( +0,00){8} +1\\.099,99 D +1\\.099,99 D")))
        << text.toStdString();
}

}  // namespace

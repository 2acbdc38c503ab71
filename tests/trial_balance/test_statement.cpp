// The trial balance statement on a small ledger, on each engine: every amount below was
// worked out by hand from the entries listed in Ledger.h.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "platform/core/FormatSettings.h"
#include "routines/U_VELOR.h"
#include "tests/support/TrialBalanceColumns.h"
#include "tests/trial_balance/Ledger.h"
#include "trial_balance/TrialBalanceStatements.h"

using namespace trial_balance;

namespace {

// One line of the statement as the dataset returns it. Amounts are signed reais, debit balances
// positive and credit balances negative, and the letters are read from their own columns rather
// than worked out here.
struct Row {
    QString classificacao;
    QVariant conta;  // invalid for an account with sub-accounts
    QString descricao;
    double saldoAnterior = 0, movimento = 0, saldoAtual = 0, debito = 0, credito = 0;
    QString siglaAnterior, siglaMovimento, siglaAtual;
    QString ordem;
    int nivel = 0;
};

// Copies the whole result into memory in its own order. It goes back to the first row before
// reading and leaves the cursor at the end, so a test that then reads the dataset directly calls
// First again.
std::vector<Row> readRows(TQuery& q) {
    std::vector<Row> rows;
    for (q.First(); !q.Eof(); q.Next()) {
        Row r;
        r.classificacao = q.FieldByName("CLASSIFICACAO").AsString();
        // A null number leaves the variant invalid, which keeps an account with sub-accounts apart
        // from an account whose reduced number is 0, read as the text "0".
        if (!q.FieldByName("CONTA").IsNull()) r.conta = q.FieldByName("CONTA").AsString();
        r.descricao = q.FieldByName("DESCRICAO").AsString();
        r.saldoAnterior = q.FieldByName("SALDO_ANTERIOR").AsFloat();
        r.siglaAnterior = q.FieldByName("SIGLA_SALDO_ANTERIOR").AsString();
        r.movimento = q.FieldByName("MOVIMENTO").AsFloat();
        r.siglaMovimento = q.FieldByName("SIGLA_MOVIMENTO").AsString();
        r.saldoAtual = q.FieldByName("SALDO_ATUAL").AsFloat();
        r.siglaAtual = q.FieldByName("SIGLA_SALDO_ATUAL").AsString();
        r.ordem = q.FieldByName("ORDEM").AsString();
        r.debito = q.FieldByName("VALOR_DEBITO").AsFloat();
        r.credito = q.FieldByName("VALOR_CREDITO").AsFloat();
        r.nivel = q.FieldByName("NIVEL").AsInteger();
        rows.push_back(r);
    }
    return rows;
}

// Keeps order and repetitions, so a comparison also checks the sorting and the accounts listed
// twice.
QStringList classificacoes(const std::vector<Row>& rows) {
    QStringList out;
    for (const Row& r : rows) out << r.classificacao;
    return out;
}

// The letter the statement should show for a signed amount: -690.50 gives C, 714.50 gives D, and
// zero gives no letter at all.
QString sigla(double v) { return v < 0 ? "C" : v > 0 ? "D" : ""; }

// One expected row: amounts in reais, exact to the cent; letters follow the signs.
struct Expected {
    const char* classificacao;
    const char* conta;  // nullptr: an account with sub-accounts
    // In each row movimento is debito less credito and atual is anterior plus movimento: 1414.80 -
    // 700.30 = 714.50, and 1550.50 + 714.50 = 2265.00. The order here differs from that of Row, so
    // values are matched by name below.
    double anterior, debito, credito, movimento, atual;
};

// Compares amounts with ==: a result must be the exact double of its decimal value, so a
// residue such as 5.55e-17 fails.
void expectRows(const std::vector<Row>& rows, const std::vector<Expected>& expected) {
    // The loop indexes both lists by the same position, so a difference in size must stop here.
    // The assertion leaves only this helper, and the calling test goes on.
    ASSERT_EQ(rows.size(), expected.size()) << classificacoes(rows).join(" | ").toStdString();
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        const Expected& e = expected[i];
        SCOPED_TRACE("row " + std::to_string(i) + " " + e.classificacao);
        EXPECT_EQ(r.classificacao, QString::fromUtf8(e.classificacao));
        // Both directions are checked: a number that should be there, and no number at all on an
        // account with sub-accounts.
        if (e.conta)
            EXPECT_EQ(r.conta.toString(), QString::fromUtf8(e.conta));
        else
            EXPECT_FALSE(r.conta.isValid()) << r.conta.toString().toStdString();
        EXPECT_EQ(r.saldoAnterior, e.anterior);
        EXPECT_EQ(r.debito, e.debito);
        EXPECT_EQ(r.credito, e.credito);
        EXPECT_EQ(r.movimento, e.movimento);
        EXPECT_EQ(r.saldoAtual, e.atual);
        // Letters are derived from the expected amounts, not from those read, so a wrong sign in
        // the result cannot justify its own letter.
        EXPECT_EQ(r.siglaAnterior, sigla(e.anterior));
        EXPECT_EQ(r.siglaMovimento, sigla(e.movimento));
        EXPECT_EQ(r.siglaAtual, sigla(e.atual));
    }
}

// The base request of the tests, each of which changes only the field it is about. Closing entries
// and the hiding of accounts without movement stay at the request's defaults.
TrialBalanceRequest marco2024(QStringList filiais = {"0", "1", "2"}) {
    TrialBalanceRequest r;
    r.empresa = 1;
    r.filiais = filiais;
    r.mes = 3;
    r.ano = 2024;
    return r;
}

// Runs requests on the small ledger and keeps both outputs: the rows stay open in st and the
// captions and counts in last. Every run reuses the same statements, so a test making several runs
// also checks that nothing of the earlier one remains in the rows.
class Statement : public tbtest::LedgerOnEngine {
  protected:
    // Replaces last and the open result, so what a test needs from an earlier run must be copied
    // before the next.
    std::vector<Row> run(const TrialBalanceRequest& request) {
        last = RunTrialBalance(st, request);
        return readRows(st.Q_Relatorio);
    }
    std::map<QString, Row> byClassification(const std::vector<Row>& rows) {
        std::map<QString, Row> out;
        // emplace does not overwrite, so of the two rows of "1" the map holds the one listed
        // first, the active one with 1550.50, and drops the one with 300.00. Tests that need both
        // go through the rows themselves.
        for (const Row& r : rows) out.emplace(r.classificacao, r);  // first row of a classification
        return out;
    }
    // The branch ids a run stored under key 1, in ascending order. They are read from the table
    // itself, so a test sees what a run left behind, even one that failed.
    std::vector<double> keyList() {
        TQuery q;
        q.SQL.Add("SELECT NUMERO FROM VELOR.CLAUSULA_IN WHERE CHAVE = 1 ORDER BY NUMERO");
        q.Open();
        std::vector<double> out;
        for (; !q.Eof(); q.Next()) out.push_back(q.Fields(0).AsFloat());
        return out;
    }
    TrialBalanceStatements st;
    TrialBalanceResult last;
};

// All branches, March 2024, closing entries included, accounts without movement hidden.
// An account whose sub-tree holds active and inactive accounts is listed twice, active
// first. 3.1.1 sums 3.1.10 too: its classification text is a prefix of it.
const std::vector<Expected> kMarcoTodas = {
    {"1", nullptr, 1550.50, 1414.80, 700.30, 714.50, 2265.00},
    {"1", nullptr, 300.00, 40.00, 0, 40.00, 340.00},
    {"1.1", nullptr, 1550.50, 1414.80, 700.30, 714.50, 2265.00},
    {"1.1", nullptr, 300.00, 40.00, 0, 40.00, 340.00},
    {"1.1.01", nullptr, 1050.50, 1334.80, 700.30, 634.50, 1685.00},
    {"1.1.01.001", nullptr, 1050.50, 1334.80, 700.30, 634.50, 1685.00},
    {"1.1.01.001.0001", "101", 800.00, 0.30, 700.30, -700.00, 100.00},
    {"1.1.01.001.0002", "102", 250.50, 1234.50, 0, 1234.50, 1485.00},
    {"1.1.01.001.0003", "103", 0, 100.00, 0, 100.00, 100.00},
    {"1.1.02", nullptr, 500.00, 80.00, 0, 80.00, 580.00},
    {"1.1.02", nullptr, 300.00, 40.00, 0, 40.00, 340.00},
    {"1.1.02.001", "110", 500.00, 80.00, 0, 80.00, 580.00},
    {"1.1.02.002", "111", 300.00, 40.00, 0, 40.00, 340.00},
    {"2", nullptr, -550.50, 0, 140.00, -140.00, -690.50},
    {"2.1", nullptr, -550.50, 0, 140.00, -140.00, -690.50},
    {"2.1.01", "201", -300.00, 0, 140.00, -140.00, -440.00},
    {"2.1.02", "202", -250.50, 0, 0, 0, -250.50},
    {"3", nullptr, -1300.00, 700.30, 1314.80, -614.50, -1914.50},
    {"3.1", nullptr, -1300.00, 700.30, 1314.80, -614.50, -1914.50},
    {"3.1.1", "301", -1300.00, 700.30, 1314.80, -614.50, -1914.50},
    {"3.1.10", "310", 0, 0.30, 0.30, 0, 0},
};

TEST_P(Statement, AllBranchesOfTheMonthWithSubTreeSumsAndLetters) {
    const auto rows = run(marco2024());
    expectRows(rows, kMarcoTodas);
    // The level-1 accounts balance.
    double total = 0;
    // Sums the rows and not the map, which would lose the second row of "1": 2265.00 + 340.00 -
    // 690.50 - 1914.50 = 0. These amounts are multiples of 0.50, which a double holds exactly, so
    // the sum can be compared with zero without a tolerance.
    for (const Row& r : rows)
        if (r.nivel == 1) total += r.saldoAtual;
    EXPECT_EQ(total, 0.0);
}

// Each level below the first adds four blanks: level 2 has 4, level 4 has 12 and level 5 has 16.
// The blanks count towards the 90 characters, so deeper accounts have less room for their name.
TEST_P(Statement, DescriptionIsIndentedByLevelAndCutAt90Characters) {
    const auto rows = run(marco2024());
    const auto m = byClassification(rows);
    EXPECT_EQ(m.at("1").descricao, "ATIVO");
    EXPECT_EQ(m.at("1.1").descricao, "    CIRCULANTE");
    EXPECT_EQ(m.at("1.1.02.001").descricao, "            Clientes Nacionais");
    EXPECT_EQ(m.at("1.1.01.001.0001").descricao, "                Caixa Geral");
    // 16 blanks + 80 characters: the last 6 are cut.
    EXPECT_EQ(m.at("1.1.01.001.0002").descricao,
              QString::fromUtf8("                Banco Alfa S.A. conta movimento 12345-6 agência "
                                "0001 praça de São Paulo, c"));
    // Counted in characters, not bytes: the accented letters before the cut count as one each.
    EXPECT_EQ(m.at("1.1.01.001.0002").descricao.size(), 90);
    // The level is the number of parts in the classification, so 3.1.10 is at level 3, beside
    // 3.1.1, although its text begins with it.
    EXPECT_EQ(m.at("1.1.01.001.0001").nivel, 5);
    EXPECT_EQ(m.at("3.1.10").nivel, 3);
}

TEST_P(Statement, ClosingEntriesLeftOutKeepThePreviousBalance) {
    TrialBalanceRequest r = marco2024();
    // Leaving out 700.00 between 101 and 301 and 100.00 between 103 and 201 takes the debits of
    // "1" from 1414.80 to 1314.80 and its credits from 700.30 to 0.30. Account 103 had nothing but
    // its 100.00, so it drops out of the list.
    r.desconsiderarEncerramento = true;
    // Without origin 9 (E11) and without the entry of null origin (E10); the closing entry
    // of February (E5) stays in the previous balance.
    expectRows(run(r), {
                           {"1", nullptr, 1550.50, 1314.80, 0.30, 1314.50, 2865.00},
                           {"1", nullptr, 300.00, 40.00, 0, 40.00, 340.00},
                           {"1.1", nullptr, 1550.50, 1314.80, 0.30, 1314.50, 2865.00},
                           {"1.1", nullptr, 300.00, 40.00, 0, 40.00, 340.00},
                           {"1.1.01", nullptr, 1050.50, 1234.80, 0.30, 1234.50, 2285.00},
                           {"1.1.01.001", nullptr, 1050.50, 1234.80, 0.30, 1234.50, 2285.00},
                           {"1.1.01.001.0001", "101", 800.00, 0.30, 0.30, 0, 800.00},
                           {"1.1.01.001.0002", "102", 250.50, 1234.50, 0, 1234.50, 1485.00},
                           {"1.1.02", nullptr, 500.00, 80.00, 0, 80.00, 580.00},
                           {"1.1.02", nullptr, 300.00, 40.00, 0, 40.00, 340.00},
                           {"1.1.02.001", "110", 500.00, 80.00, 0, 80.00, 580.00},
                           {"1.1.02.002", "111", 300.00, 40.00, 0, 40.00, 340.00},
                           {"2", nullptr, -550.50, 0, 40.00, -40.00, -590.50},
                           {"2.1", nullptr, -550.50, 0, 40.00, -40.00, -590.50},
                           {"2.1.01", "201", -300.00, 0, 40.00, -40.00, -340.00},
                           {"2.1.02", "202", -250.50, 0, 0, 0, -250.50},
                           {"3", nullptr, -1300.00, 0.30, 1314.80, -1314.50, -2614.50},
                           {"3.1", nullptr, -1300.00, 0.30, 1314.80, -1314.50, -2614.50},
                           {"3.1.1", "301", -1300.00, 0.30, 1314.80, -1314.50, -2614.50},
                           {"3.1.10", "310", 0, 0.30, 0.30, 0, 0},
                       });
    // The choice also goes out as a column of the result; a run that includes the closing entries
    // has "N" there.
    EXPECT_EQ(st.Q_Relatorio.FieldByName("P_ENCERRAMENTO").AsString(), "S");
}

TEST_P(Statement, AccountsWithoutMovementAreKeptWhenActive) {
    TrialBalanceRequest r = marco2024();
    r.ocultarSemMovimento = false;
    const auto rows = run(r);
    // Besides the rows with amounts: the active account never moved (with reduced number 0)
    // and the active 4.1 under the inactive 4; neither 4 nor the inactive 1.1.02.003.
    QStringList expected;
    for (const Expected& e : kMarcoTodas) expected << QString::fromUtf8(e.classificacao);
    // The expected list is the one of the hidden case with two accounts added in their sorted
    // places: the first right after its neighbour 0003, the other at the end, as no classification
    // comes after 4.1.
    expected.insert(expected.indexOf("1.1.01.001.0003") + 1, "1.1.01.001.0004");
    expected << "4.1";
    EXPECT_EQ(classificacoes(rows), expected);
    const auto m = byClassification(rows);
    for (const char* cls : {"1.1.01.001.0004", "4.1"}) {
        const Row& z = m.at(cls);
        EXPECT_EQ(z.saldoAnterior, 0);
        EXPECT_EQ(z.movimento, 0);
        EXPECT_EQ(z.saldoAtual, 0);
        // The three letters are joined, so one comparison shows that all of them are empty.
        EXPECT_EQ(z.siglaAnterior + z.siglaMovimento + z.siglaAtual, "") << cls;
    }
    // A reduced number of 0 is a number: the account must come out with "0" and not as one with
    // sub-accounts.
    EXPECT_EQ(m.at("1.1.01.001.0004").conta.toString(), "0");
}

TEST_P(Statement, LevelLimitListsUpperLevelsWithWholeSubTreeSums) {
    TrialBalanceRequest r = marco2024();
    // The limit cuts the rows, not the sums. The level-5 accounts are gone from the list, yet
    // 1.1.01 still has their 800.00 + 250.50 = 1050.50 as previous balance.
    r.nivel = 3;
    auto rows = run(r);
    EXPECT_EQ(classificacoes(rows),
              QStringList({"1", "1", "1.1", "1.1", "1.1.01", "1.1.02", "1.1.02", "2", "2.1",
                           "2.1.01", "2.1.02", "3", "3.1", "3.1.1", "3.1.10"}));
    const auto m = byClassification(rows);
    EXPECT_EQ(m.at("1.1.01").saldoAnterior, 1050.50);
    EXPECT_EQ(m.at("1.1.01").movimento, 634.50);
    EXPECT_EQ(m.at("1.1.01").saldoAtual, 1685.00);

    r.nivel = 2;
    rows = run(r);
    // The same amounts as the rows of levels 1 and 2 in the full statement, including the second
    // rows of "1" and "1.1", whose inactive account lies two levels below the limit.
    expectRows(rows, {
                         {"1", nullptr, 1550.50, 1414.80, 700.30, 714.50, 2265.00},
                         {"1", nullptr, 300.00, 40.00, 0, 40.00, 340.00},
                         {"1.1", nullptr, 1550.50, 1414.80, 700.30, 714.50, 2265.00},
                         {"1.1", nullptr, 300.00, 40.00, 0, 40.00, 340.00},
                         {"2", nullptr, -550.50, 0, 140.00, -140.00, -690.50},
                         {"2.1", nullptr, -550.50, 0, 140.00, -140.00, -690.50},
                         {"3", nullptr, -1300.00, 700.30, 1314.80, -614.50, -1914.50},
                         {"3.1", nullptr, -1300.00, 700.30, 1314.80, -614.50, -1914.50},
                     });
}

// A filter is a plain prefix of the classification. The matching accounts are listed with their
// ancestors, and an ancestor sums only what matches: with "1.1.01" the previous balance of "1" is
// 1050.50, without the 500.00 of 1.1.02. It is also listed once, as its inactive account is
// outside the filter.
TEST_P(Statement, ClassificationFilterListsMatchesAndAncestorsWithMatchingSums) {
    struct Case {
        const char* filter;
        QStringList classes;
        // Null when the filter matches nothing, and the amounts are then not looked at.
        const char* top;  // first row's classification, with the amounts below
        double anterior, movimento, atual;
    };
    // In the case of 3.1.10, its text makes 3.1.1 an ancestor, which is listed but without its own
    // -1300.00: only the 0.30 debited and credited on 3.1.10 count, so its amounts are zero.
    const Case cases[] = {
        {"1.1.01",
         {"1", "1.1", "1.1.01", "1.1.01.001", "1.1.01.001.0001", "1.1.01.001.0002",
          "1.1.01.001.0003"},
         "1",
         1050.50,
         634.50,
         1685.00},
        // % and _ are plain characters of the prefix, which no classification has.
        {"%.0001", {}, nullptr, 0, 0, 0},
        {"_.1.1", {}, nullptr, 0, 0, 0},
        {"2.1.0%2", {}, nullptr, 0, 0, 0},
        {"%", {}, nullptr, 0, 0, 0},
        {"3.1.10", {"3", "3.1", "3.1.1", "3.1.10"}, "3.1.1", 0, 0, 0},
        // Blanks count.
        {"1.1 ", {}, nullptr, 0, 0, 0},
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    // A long run of pattern characters is no pattern either.
    const std::string pattern = QStringLiteral("%_").repeated(400).toStdString();
    // The case keeps only a pointer to the text, so pattern must stay alive and unchanged until
    // the loop below has ended.
    all.push_back({pattern.c_str(), {}, nullptr, 0, 0, 0});
    for (const Case& c : all) {
        // Cut to 20 characters, since the last filter is 800 long and would fill the message of a
        // failure.
        SCOPED_TRACE(std::string(c.filter).substr(0, 20));
        TrialBalanceRequest r = marco2024();
        r.classificacao = QString::fromUtf8(c.filter);
        const auto rows = run(r);
        EXPECT_EQ(classificacoes(rows), c.classes);
        // With no rows there is nothing to look up, and at would throw on the empty map.
        if (!c.top) continue;
        const auto m = byClassification(rows);
        const Row& top = m.at(c.top);
        EXPECT_EQ(top.saldoAnterior, c.anterior);
        EXPECT_EQ(top.movimento, c.movimento);
        EXPECT_EQ(top.saldoAtual, c.atual);
    }
}

// Alphabetical order works through the sort key: for a level-5 account with a non-zero reduced
// number the last part of the classification gives way to the description. The account stays under
// its parent, and only the order among its siblings changes.
TEST_P(Statement, AlphabeticalOrderSortsDeepAnalyticAccountsByDescription) {
    TrialBalanceRequest r = marco2024();
    r.ordem = 'A';
    r.ocultarSemMovimento = false;
    const auto rows = run(r);
    // Level 5 with a reduced number: by description under "1.1.01.001."; the account with
    // reduced number 0 and the level-4 accounts keep their classification.
    EXPECT_EQ(classificacoes(rows), QStringList({"1",
                                                 "1",
                                                 "1.1",
                                                 "1.1",
                                                 "1.1.01",
                                                 "1.1.01.001",
                                                 "1.1.01.001.0004",
                                                 "1.1.01.001.0003",
                                                 "1.1.01.001.0002",
                                                 "1.1.01.001.0001",
                                                 "1.1.02",
                                                 "1.1.02",
                                                 "1.1.02.001",
                                                 "1.1.02.002",
                                                 "2",
                                                 "2.1",
                                                 "2.1.01",
                                                 "2.1.02",
                                                 "3",
                                                 "3.1",
                                                 "3.1.1",
                                                 "3.1.10",
                                                 "4.1"}));
    const auto m = byClassification(rows);
    EXPECT_EQ(m.at("1.1.01.001.0003").ordem, QString::fromUtf8("1.1.01.001.Aplicações Zeta"));
    EXPECT_EQ(m.at("1.1.01.001.0004").ordem, "1.1.01.001.0004");
    EXPECT_EQ(m.at("1.1.02.002").ordem, "1.1.02.002");

    // Back to order by classification on the same statements, which shows that the key is built
    // again for each run.
    r.ordem = 'C';
    const auto byClass = run(r);
    EXPECT_EQ(byClassification(byClass).at("1.1.01.001.0003").ordem, "1.1.01.001.0003");
}

// The sums follow the set of distinct branches, while the caption follows what was typed. Blanks
// around a code and empty lines are dropped, so " 1", "" and "2 " give "1 / 2".
TEST_P(Statement, BranchSetsSumOnlyTheirBranchesAndNameTheCaption) {
    struct Case {
        QStringList lines;
        QString caption;
        double banco, vendasAnterior, vendasAtual;  // 1.1.01.001.0002 and 3.1.1
    };
    // The amounts add up across branches: the previous balance of 3.1.1 is -800.00 at the head
    // office and -500.00 at branch 1, and -1300.00 for both together.
    const Case cases[] = {
        {{"1"}, "1-Alfa Filial Norte", 1234.50, -500.00, -1734.50},
        // An id stored twice counts once, in the sums and in the caption: one branch typed
        // as many times as the company has branches is still that one branch.
        {{"1", "1"}, "1-Alfa Filial Norte", 1234.50, -500.00, -1734.50},
        {{"1", "1", "1"}, "1-Alfa Filial Norte", 1234.50, -500.00, -1734.50},
        {{" 1", "", "2 "}, "1 / 2", 1485.00, -500.00, -1814.50},
        {{"0"}, "< Matriz >", 0, -800.00, -100.00},
        // Every branch and the head office: "<Todas>"; two of them twice over: not all.
        {{"0", "1", "1"}, "0 / 1 / 1", 1234.50, -1300.00, -1834.50},
        {{"0", "1", "2"}, "<Todas>", 1485.00, -1300.00, -1914.50},
        {{"2", "0", "1", "0"}, "<Todas>", 1485.00, -1300.00, -1914.50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines.join("|").toStdString());
        const auto rows = run(marco2024(c.lines));
        EXPECT_EQ(last.filial, c.caption);
        // The number of branches the company has, not the number asked for: it stays 3 when a
        // single branch is typed.
        EXPECT_EQ(last.quantidadeFiliais, 3);
        const auto m = byClassification(rows);
        // For the head office alone the bank account has no amounts and so no row, which counts as
        // a balance of zero here.
        EXPECT_EQ(m.count("1.1.01.001.0002") ? m.at("1.1.01.001.0002").saldoAtual : 0.0, c.banco);
        EXPECT_EQ(m.at("3.1.1").saldoAnterior, c.vendasAnterior);
        EXPECT_EQ(m.at("3.1.1").saldoAtual, c.vendasAtual);
        // Each entry balances within its branch in this ledger, so the level-1 accounts must come
        // to zero for every set, not just for all branches.
        double total = 0;
        for (const Row& r : rows)
            if (r.nivel == 1) total += r.saldoAtual;
        EXPECT_EQ(total, 0.0);
    }
}

TEST_P(Statement, OneBranchListsOnlyAccountsWithItsAmounts) {
    expectRows(run(marco2024({"1"})),
               {
                   {"1", nullptr, 500.00, 1234.50, 0, 1234.50, 1734.50},
                   {"1.1", nullptr, 500.00, 1234.50, 0, 1234.50, 1734.50},
                   {"1.1.01", nullptr, 0, 1234.50, 0, 1234.50, 1234.50},
                   {"1.1.01.001", nullptr, 0, 1234.50, 0, 1234.50, 1234.50},
                   {"1.1.01.001.0002", "102", 0, 1234.50, 0, 1234.50, 1234.50},
                   {"1.1.02", nullptr, 500.00, 0, 0, 0, 500.00},
                   {"1.1.02.001", "110", 500.00, 0, 0, 0, 500.00},
                   {"3", nullptr, -500.00, 0, 1234.50, -1234.50, -1734.50},
                   {"3.1", nullptr, -500.00, 0, 1234.50, -1234.50, -1734.50},
                   {"3.1.1", "301", -500.00, 0, 1234.50, -1234.50, -1734.50},
               });
    // The run leaves its branch list stored, and it holds only the id of the branch asked for,
    // compared with the ledger's own id rather than the typed text.
    EXPECT_EQ(keyList(), std::vector<double>({double(ledger.filial1)}));
}

// Branch lines fail in two stages. With nothing but blanks typed, the run stops before it touches
// the stored ids; with an unknown branch, the old ids are already cleared and the lines before the
// bad one already stored. The message repeats the line as typed, blanks included.
TEST_P(Statement, InputErrorsCarryTheMessageAsTyped) {
    struct Case {
        QStringList lines;
        const char* message;
        // For "1" and "3" it is 1, as branch 1 was stored before 3 was refused; for " 7 " it is 0,
        // as the first line already fails.
        int storedAfter;  // ids under key 1 after the failure; -1: untouched
    };
    const Case cases[] = {
        {{}, "É necessário informar a filial!", -1},
        {{""}, "É necessário informar a filial!", -1},
        {{"", "", "", ""}, "É necessário informar a filial!", -1},  // ",,," on the command line
        {{" ", "\t", ""}, "É necessário informar a filial!", -1},
        {{"1", "3"}, "Filial (3) não cadastrada para empresa informada!", 1},  // inactive
        {{" 7 "}, "Filial ( 7 ) não cadastrada para empresa informada!", 0},   // no such code
        {{"4"}, "Filial (4) não cadastrada para empresa informada!", 0},       // another company's
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        LimpaClausulaIn(1);
        // A marker no branch list of these cases would store: finding 99 alone afterwards proves
        // that the list was not touched. Clearing first removes what the previous case left.
        InsereClausulaIn(1, QVariant(99.0));
        try {
            RunTrialBalance(st, marco2024(c.lines));
            // Reached only when the run did not throw, which would otherwise pass unnoticed.
            ADD_FAILURE() << "no error";
        } catch (const ETrialBalanceInput& e) {
            EXPECT_EQ(e.Message(), QString::fromUtf8(c.message));
        }
        const auto ids = keyList();
        if (c.storedAfter < 0)
            EXPECT_EQ(ids, std::vector<double>({99.0}));
        else
            EXPECT_EQ(static_cast<int>(ids.size()), c.storedAfter);
    }
}

TEST_P(Statement, ServerRejectsABranchLineThatIsNotANumberAndABadMonth) {
    // A line that is not a number gets no message of the statement's own: the error comes from the
    // database, so the type differs from that of an unknown branch.
    EXPECT_THROW(RunTrialBalance(st, marco2024({"abc"})), EDatabaseError);
    TrialBalanceRequest r = marco2024();
    r.mes = 13;
    try {
        RunTrialBalance(st, r);
        ADD_FAILURE() << "no error";
    } catch (const ETrialBalanceInput&) {
        ADD_FAILURE() << "not an input message";
    } catch (const Exception& e) {
        // The error of the month itself, naming the field, not some other failure on the way.
        EXPECT_TRUE(e.Message().contains(QStringLiteral("(13)"))) << e.what();
        EXPECT_TRUE(e.Message().contains(QStringLiteral("\"Mês\""))) << e.what();
    }
    // Neither failed run may leave an open result, which could be taken for the statement asked
    // for.
    EXPECT_FALSE(st.Q_Relatorio.Active());
}

// Each row carries the header values of the report as columns, so the report can be printed from
// the dataset alone. The names are compared as a list: a column added, missing or moved fails.
TEST_P(Statement, ResultColumnsCarryTheParametersCompanyAndUser) {
    const auto rows = run(marco2024());
    TQuery& q = st.Q_Relatorio;
    QStringList names;
    for (int i = 0; i < q.FieldCount(); ++i) names << q.Fields(i).FieldName();
    EXPECT_EQ(names, testsupport::kTrialBalanceColumns);
    // Reading the rows left the cursor at the end.
    q.First();
    EXPECT_EQ(q.FieldByName("P_ENCERRAMENTO").AsString(), "N");
    EXPECT_EQ(q.FieldByName("P_TITULO").AsString(), "Balancete");
    EXPECT_EQ(q.FieldByName("P_IMPRIMIR_TEXTO").AsString(), "P");
    EXPECT_EQ(q.FieldByName("P_EMPRESA").AsString(),
              QString::fromUtf8("Empresa: ( 01) Alfa Comércio Ltda"));
    EXPECT_EQ(q.FieldByName("P_CNPJ").AsString(), "CNPJ: 12345678000199");
    EXPECT_EQ(q.FieldByName("P_INSCRICAO_ESTADUAL").AsString(), "Inscr.Estadual: 110.042.490.114");
    EXPECT_EQ(q.FieldByName("P_REFERENCIA").AsString(),
              QString::fromUtf8("Referência: Março de 2024"));
    EXPECT_EQ(q.FieldByName("USUARIO").AsString(), "CONTADOR");
    EXPECT_EQ(last.titulo, "Balancete");
    EXPECT_EQ(last.referencia, QString::fromUtf8("Referência: Março de 2024"));
    EXPECT_EQ(last.matriz, 1);
    // With no pending release the date stays invalid and the warning is empty, so a caller can
    // show the warning only when there is text.
    EXPECT_FALSE(last.liberacao.isValid());
    EXPECT_EQ(last.avisoLiberacao(), "");
}

// Opening mode changes only the title and the reference, which becomes the typed text in place of
// the month's name. The rows are the same as those of the ordinary statement for March.
TEST_P(Statement, OpeningModeTakesTheTypedTextAndKeepsTheAmounts) {
    TrialBalanceRequest r = marco2024();
    r.abertura = true;
    r.textoAbertura = QString::fromUtf8("SALDOS INICIAIS EM 01/03/2024");
    // Gives "T" in P_IMPRIMIR_TEXTO below, where a request that leaves this field alone gives "P".
    r.textoApenasPrimeiraFolha = false;
    expectRows(run(r), kMarcoTodas);
    EXPECT_EQ(last.titulo, "Balancete de Abertura");
    EXPECT_EQ(last.referencia, QString::fromUtf8("SALDOS INICIAIS EM 01/03/2024"));
    // Checked in the dataset as well as in last, since the texts are handed out both ways and must
    // agree.
    st.Q_Relatorio.First();
    EXPECT_EQ(st.Q_Relatorio.FieldByName("P_TITULO").AsString(), "Balancete de Abertura");
    EXPECT_EQ(st.Q_Relatorio.FieldByName("P_REFERENCIA").AsString(), r.textoAbertura);
    EXPECT_EQ(st.Q_Relatorio.FieldByName("P_IMPRIMIR_TEXTO").AsString(), "T");
}

// The first and last months check both ends of the list of names, and March checks that its
// accented letter survives.
TEST_P(Statement, MonthNamesInTheReference) {
    const std::pair<int, const char*> cases[] = {{1, "Referência: Janeiro de 2024"},
                                                 {3, "Referência: Março de 2024"},
                                                 {12, "Referência: Dezembro de 2024"}};
    for (const auto& [month, text] : cases) {
        TrialBalanceRequest r = marco2024();
        r.mes = month;
        run(r);
        EXPECT_EQ(last.referencia, QString::fromUtf8(text));
    }
}

// The same ledger with closing releases added. It is a class of its own because the releases would
// give a warning in the plain statement's tests, one of which expects none; those tests do not run
// again on this class.
class StatementWithRelease : public Statement {
    void customize(server::Connection& c) override {
        server::Builder b(c);
        // The only release of company 1 still pending, as it has no second date. The next one has
        // its date of reprocessing, and the third must not reach company 1's warning.
        b.addClosingRelease(1, "2024-03-05");
        b.addClosingRelease(1, "2024-02-10", "2024-02-20");  // reprocessed
        b.addClosingRelease(5, "2024-03-06");                // another company
    }
};

TEST_P(StatementWithRelease, PendingReleaseGivesTheWarning) {
    run(marco2024());
    // The text holds one date only: neither the reprocessed release of February nor the other
    // company's of 06/03 is in it.
    EXPECT_EQ(last.liberacao.toString(), "05/03/2024");
    EXPECT_EQ(last.avisoLiberacao(),
              QString::fromUtf8(
                  "Os dados deste relatório podem estar inconsistentes, pois houve liberação de "
                  "fechamento nos dias 05/03/2024 que ainda não foram reprocessadas."));
    TrialBalanceRequest feb = marco2024();
    feb.mes = 2;
    run(feb);
    // February's only release was reprocessed, and the pending one of March does not count for
    // another month.
    EXPECT_FALSE(last.liberacao.isValid());
}

INSTANTIATE_TEST_SUITE_P(Engines, Statement,
                         ::testing::Values(pgtest::Engine::SQLite, pgtest::Engine::PostgreSQL),
                         pgtest::engineName);
// The derived fixture is a suite of its own to the test framework, so it needs its own list of
// engines for its tests to run.
INSTANTIATE_TEST_SUITE_P(Engines, StatementWithRelease,
                         ::testing::Values(pgtest::Engine::SQLite, pgtest::Engine::PostgreSQL),
                         pgtest::engineName);

// Amounts print grouped by thousands with two decimals and no sign, rounded to the nearest
// cent of the value as stored: a half cent typed in decimal is stored a little above or
// below the half (2,675 as 2,67499999999999982..., -0,005 as -0,00500000000000000010...,
// 12.345.678.901,235 as 12.345.678.901,2350006...), and rounds to the side it lies on.
TEST(TrialBalanceAmount, PrintsLikeTheReport) {
    struct Case {
        double value;
        const char* text;
    };
    // The sign is dropped, since the statement shows the side by a letter. The last case is a
    // residue of about 5.55e-17 and must print as zero.
    const Case cases[] = {
        {1234.5, "1.234,50"},
        {-1234.5, "1.234,50"},
        {0, "0,00"},
        {0.05, "0,05"},
        {-0.3, "0,30"},
        {999.99, "999,99"},
        {1000, "1.000,00"},
        {123456.78, "123.456,78"},
        {-1e6, "1.000.000,00"},
        {1234567.89, "1.234.567,89"},
        {-99999999999.99, "99.999.999.999,99"},
        {0.004, "0,00"},
        {2.675, "2,67"},
        {-0.005, "0,01"},
        {12345678901.235, "12.345.678.901,24"},
        {1e15 + 0.5, "1.000.000.000.000.000,50"},
        {0.1 + 0.2 - 0.3, "0,00"},
    };
    // The value is added to the message because several cases print the same text.
    for (const Case& c : cases) EXPECT_EQ(FormatTrialBalanceAmount(c.value), c.text) << c.value;
    // Whole cents, up to the bound of the books and beyond what a double holds exactly.
    EXPECT_EQ(FormatTrialBalanceCents(0), "0,00");
    // Fewer than three digits are filled with zeros: 5 cents print as 0,05, without the sign.
    EXPECT_EQ(FormatTrialBalanceCents(-5), "0,05");
    EXPECT_EQ(FormatTrialBalanceCents(1'000'000'000'000'000), "10.000.000.000.000,00");
    // The smallest 64-bit integer has no positive counterpart in its own type, so its sign cannot
    // be dropped by plain negation; all its digits must still print.
    EXPECT_EQ(FormatTrialBalanceCents(INT64_MIN), "92.233.720.368.547.758,08");
}

}  // namespace

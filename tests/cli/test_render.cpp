// How the command line prints a trial balance, without a database: the aligned table and
// the CSV from whole cents (amounts beyond a double's exact cents included), and which
// lines of a comparative's check are listed when --check fails.
#include <gtest/gtest.h>

#include <QTextStream>

#include "cli/Comparative.h"
#include "cli/Render.h"

namespace {

QString print(const std::function<void(QTextStream&)>& f) {
    QString text;
    QTextStream out(&text);
    f(out);
    out.flush();
    return text;
}

TEST(Render, TableAlignsEveryColumnAndPrintsAmountsFromCents) {
    // 90.071.992.547.409,93 is 2^53 + 1 cents: a double of reais cannot hold it.
    const std::vector<cli::PrintedRow> rows = {
        {"1", "", "ATIVO", {9007199254740993, -5}, {"D", "C"}},
        {"1.1.01", "12", "  CAIXA", {0, 123450}, {"", "D"}},
    };
    // Widths: each column's widest cell, the heading's included; a letter takes one.
    EXPECT_EQ(print([&](QTextStream& out) {
                  cli::printTable(out, {"Anterior", "Atual"}, rows);
              }).toStdString(),
              "Classificação  Red.  Descrição               Anterior       Atual\n"
              "1                    ATIVO      90.071.992.547.409,93 D      0,05 C\n"
              "1.1.01           12    CAIXA                     0,00    1.234,50 D\n");
}

TEST(Render, CsvNamesEachAmountAndItsLetterAndQuotesWhatNeedsIt) {
    const std::vector<cli::PrintedRow> rows = {
        {"2.1", "7", "Fornecedores, \"nacionais\"", {-100}, {"C"}},
        {"2.2", "", "Linha\nquebrada", {0}, {""}},
    };
    EXPECT_EQ(print([&](QTextStream& out) { cli::printCsv(out, {"SALDO"}, rows); }).toStdString(),
              "CLASSIFICACAO,CONTA,DESCRICAO,SALDO,SIGLA_SALDO\n"
              "2.1,7,\"Fornecedores, \"\"nacionais\"\"\",\"1,00\",C\n"
              "2.2,,\"Linha\nquebrada\",\"0,00\",\n");
}

// A comparative of three months whose check is made by hand.
cli::Comparative threeMonths() {
    cli::Comparative c;
    c.result.mes = {1, 2, 3};
    c.result.ano = {2024, 2024, 2024};
    trial_balance::TrialBalanceCheck closes;
    closes.aplica = true;
    closes.debitos = closes.creditos = 1000;
    c.check.meses = {closes, closes, closes};
    return c;
}

TEST(Render, AFailedComparativeListsTheMonthsThatDoNotCloseAndTheContinuity) {
    struct Case {
        const char* name;
        std::function<void(cli::Comparative&)> change;
        QStringList listed;  // each line's beginning
    };
    const Case cases[] = {
        {"every month closes", [](cli::Comparative&) {}, {"Continuidade: cada mês abre"}},
        {"debits differ from credits",
         [](cli::Comparative& c) { c.check.meses[1].creditos = 900; },
         {"02/2024 Conferência: débitos 10,00 ≠ créditos 9,00", "Continuidade: cada mês abre"}},
        // Debits equal credits, but the level-1 balances do not sum to zero.
        {"level-1 balances do not sum to zero",
         [](cli::Comparative& c) { c.check.meses[2].saldoAtualNivel1 = 1; },
         {"03/2024 Conferência: débitos = créditos = 10,00; saldos de nível 1 somam 0,01 D",
          "Continuidade: cada mês abre"}},
        {"the check does not apply",
         [](cli::Comparative& c) {
             for (auto& m : c.check.meses) m.aplica = false;
         },
         {"01/2024 Conferência: não se aplica", "02/2024 Conferência: não se aplica",
          "03/2024 Conferência: não se aplica", "Continuidade: cada mês abre"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        cli::Comparative c = threeMonths();
        k.change(c);
        const QStringList failures = c.failures();
        ASSERT_EQ(failures.size(), k.listed.size()) << failures.join('\n').toStdString();
        for (qsizetype i = 0; i < failures.size(); ++i)
            EXPECT_TRUE(failures[i].startsWith(k.listed[i])) << failures[i].toStdString();
    }
}

}  // namespace

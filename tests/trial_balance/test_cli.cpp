// The `balancete trial-balance` command on the small ledger: the aligned table, the CSV
// and the exit codes of bad requests.
#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>

#include "tests/trial_balance/Ledger.h"

namespace {

class TrialBalanceCommand : public tbtest::LedgerTest {
  protected:
    void customize(server::Connection& c) override {
        server::Builder b(c);
        b.addUser("VELOR");
        for (int co = 1; co <= 6; ++co) b.grant("VELOR", co);
    }

    struct Result {
        int exitCode = -1;
        QStringList out;
        QString err;
    };
    Result run(QStringList args) {
        QProcess p;
        args.prepend(QString::fromStdString(path()));
        args.prepend("--db");
        args.prepend("trial-balance");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(BALANCETE_CLI), args);
        EXPECT_TRUE(p.waitForFinished(60000));
        Result r;
        r.exitCode = p.exitCode();
        r.out = QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }
};

TEST_F(TrialBalanceCommand, PrintsAlignedRowsWithLetters) {
    const auto r = run({"--empresa", "1", "--filiais", "0,1,2", "--mes", "3", "--ano", "2024",
                        "--classificacao", "1.1.01"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    ASSERT_EQ(r.out.size(), 4 + 1 + 7 + 1);
    EXPECT_EQ(r.out[0], "Balancete");
    EXPECT_EQ(r.out[1], QString::fromUtf8("Empresa: ( 01) Alfa Comércio Ltda"));
    EXPECT_EQ(r.out[2], "Filial: <Todas>");
    EXPECT_EQ(r.out[3], QString::fromUtf8("Referência: Março de 2024"));
    const QStringList rows = r.out.mid(5, 7);
    EXPECT_EQ(r.out.last(), QString::fromUtf8("Conferência: não se aplica a balancete com filtro "
                                              "de classificação ou limite de nível"));
    EXPECT_TRUE(QRegularExpression("^1 +ATIVO +1\\.050,50 D +634,50 D +1\\.685,00 D$")
                    .match(rows[0])
                    .hasMatch())
        << rows[0].toStdString();
    EXPECT_TRUE(QRegularExpression(
                    "^1\\.1\\.01\\.001\\.0001 +101 +Caixa Geral +800,00 D +700,00 C +100,00 D$")
                    .match(rows[4])
                    .hasMatch())
        << rows[4].toStdString();
    // A zero amount prints without a letter.
    EXPECT_TRUE(
        QRegularExpression(
            QString::fromUtf8(
                "^1\\.1\\.01\\.001\\.0003 +103 +Aplicações Zeta +0,00   +100,00 D +100,00 D$"))
            .match(rows[6])
            .hasMatch())
        << rows[6].toStdString();
    // Columns line up: every row ends with its current balance's letter in one column.
    for (const QString& row : rows) EXPECT_EQ(row.size(), rows[0].size()) << row.toStdString();
}

TEST_F(TrialBalanceCommand, CsvQuotesAmountsAndKeepsTheIndentation) {
    const auto r = run({"--empresa", "1", "--filiais", "1", "--mes", "3", "--ano", "2024",
                        "--nivel", "5", "--classificacao", "%0002", "--csv"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out,
              QStringList(
                  {"CLASSIFICACAO,CONTA,DESCRICAO,SALDO_ANTERIOR,SIGLA_SALDO_ANTERIOR,MOVIMENTO,"
                   "SIGLA_MOVIMENTO,SALDO_ATUAL,SIGLA_SALDO_ATUAL",
                   "1,,ATIVO,\"0,00\",,\"1.234,50\",D,\"1.234,50\",D",
                   "1.1,,    CIRCULANTE,\"0,00\",,\"1.234,50\",D,\"1.234,50\",D",
                   QString::fromUtf8(
                       "1.1.01,,        DISPONÍVEL,\"0,00\",,\"1.234,50\",D,\"1.234,50\",D"),
                   "1.1.01.001,,            CAIXA E BANCOS,\"0,00\",,\"1.234,50\",D,\"1.234,50\",D",
                   QString::fromUtf8(
                       "1.1.01.001.0002,102,\"                Banco Alfa S.A. conta movimento "
                       "12345-6 agência 0001 praça de São Paulo, c\",\"0,00\",,\"1.234,50\",D,"
                       "\"1.234,50\",D")}));
}

TEST_F(TrialBalanceCommand, BadRequestsExitWithTheirMessage) {
    struct Case {
        QStringList args;
        int exitCode;
        const char* message;
    };
    const QStringList march{"--empresa", "1", "--mes", "3", "--ano", "2024"};
    const Case cases[] = {
        {march + QStringList{"--filiais", ""}, 1, "É necessário informar a filial!"},
        {march, 1, "É necessário informar a filial!"},
        {march + QStringList{"--filiais", "0,3"}, 1,
         "Filial (3) não cadastrada para empresa informada!"},
        {march + QStringList{"--filiais", "0,x"}, 1, "ORA-01722"},
        {march + QStringList{"--filiais", "0", "--ordem", "X"}, 2, "--ordem"},
        {march + QStringList{"--filiais", "0", "--nivel", "10"}, 2, "--nivel"},
        {QStringList{"--empresa", "1", "--filiais", "0", "--mes", "13", "--ano", "2024"}, 2,
         "--mes"},
    };
    for (const Case& c : cases) {
        const auto r = run(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.message;
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message))) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << c.message;
    }
}

}  // namespace

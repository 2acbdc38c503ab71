// The `balancete trial-balance` command on the small ledger: the aligned table, the CSV
// and the exit codes of bad requests.
#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>

#include "tests/support/Cli.h"
#include "tests/trial_balance/Ledger.h"

namespace {

// Runs the real command on a small ledger and checks its text table, its CSV and its refusals
// through the exit code, output lines and error text. The customize hook must have written the
// user and its company grants before run opens the ledger's file. Each test passes only its own
// options to run, which puts the subcommand and the database path in front. A derived fixture
// further down reuses both, adding a company whose huge balances nearly cancel.
class TrialBalanceCommand : public tbtest::LedgerTest {
  protected:
    void customize(server::Connection& c) override {
        server::Builder b(c);
        b.addUser("VELOR");
        // Company 7 stays out of this loop: ExactAmountsCommand creates its accounts and grants it
        // separately.
        for (int co = 1; co <= 6; ++co) b.grant("VELOR", co);
    }

    using Result = testcli::Run;
    Result run(const QStringList& args) {
        return testcli::balancete(
            QStringList{"trial-balance", "--db", QString::fromStdString(path())} + args);
    }
};

TEST_F(TrialBalanceCommand, PrintsAlignedRowsWithLetters) {
    const auto r = run({"--empresa", "1", "--filiais", "0,1,2", "--mes", "3", "--ano", "2024",
                        "--classificacao", "1.1.01"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Four heading lines, one line before the rows, seven rows and the check line. The fixed
    // indexes below hold only with this exact count, so a mismatch stops the test here.
    ASSERT_EQ(r.lines.size(), 4 + 1 + 7 + 1);
    EXPECT_EQ(r.lines[0], "Balancete");
    EXPECT_EQ(r.lines[1], QString::fromUtf8("Empresa: ( 01) Alfa Comércio Ltda"));
    EXPECT_EQ(r.lines[2], "Filial: <Todas>");
    EXPECT_EQ(r.lines[3], QString::fromUtf8("Referência: Março de 2024"));
    const QStringList rows = r.lines.mid(5, 7);
    // With a classification filter the check does not apply, yet the run still exits 0 and says so
    // in its last line.
    EXPECT_EQ(r.lines.last(), QString::fromUtf8("Conferência: não se aplica a balancete com filtro "
                                                "de classificação ou limite de nível"));
    // Movement is signed, debit plus and credit minus: 1.050,50 D + 634,50 D = 1.685,00 D. A group
    // row has no account code, so only spaces part "1" from its name.
    EXPECT_TRUE(QRegularExpression("^1 +ATIVO +1\\.050,50 D +634,50 D +1\\.685,00 D$")
                    .match(rows[0])
                    .hasMatch())
        << rows[0].toStdString();
    // Opposite letters subtract: 800,00 D - 700,00 C = 100,00 D. The four rows above this one are
    // its parent groups, listed although the filter names only 1.1.01.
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
    // Only branch 1 is asked for, so Banco's 250,50 D opening, held at branch 2, is absent and
    // every opening is 0,00 without a letter.
    const auto r = run({"--empresa", "1", "--filiais", "1", "--mes", "3", "--ano", "2024",
                        "--nivel", "5", "--classificacao", "1.1.01.001.0002", "--csv"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Comparing the whole list also proves that CSV output carries no heading or check line.
    // Fields containing a comma are quoted, which covers every amount, and each level below the
    // first indents the description by four spaces, 16 at level 5.
    EXPECT_EQ(r.lines,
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

// Exit code 2 marks an option value that is refused in itself, such as month 13; code 1 marks a
// missing, blank or unregistered branch.
TEST_F(TrialBalanceCommand, BadRequestsExitWithTheirMessage) {
    struct Case {
        QStringList args;
        int exitCode;
        const char* message;
    };
    // Leaves out --filiais on purpose, so that the case using it unchanged tests the missing
    // option.
    const QStringList march{"--empresa", "1", "--mes", "3", "--ano", "2024"};
    const Case cases[] = {
        {march + QStringList{"--filiais", ""}, 1, "É necessário informar a filial!"},
        {march + QStringList{"--filiais", ",,,"}, 1, "É necessário informar a filial!"},
        {march + QStringList{"--filiais", " , ", "--check"}, 1, "É necessário informar a filial!"},
        {march, 1, "É necessário informar a filial!"},
        {march + QStringList{"--filiais", "0,3"}, 1,
         "Filial (3) não cadastrada para empresa informada!"},
        // A code that is no number names the option, before the books are opened.
        {march + QStringList{"--filiais", "0,x"}, 2,
         "--filiais: \"x\" não é um código de filial (um número inteiro)"},
        {march + QStringList{"--filiais", "abc"}, 2, "--filiais: \"abc\" não é um código"},
        {march + QStringList{"--filiais", "1.5"}, 2, "--filiais: \"1.5\" não é um código"},
        {march + QStringList{"--filiais", "0", "--ordem", "X"}, 2, "--ordem"},
        {march + QStringList{"--filiais", "0", "--nivel", "10"}, 2, "--nivel"},
        {QStringList{"--empresa", "1", "--filiais", "0", "--mes", "13", "--ano", "2024"}, 2,
         "--mes"},
    };
    for (const Case& c : cases) {
        const auto r = run(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.message;
        // A substring match, so a case may give just the option's name or the start of the
        // message.
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message))) << r.err.toStdString();
        // A refused request must leave standard output empty, without even a heading.
        EXPECT_TRUE(r.lines.isEmpty()) << c.message;
    }
}

}  // namespace

namespace {

// Company 7 with balances near the amount limit that cancel within their group: ten accounts
// under "1" hold 9.000.000.000.019,46 D (five) and 9.000.000.000.000,04 C (five), each
// posted on its own day of February against "2.01".
class ExactAmountsCommand : public TrialBalanceCommand {
  protected:
    void customize(server::Connection& c) override {
        // Must come first: it adds the user VELOR, to whom company 7 is granted below.
        TrialBalanceCommand::customize(c);
        server::Builder b(c);
        b.grant("VELOR", 7);
        b.addAccount(7, "1", {}, "ATIVO DELTA");
        std::vector<std::int64_t> accounts;
        for (int i = 1; i <= 10; ++i)
            accounts.push_back(
                b.addAccount(7, QStringLiteral("1.%1").arg(i, 2, 10, QChar('0')).toStdString(),
                             700 + i, "Conta " + std::to_string(i)));
        b.addAccount(7, "2", {}, "PASSIVO DELTA");
        const std::int64_t other = b.addAccount(7, "2.01", 799, "Contrapartida");
        const std::int64_t v = 900000000001946, w = 900000000000004;  // cents
        for (int i = 0; i < 5; ++i) {
            // Days 10 to 14 of February, all before the month requested, so the amounts appear as
            // opening balances and March has no movement.
            const std::string day = "2024-02-1" + std::to_string(i);
            b.post({7, day, 1, "grande", {{accounts[i], {}, 'D', v}, {other, {}, 'C', v}}});
            // The second entry swaps the sides: accounts 0 to 4 end in debit, 5 to 9 in credit,
            // and the contra account collects the opposite of both.
            b.post({7, day, 1, "grande", {{other, {}, 'D', w}, {accounts[i + 5], {}, 'C', w}}});
        }
    }
};

}  // namespace

// 5 × 9.000.000.000.019,46 − 5 × 9.000.000.000.000,04 = 97,10: every cent survives the sums.
TEST_F(ExactAmountsCommand, LargeBalancesKeepEveryCent) {
    const auto r = run({"--empresa", "7", "--filiais", "0", "--mes", "3", "--ano", "2024"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList rows = r.lines.mid(5);
    // One group, ten accounts, the second group and its account make 13 rows; the slice may also
    // hold lines after them.
    ASSERT_GE(rows.size(), 13) << r.lines.join('\n').toStdString();
    auto expect = [&](int row, const char* pattern) {
        EXPECT_TRUE(QRegularExpression(QString::fromUtf8(pattern)).match(rows[row]).hasMatch())
            << rows[row].toStdString();
    };
    // An error of one cent in any of the ten balances would show here, since the large parts
    // cancel and leave only 97,30 - 0,20.
    expect(0, "^1 +ATIVO DELTA +97,10 D +0,00 +97,10 D$");
    expect(1,
           "^1\\.01 +701 +Conta 1 +9\\.000\\.000\\.000\\.019,46 D +0,00 "
           "+9\\.000\\.000\\.000\\.019,46 D$");
    expect(6,
           "^1\\.06 +706 +Conta 6 +9\\.000\\.000\\.000\\.000,04 C +0,00 "
           "+9\\.000\\.000\\.000\\.000,04 C$");
    // The mirror of row 0, same amount with the letter C, so the two level-1 groups sum to zero.
    expect(11, "^2 +PASSIVO DELTA +97,10 C +0,00 +97,10 C$");
    expect(12, "^2\\.01 +799 +Contrapartida +97,10 C +0,00 +97,10 C$");
}

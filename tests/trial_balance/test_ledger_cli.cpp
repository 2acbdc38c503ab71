// `balancete razao` on the small ledger of Ledger.h: the CSV of the Caixa's March worked
// out by hand, byte for byte the same on the file and on the server; the JSON's totals and
// check; the table's previous balance, totals and current balance; and the bad requests.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "tests/support/Cli.h"
#include "tests/trial_balance/Ledger.h"

namespace {

// Runs the command against a database the fixture has filled, once per engine. The command
// receives just a path or URL and opens that database itself, so the expected texts cover the
// whole way from arguments to printed output.
class RazaoCommand : public tbtest::LedgerOnEngine {
  protected:
    // The command line connects to the file as VELOR.
    void customize(server::Connection& c) override {
        // Company 7 gets no grant here; BadRequests asks for it and expects a refusal.
        server::Builder b(c);
        b.addUser("VELOR");
        for (int co = 1; co <= 6; ++co) b.grant("VELOR", co);
    }
    // With a server copy present the command gets its URL, otherwise the path of the file.
    QString target() const { return QString::fromStdString(pgCopy ? pgCopy->url() : path()); }
    // Company 1 and branches 0, 1 and 2 are fixed here, so a test that needs another company has
    // to call balancete directly.
    testcli::Run razao(QStringList extra) {
        QStringList a{"razao", "--db", target(), "--empresa", "1", "--filiais", "0,1,2"};
        return testcli::balancete(a + extra);
    }
};

const QStringList kMarch{"--conta", "1.1.01.001.0001", "--mes", "3", "--ano", "2024"};

TEST_P(RazaoCommand, CsvOfTheMonth) {
    const testcli::Run r = razao(kMarch + QStringList{"--csv"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The amounts use a decimal comma, which is also the field separator, hence the quotes around
    // them. The balance runs from 800,00: +0,10 = 800,10, +0,20 = 800,30, -0,30 = 800,00, -700,00
    // = 100,00.
    EXPECT_EQ(r.lines,
              (QStringList{
                  "DATA,LANCAMENTO,FILIAL,CLASSIFICACAO,CONTA,HISTORICO,DEBITO,CREDITO,"
                  "SALDO,SIGLA_SALDO",
                  "01/03/2024,6,0,1.1.01.001.0001,101,teste,\"0,10\",\"0,00\",\"800,10\",D",
                  "05/03/2024,7,0,1.1.01.001.0001,101,teste,\"0,20\",\"0,00\",\"800,30\",D",
                  "10/03/2024,8,0,1.1.01.001.0001,101,teste,\"0,00\",\"0,30\",\"800,00\",D",
                  "31/03/2024,11,0,1.1.01.001.0001,101,teste,\"0,00\",\"700,00\",\"100,00\",D",
              }));
    // Leaves the header and entries 6, 7 and 8: entry 11, the 700,00 of 31/03, is a closing entry.
    const testcli::Run without = razao(kMarch + QStringList{"--csv", "--sem-encerramento"});
    ASSERT_EQ(without.exitCode, 0) << without.err.toStdString();
    EXPECT_EQ(without.lines.size(), 4);
    EXPECT_FALSE(without.out.contains("700,00"));
}

TEST_P(RazaoCommand, JsonAndTable) {
    const testcli::Run j = razao(kMarch + QStringList{"--json"});
    ASSERT_EQ(j.exitCode, 0) << j.err.toStdString();
    const QJsonObject o = QJsonDocument::fromJson(j.bytes).object();
    // Whole amounts compare exactly as doubles; 0.3 and 700.3 have no exact binary form, so those
    // two use the tolerant EXPECT_DOUBLE_EQ.
    EXPECT_EQ(o["saldo_anterior"].toDouble(), 800.0);
    EXPECT_EQ(o["sigla_saldo_anterior"].toString(), "D");
    EXPECT_DOUBLE_EQ(o["debitos"].toDouble(), 0.3);
    EXPECT_DOUBLE_EQ(o["creditos"].toDouble(), 700.3);
    // 800.00 + 0.30 - 700.30 = 100.00.
    EXPECT_EQ(o["saldo_atual"].toDouble(), 100.0);
    EXPECT_EQ(o["itens"].toArray().size(), 4);
    EXPECT_EQ(o["itens"].toArray()[3].toObject()["data"].toString(), "2024-03-31");
    EXPECT_EQ(o["periodo"].toString(), QStringLiteral("Março de 2024"));
    EXPECT_TRUE(o["conferencia"].toObject()["confere"].toBool());
    EXPECT_EQ(o["conta"].toObject()["conta"].toString(), "101");

    const testcli::Run t = razao(kMarch);
    ASSERT_EQ(t.exitCode, 0) << t.err.toStdString();
    EXPECT_TRUE(
        t.lines.contains(QStringLiteral("Razão da conta 1.1.01.001.0001 (101) - Caixa Geral")));
    EXPECT_TRUE(t.lines.contains(QStringLiteral("Filial: <Todas>")));
    // Finds the first line that begins with the text once its indentation is dropped, and squeezes
    // column padding to single spaces, so the expectations don't depend on column widths. With no
    // match it returns a null string, and the comparison fails.
    auto lineWith = [&](const QString& start) {
        for (const QString& l : t.lines)
            if (l.trimmed().startsWith(start)) return l.simplified();
        return QString();
    };
    EXPECT_EQ(lineWith("Saldo anterior"), QStringLiteral("Saldo anterior 800,00 D"));
    EXPECT_EQ(lineWith("Totais"), QStringLiteral("Totais 0,30 700,30"));
    EXPECT_EQ(lineWith("Saldo atual"), QStringLiteral("Saldo atual 100,00 D"));
    // The table leaves the zero debit blank, where the CSV writes 0,00; 700,00 here is the credit.
    EXPECT_EQ(lineWith("31/03/2024"),
              QStringLiteral("31/03/2024 11 0 1.1.01.001.0001 teste 700,00 100,00 D"));
    EXPECT_TRUE(t.out.contains(QStringLiteral(
        "Conferência com o balancete: saldo anterior, débitos, créditos e saldo atual conferem")));
}

TEST_P(RazaoCommand, BadRequests) {
    struct Bad {
        QStringList args;
        int exit;
        const char* message;
    };
    // Exit code 2 goes with arguments that are missing, conflicting or out of range, such as --de
    // without --ate or month 13; code 1 with a well-formed request that the data refuses, such as
    // an unknown account.
    const Bad bad[] = {
        {{"--conta", "7.7", "--mes", "3", "--ano", "2024"}, 1, "Conta 7.7 não cadastrada"},
        {{"--mes", "3", "--ano", "2024"}, 2, "falta --conta"},
        {kMarch + QStringList{"--csv", "--json"}, 2, "escolha --csv ou --json"},
        {{"--conta", "1", "--de", "03/2024"}, 2, "--de e --ate"},
        {{"--conta", "1", "--mes", "13", "--ano", "2024"}, 2, "--mes"},
    };
    for (const Bad& b : bad) {
        const testcli::Run r = razao(b.args);
        EXPECT_EQ(r.exitCode, b.exit) << b.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(b.message))) << r.err.toStdString();
    }
    // Bypasses razao(), which would already have passed --empresa 1.
    const testcli::Run other =
        testcli::balancete({"razao", "--db", target(), "--empresa", "7", "--filiais", "0",
                            "--conta", "1", "--mes", "3", "--ano", "2024"});
    EXPECT_EQ(other.exitCode, 1);
    EXPECT_TRUE(other.err.contains("Empresa 7")) << other.err.toStdString();
}

// Both engines are held to the same literal texts, so a difference in output between them fails
// one of the two runs.
INSTANTIATE_TEST_SUITE_P(Engines, RazaoCommand,
                         ::testing::Values(pgtest::Engine::SQLite, pgtest::Engine::PostgreSQL),
                         pgtest::engineName);

}  // namespace

// `balancete balances` on the small ledger, in the file and on a server copy: the month's
// rows worked out by hand (sub-trees summed, a classification that only extends another's
// text kept out of its sub-tree, accounts without balance or movement left out) and the
// refusals. A target in any of the server forms never becomes a database file, whichever
// command gets it.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <filesystem>

#include "tests/support/Cli.h"
#include "tests/trial_balance/Ledger.h"

namespace {

using Output = testcli::Run;

using LedgerFile = tbtest::LedgerTest;

class BalancesCommand : public tbtest::LedgerOnEngine {
  protected:
    Output balances(QStringList args) {
        if (GetParam() == pgtest::Engine::PostgreSQL) {
            args = QStringList{"balances", "--db", QString::fromStdString(pgCopy->url())} + args;
        } else {
            args = QStringList{"balances", "--db", QString::fromStdString(path()), "--usuario",
                               "CONTADOR"} +
                   args;
        }
        return testcli::balancete(args);
    }
    // The columns of the row of CLASSIFICACAO: classification, description, previous
    // balance, debits, credits, current balance; empty when there is none.
    static QStringList row(const Output& r, const QString& classificacao) {
        static const QRegularExpression gap(QStringLiteral("\\s{2,}"));
        for (const QString& line : r.lines) {
            const QStringList cols = line.trimmed().split(gap);
            if (cols.value(0) == classificacao) return cols;
        }
        return {};
    }
};

TEST_P(BalancesCommand, MarchOfTheHeadOfficeAndItsBranches) {
    const Output r = balances({"--empresa", "1", "--mes", "3", "--ano", "2024"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.lines.value(0), "Empresa: (01) Alfa Comércio Ltda");
    EXPECT_TRUE(r.lines.value(1).startsWith("Referência: 03/2024"))
        << r.lines.value(1).toStdString();
    // Before March: E1..E5; March: E6..E12 and E14 (E13 is April's).
    const struct {
        const char* cls;
        QStringList cols;  // description, previous, debits, credits, current
    } cases[] = {
        // E1 +1000, E5 -200; March +0.10 +0.20, -0.30 -700
        {"1.1.01.001.0001", {"Caixa Geral", "800,00 D", "0,30", "700,30", "100,00 D"}},
        // E1 -1000, E2 -500, E5 +200; March +700, -1234.50 -80
        {"3.1.1", {"Vendas", "1.300,00 C", "700,00", "1.314,50", "1.914,50 C"}},
        // moved in March only, back to zero
        {"3.1.10", {"Devoluções", "0,00", "0,30", "0,30", "0,00"}},
        // 3.1.1 and 3.1.10 together
        {"3.1", {"RECEITAS", "1.300,00 C", "700,30", "1.314,80", "1.914,50 C"}},
        // Caixa 800 + Banco 250.50 + Clientes 500 + 300 before; March debits 0.30 + 1234.50
        // + 100 + 80 + 40, credits 700.30
        {"1", {"ATIVO", "1.850,50 D", "1.454,80", "700,30", "2.605,00 D"}},
        // E3 -300; March -100 -40
        {"2.1.01", {"Fornecedores", "300,00 C", "0,00", "140,00", "440,00 C"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cls);
        EXPECT_EQ(row(r, c.cls).mid(1), c.cols) << r.lines.join('\n').toStdString();
    }
    // Never moved: no row.
    for (const char* none : {"1.1.01.001.0004", "1.1.02.003", "4", "4.1"})
        EXPECT_TRUE(row(r, none).isEmpty()) << none;
    // The latest month with movement is April's (E13), the default.
    const Output latest = balances({"--empresa", "1"});
    ASSERT_EQ(latest.exitCode, 0) << latest.err.toStdString();
    EXPECT_TRUE(latest.lines.value(1).startsWith("Referência: 04/2024"));
    EXPECT_EQ(row(latest, "1.1.01.001.0001").mid(1),
              (QStringList{"Caixa Geral", "100,00 D", "999,99", "0,00", "1.099,99 D"}));
}

TEST_P(BalancesCommand, RefusesUnknownAndForbiddenCompaniesAndEmptyBooks) {
    const struct {
        QStringList args;
        QString says;
    } cases[] = {
        {{"--empresa", "99"}, "empresa 99 não cadastrada"},
        {{"--empresa", "7"}, "o usuário CONTADOR não tem acesso à empresa 7"},
        {{"--empresa", "6"}, "a empresa 6 não tem movimento"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says.toStdString());
        const Output r = balances(c.args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains(c.says)) << r.err.toStdString();
        EXPECT_TRUE(r.lines.isEmpty());
    }
}

// An empty user is refused, not taken for the default one.
TEST_F(LedgerFile, AnEmptyUserIsRefused) {
    for (const char* user : {"", "  "}) {
        const Output r = testcli::balancete(
            {"balances", "--db", QString::fromStdString(path()), "--usuario", user});
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.err.contains("--usuario precisa de um nome de usuário"))
            << r.err.toStdString();
        EXPECT_TRUE(r.lines.isEmpty());
    }
}

// A file whose name looks like a URI ("file:x.db", with "?" or "%" in it) is that file.
TEST_F(LedgerFile, ANameThatLooksLikeAUriIsAFile) {
    const std::filesystem::path folder = std::filesystem::path(path()).parent_path();
    conn->exec("PRAGMA wal_checkpoint(TRUNCATE)");  // the copies hold the whole ledger
    for (const char* name : {"file:livros.db", "file:livros.db?mode=memory", "livros%20.db"}) {
        SCOPED_TRACE(name);
        std::filesystem::copy_file(path(), folder / name);
        for (const QString& target :
             {QString::fromUtf8(name), QString::fromStdString((folder / name).string())}) {
            const Output r =
                testcli::balancete({"balances", "--db", target, "--usuario", "CONTADOR"},
                                   QString::fromStdString(folder.string()));
            EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
            EXPECT_FALSE(r.lines.isEmpty());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, BalancesCommand,
                         ::testing::Values(pgtest::Engine::SQLite, pgtest::Engine::PostgreSQL),
                         pgtest::engineName);

// Server forms that are not a URI or a plain "host=..." start: each is tried as a server
// (nothing listens on port 1) and no file is made in the working folder.
TEST(ServerTargets, NeverBecomeADatabaseFile) {
    const QString rest = QStringLiteral("host=127.0.0.1 port=1 dbname=livros user=velor");
    const QString forms[] = {QStringLiteral("sslmode=disable ") + rest, QStringLiteral(" ") + rest,
                             QStringLiteral("host = 127.0.0.1 port = 1 dbname = livros")};
    for (const QString& target : forms)
        for (const QStringList& args :
             {QStringList{"seed", target}, QStringList{"balances", "--db", target},
              QStringList{"trial-balance", "--db", target, "--empresa", "1", "--filiais", "0",
                          "--mes", "3", "--ano", "2024"}}) {
            SCOPED_TRACE((args.first() + " [" + target + "]").toStdString());
            QTemporaryDir work;
            const Output r = testcli::balancete(args, work.path());
            EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
            EXPECT_TRUE(r.err.contains("Não foi possível conectar ao servidor de banco de dados"))
                << r.err.toStdString();
            EXPECT_TRUE(r.err.contains("127.0.0.1:1/livros")) << r.err.toStdString();
            EXPECT_TRUE(
                QDir(work.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
        }
}

}  // namespace

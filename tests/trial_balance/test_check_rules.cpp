// Each rule of the books' check made to fail, on the ledger of Ledger.h and on each engine,
// through the command line: one small change to the tables per case, written straight into
// them as a faulty program or a hand edit would, and the run with --check names that rule's
// failure, exits 1, and shows every other part of the check closing (the JSON's figures and
// the journal's list of disagreements, exactly).
//
// March 2024, branches 0, 1 and 2, as posted: debits = credits = 2.155,10 (E6 to E12 and
// E14); the level-1 balances before the month and at its end sum to zero. Caixa
// (1.1.01.001.0001, head office) holds 1.000,00 - 200,00 = 800,00 D before March; Banco
// (1.1.01.001.0002) 250,50 D (E4, branch 2); E9 moves 1.234,50 from Vendas (3.1.1) to Banco
// at branch 1 on 12/03. Adiantamentos (1.1.01.001.0004) has never moved: it has no balance
// row at all.
#include <gtest/gtest.h>

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <memory>
#include <vector>

#include "tests/support/Cli.h"
#include "tests/trial_balance/Ledger.h"

namespace {

// Days since 01/01/1970, the key of the running balances.
std::string day(int y, int m, int d) {
    return std::to_string(QDate(y, m, d).toJulianDay() - QDate(1970, 1, 1).toJulianDay());
}

std::int64_t cents(const QJsonValue& v) { return std::llround(v.toDouble() * 100.0); }

// One disagreement with the journal as the JSON lists it: amounts in cents.
struct Difference {
    const char* classificacao;
    int filial;
    const char* item;
    std::int64_t saldos, diario;
};

// The ledger with the command line's user VELOR (companies 1 to 6) on the embedded engine;
// on the server the login CONTADOR reads the same books.
class CheckRules : public tbtest::LedgerOnEngine {
  protected:
    void customize(server::Connection& c) override {
        server::Builder b(c);
        b.addUser("VELOR");
        for (int co = 1; co <= 6; ++co) b.grant("VELOR", co);
    }

    // A copy of the ledger with CHANGES written into its tables, as --db names it on this
    // test's engine.
    QString booksWith(const std::vector<std::string>& changes) {
        const std::string copy = file("caso-" + std::to_string(++m_copies) + ".db");
        conn->exec("VACUUM INTO '" + copy + "'");
        auto c = server::Connection::open(copy);
        c->exec("BEGIN");
        for (const std::string& sql : changes) c->exec(sql);
        c->exec("COMMIT");
        if (onEngine() == pgtest::Engine::SQLite) return QString::fromStdString(copy);
        m_servers.push_back(std::make_unique<pgtest::ServerCopy>(*c, "contador"));
        return QString::fromStdString(m_servers.back()->url());
    }

    static testcli::Run run(const QString& db, const QStringList& extra) {
        return testcli::balancete(
            QStringList{"trial-balance", "--db", db, "--empresa", "1", "--filiais", "0,1,2"} +
            extra);
    }

    // A journal item of ENTRY_DAY's first entry (company 1), written without its balances.
    std::string journalItem(const char* entryDay, std::int64_t account,
                            std::optional<std::int64_t> branch, char side,
                            const char* amount) const {
        return "INSERT INTO VELOR_FIS_ITEM_LANCAMENTO_CONTABIL(ID_LANCAMENTO_CONTABIL, "
               "CODIGO_CONTA_CONTABIL, ID_FILIAL, TIPO, VALOR) SELECT "
               "MIN(ID_LANCAMENTO_CONTABIL), " +
               std::to_string(account) + ", " + (branch ? std::to_string(*branch) : "NULL") +
               ", '" + side + "', " + amount +
               " FROM VELOR_FIS_LANCAMENTO_CONTABIL WHERE CODIGO_EMPRESA = 1 AND DATA LIKE '" +
               entryDay + "%'";
    }
    // Caixa's daily total of a head-office day and its running balances from that day on,
    // moved as posting would move them for an item of CENTS on SIDE.
    std::string caixaDailyTotal(const char* isoDay, char side, int cents) const {
        return std::string("UPDATE VELOR_FIS_SALDO_CONTA SET ") +
               (side == 'D' ? "TOTAL_DEBITO = TOTAL_DEBITO" : "TOTAL_CREDITO = TOTAL_CREDITO") +
               " + " + std::to_string(cents / 100.0) +
               " WHERE CODIGO_CONTA_CONTABIL = " + std::to_string(ledger.caixa) +
               " AND ID_FILIAL IS NULL AND DATA = '" + isoDay + " 00:00:00'";
    }
    std::string caixaRunningBalance(int y, int m, int d, char side, int cents) const {
        return "UPDATE VELOR_FIS_SALDO_ACUMULADO SET SALDO_CENTAVOS = SALDO_CENTAVOS " +
               std::string(side == 'D' ? "+ " : "- ") + std::to_string(cents) +
               " WHERE CODIGO_CONTA_CONTABIL = " + std::to_string(ledger.caixa) +
               " AND FILIAL = 1 AND DIA >= " + day(y, m, d);
    }

  private:
    int m_copies = 0;
    std::vector<std::unique_ptr<pgtest::ServerCopy>> m_servers;
};

TEST_P(CheckRules, EachRuleOfTheMonthsCheckFailsAlone) {
    const QString line0 = QString::fromUtf8(
        "Conferência: débitos = créditos = 2.155,10; saldos de nível 1 somam 0,00");
    struct Case {
        const char* rule;
        std::vector<std::string> changes;
        QString line;  // the check's line with --check
        std::int64_t debitos, creditos, anterior, atual;
        std::vector<Difference> journal;
    };
    const std::string E9 = " AND ID_FILIAL = " + std::to_string(ledger.filial1);
    const std::vector<Case> cases = {
        {"debits = credits: an item of 5,00 credited to Caixa on 01/03 with its balances, "
         "without its debit",
         {journalItem("2024-03-01", ledger.caixa, {}, 'C', "5"),
          caixaDailyTotal("2024-03-01", 'C', 500), caixaRunningBalance(2024, 3, 1, 'C', 500)},
         QString::fromUtf8("Conferência: débitos 2.155,10 ≠ créditos 2.160,10 (diferença "
                           "5,00 C); saldos de nível 1 somam 5,00 C; saldos conferem com o "
                           "diário"),
         215510,
         216010,
         0,
         -500,
         {}},
        {"level-1 balances before the month: an item of 7,00 debited to Caixa on 28/02 with "
         "its balances, without its credit",
         {journalItem("2024-02-28", ledger.caixa, {}, 'D', "7"),
          caixaDailyTotal("2024-02-28", 'D', 700), caixaRunningBalance(2024, 2, 28, 'D', 700)},
         QString::fromUtf8("Conferência: débitos = créditos = 2.155,10; saldos de nível 1 somam "
                           "7,00 D; saldos anteriores de nível 1 somam 7,00 D; saldos conferem "
                           "com o diário"),
         215510,
         215510,
         700,
         700,
         {}},
        {"journal, balance before the month: E1's Caixa item raised by 0,01 in the journal only",
         {"UPDATE VELOR_FIS_ITEM_LANCAMENTO_CONTABIL SET VALOR = VALOR + 0.01 WHERE "
          "CODIGO_CONTA_CONTABIL = " +
          std::to_string(ledger.caixa) + " AND VALOR = 1000"},
         line0 + QString::fromUtf8("; divergência com o diário em 03/2024: conta "
                                   "1.1.01.001.0001, filial 0, saldo anterior 800,00 D nos "
                                   "saldos ≠ 800,01 D no diário"),
         215510,
         215510,
         0,
         0,
         {{"1.1.01.001.0001", 0, "saldo anterior", 80000, 80001}}},
        {"journal, the month's debits: E9's Banco item raised by 0,01 in the journal only",
         {"UPDATE VELOR_FIS_ITEM_LANCAMENTO_CONTABIL SET VALOR = VALOR + 0.01 WHERE "
          "CODIGO_CONTA_CONTABIL = " +
          std::to_string(ledger.banco) + E9},
         line0 + QString::fromUtf8("; divergência com o diário em 03/2024: conta "
                                   "1.1.01.001.0002, filial 1, débitos 1.234,50 nos saldos ≠ "
                                   "1.234,51 no diário"),
         215510,
         215510,
         0,
         0,
         {{"1.1.01.001.0002", 1, "débitos", 123450, 123451}}},
        {"journal, the month's credits: E9's Vendas item lowered by 0,01 in the journal only",
         {"UPDATE VELOR_FIS_ITEM_LANCAMENTO_CONTABIL SET VALOR = VALOR - 0.01 WHERE "
          "CODIGO_CONTA_CONTABIL = " +
          std::to_string(ledger.vendas) + E9 + " AND VALOR = 1234.5"},
         line0 + QString::fromUtf8("; divergência com o diário em 03/2024: conta 3.1.1, filial "
                                   "1, créditos 1.234,50 nos saldos ≠ 1.234,49 no diário"),
         215510,
         215510,
         0,
         0,
         {{"3.1.1", 1, "créditos", 123450, 123449}}},
        {"journal, an account without any balance row: 99,99 debited to Adiantamentos in March",
         {journalItem("2024-03-01", ledger.adiantamentos, {}, 'D', "99.99")},
         line0 + QString::fromUtf8("; divergência com o diário em 03/2024: conta "
                                   "1.1.01.001.0004, filial 0, débitos 0,00 nos saldos ≠ 99,99 "
                                   "no diário"),
         215510,
         215510,
         0,
         0,
         {{"1.1.01.001.0004", 0, "débitos", 0, 9999}}},
        {"journal, a branch where the account has no balance row: 99,99 credited to Caixa at "
         "branch 2 in February",
         {journalItem("2024-02-28", ledger.caixa, ledger.filial2, 'C', "99.99")},
         line0 + QString::fromUtf8("; divergência com o diário em 03/2024: conta "
                                   "1.1.01.001.0001, filial 2, saldo anterior 0,00 nos saldos ≠ "
                                   "99,99 C no diário"),
         215510,
         215510,
         0,
         0,
         {{"1.1.01.001.0001", 2, "saldo anterior", 0, -9999}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        const QString db = booksWith(c.changes);
        const testcli::Run text = run(db, {"--mes", "3", "--ano", "2024", "--check"});
        EXPECT_EQ(text.exitCode, 1) << text.err.toStdString();
        ASSERT_FALSE(text.lines.isEmpty());
        EXPECT_EQ(text.lines.last(), c.line);
        EXPECT_TRUE(text.err.contains(c.line)) << text.err.toStdString();
        // Without --check the line is the same but for the journal, and the run succeeds.
        const testcli::Run plain = run(db, {"--mes", "3", "--ano", "2024"});
        EXPECT_EQ(plain.exitCode, 0) << plain.err.toStdString();

        const testcli::Run json = run(db, {"--mes", "3", "--ano", "2024", "--check", "--json"});
        EXPECT_EQ(json.exitCode, 1);
        const QJsonObject check =
            QJsonDocument::fromJson(json.bytes).object()["conferencia"].toObject();
        EXPECT_TRUE(check["aplica"].toBool());
        EXPECT_FALSE(check["confere"].toBool(true));
        EXPECT_EQ(check["texto"].toString(), c.line);
        EXPECT_EQ(cents(check["debitos"]), c.debitos);
        EXPECT_EQ(cents(check["creditos"]), c.creditos);
        EXPECT_EQ(cents(check["diferenca"]), c.debitos - c.creditos);
        EXPECT_EQ(cents(check["saldo_anterior_nivel_1"]), c.anterior);
        EXPECT_EQ(cents(check["saldo_atual_nivel_1"]), c.atual);
        const QJsonObject journal = check["diario"].toObject();
        EXPECT_EQ(journal["mes"].toInt(), 3);
        EXPECT_EQ(journal["ano"].toInt(), 2024);
        EXPECT_EQ(journal["confere"].toBool(), c.journal.empty());
        const QJsonArray found = journal["divergencias"].toArray();
        ASSERT_EQ(found.size(), static_cast<qsizetype>(c.journal.size()))
            << QJsonDocument(journal).toJson().toStdString();
        for (size_t i = 0; i < c.journal.size(); ++i) {
            const QJsonObject d = found[static_cast<qsizetype>(i)].toObject();
            const Difference& e = c.journal[i];
            EXPECT_EQ(d["classificacao"].toString(), QString::fromUtf8(e.classificacao));
            EXPECT_EQ(d["filial"].toInt(), e.filial);
            EXPECT_EQ(d["item"].toString(), QString::fromUtf8(e.item));
            EXPECT_EQ(cents(d["saldos"]), e.saldos);
            EXPECT_EQ(cents(d["diario"]), e.diario);
        }
    }
}

// The months of a range must each open with the month before's closing. One cent moved
// between the running balances of February of Caixa (head office) and Banco (branch 2):
// every month's sums still close (the level-1 sums keep both), but March's openings of the
// two accounts break from February's closings: Caixa 1.000,00 - 200,00 = 800,00 D, Banco
// 250,50 D (E4); and March's proof against the journal, as March's own --check, names them.
TEST_P(CheckRules, ABreakInContinuityFailsTheRange) {
    const auto moved = [&](std::int64_t account, std::int64_t filialArg, const char* sign) {
        return "UPDATE VELOR_FIS_SALDO_ACUMULADO SET SALDO_CENTAVOS = SALDO_CENTAVOS " +
               std::string(sign) + " 1 WHERE CODIGO_CONTA_CONTABIL = " + std::to_string(account) +
               " AND FILIAL = " + std::to_string(filialArg) + " AND DIA BETWEEN " +
               day(2024, 2, 1) + " AND " + day(2024, 2, 29);
    };
    const QString db =
        booksWith({moved(ledger.caixa, 1, "+"), moved(ledger.banco, ledger.filial2 + 1, "-")});
    const QStringList range{"--de", "02/2024", "--ate", "03/2024", "--check"};
    const QStringList expected{
        QString::fromUtf8("02/2024 Conferência: débitos = créditos = 450,50; saldos de nível 1 "
                          "somam 0,00; saldos conferem com o diário"),
        QString::fromUtf8(
            "03/2024 Conferência: débitos = créditos = 2.155,10; saldos de nível 1 somam 0,00; "
            "divergência com o diário em 03/2024: conta 1.1.01.001.0001, filial 0, saldo "
            "anterior 800,01 D nos saldos ≠ 800,00 D no diário; conta 1.1.01.001.0002, filial 2, "
            "saldo anterior 250,49 D nos saldos ≠ 250,50 D no diário"),
        QString::fromUtf8("Continuidade: 2 quebra(s) de saldo entre meses"),
        QString::fromUtf8("  conta 1.1.01.001.0001 Caixa Geral: saldo final de 02/2024 800,00 "
                          "D, saldo anterior de 03/2024 800,01 D"),
        QString::fromUtf8("  conta 1.1.01.001.0002 ") + QString::fromUtf8(tbtest::kBancoDescricao) +
            QString::fromUtf8(": saldo final de 02/2024 250,50 D, saldo anterior de 03/2024 "
                              "250,49 D")};
    const testcli::Run text = run(db, range);
    EXPECT_EQ(text.exitCode, 1) << text.err.toStdString();
    ASSERT_GE(text.lines.size(), expected.size());
    EXPECT_EQ(text.lines.mid(text.lines.size() - expected.size()), expected);
    EXPECT_TRUE(text.err.contains(expected[2])) << text.err.toStdString();
    EXPECT_TRUE(text.err.contains(expected[3])) << text.err.toStdString();
    EXPECT_EQ(run(db, range.mid(0, 4)).exitCode, 0);  // without --check the table is written

    const testcli::Run json = run(db, range + QStringList{"--json"});
    EXPECT_EQ(json.exitCode, 1);
    const QJsonObject check =
        QJsonDocument::fromJson(json.bytes).object()["conferencia"].toObject();
    EXPECT_FALSE(check["confere"].toBool(true));
    const QJsonArray months = check["meses"].toArray();
    ASSERT_EQ(months.size(), 2);
    for (const QJsonValue& m : months) {
        EXPECT_EQ(m["confere"].toBool(), m["mes"].toString() == "2024_02")
            << m["mes"].toString().toStdString();
        EXPECT_EQ(cents(m["diferenca"]), 0);
        EXPECT_EQ(cents(m["saldo_anterior_nivel_1"]), 0);
        EXPECT_EQ(cents(m["saldo_atual_nivel_1"]), 0);
    }
    const QJsonObject continuity = check["continuidade"].toObject();
    EXPECT_FALSE(continuity["confere"].toBool(true));
    const QJsonArray breaks = continuity["quebras"].toArray();
    ASSERT_EQ(breaks.size(), 2);
    EXPECT_EQ(breaks[0]["classificacao"].toString(), "1.1.01.001.0001");
    EXPECT_EQ(breaks[0]["mes"].toString(), "2024_03");
    EXPECT_EQ(cents(breaks[0]["saldo_final_mes_anterior"]), 80000);
    EXPECT_EQ(cents(breaks[0]["saldo_anterior"]), 80001);
    EXPECT_EQ(breaks[1]["classificacao"].toString(), "1.1.01.001.0002");
    EXPECT_EQ(cents(breaks[1]["saldo_final_mes_anterior"]), 25050);
    EXPECT_EQ(cents(breaks[1]["saldo_anterior"]), 25049);
}

INSTANTIATE_TEST_SUITE_P(Engines, CheckRules,
                         ::testing::Values(pgtest::Engine::SQLite, pgtest::Engine::PostgreSQL),
                         pgtest::engineName);

}  // namespace

// The command line on the small hand-worked ledger: the check line and --check, --json,
// --help and unknown options of every command, the company check of trial-balance, the
// page folder of report --png, and the trial balance workbook read back with openpyxl.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>

#include "tests/support/Cli.h"
#include "tests/support/TrialBalanceColumns.h"
#include "tests/support/Workbook.h"
#include "tests/trial_balance/Ledger.h"

namespace {

using Result = testcli::Run;

// The tests read only the exit code, standard output and standard error of the result, so a
// command is judged as a user at a terminal would see it.
Result runCli(const QStringList& args) { return testcli::balancete(args); }

// The ledger with the command line's user VELOR, who may see companies 1 to 6 (not 7).
class LedgerCli : public tbtest::LedgerTest {
  protected:
    // The loop stops at 6, so company 7 stays without a grant.
    // TrialBalanceChecksTheCompanyAsReportDoes depends on that and would lose its not-permitted
    // case if the range grew.
    void customize(server::Connection& c) override {
        server::Builder b(c);
        b.addUser("VELOR");
        for (int co = 1; co <= 6; ++co) b.grant("VELOR", co);
    }
    // The program opens the same database file that conn writes to, so a row changed through
    // conn->exec shows in the next run.
    QString db() const { return QString::fromStdString(path()); }
    // The folder of the ledger file. Output files are placed here beside it, so their names must
    // differ from the database's own.
    QString dir() const {
        return QString::fromStdString(std::filesystem::path(path()).parent_path().string());
    }
    // trial-balance of company 1, March 2024, every branch, with EXTRA options.
    Result trialBalance(const QStringList& extra) {
        // Branches 0, 1 and 2 together are what the program prints as <Todas>. Branch 0 stands for
        // rows whose ID_FILIAL is NULL, as the divergence texts below show.
        return runCli(QStringList{"trial-balance", "--db", db(), "--empresa", "1", "--filiais",
                                  "0,1,2", "--mes", "3", "--ano", "2024"} +
                      extra);
    }
    // The output ends in a newline, so a plain split would give an empty last part; SkipEmptyParts
    // drops it. Empty output gives an empty string, which makes the comparison fail instead of
    // calling last() on an empty list.
    static QString lastLine(const QString& out) {
        const QStringList lines = out.split('\n', Qt::SkipEmptyParts);
        return lines.isEmpty() ? QString() : lines.last();
    }
};

// March 2024, every branch: the month's debits (and credits) are E6 to E12 and E14:
// 0,10 + 0,20 + 0,30 + 1.234,50 + 100,00 + 700,00 + 80,00 + 40,00 = 2.155,10. Without the
// closing entries E11 (origin 9) and E10 (origin NULL) drop out: 1.355,10.
TEST_F(LedgerCli, CheckLineAndCheckExitCode) {
    // One alteration of the ledger with the line expected from it. A null sql leaves the ledger as
    // posted. checkExit belongs to the --check run only, since the plain run must exit 0 in every
    // case, and journal is the text that --check appends to line.
    struct Case {
        const char* name;
        const char* sql;  // written straight into the tables, bypassing posting
        QStringList options;
        QString line;
        int checkExit;
        const char* journal;  // what --check adds: the proof against the journal
    };
    // Caixa is the account shown as 1.1.01.001.0001 in the divergence texts; both inserted rows
    // fall on it.
    const std::string caixa = std::to_string(ledger.caixa);
    // Adds a debit of 12,34 to the lowest-numbered entry of 01/03/2024, with no credit and no
    // change to the balance table. Under --sem-encerramento the total follows the journal,
    // 1.355,10 + 12,34 = 1.367,44, while the proof sets Caixa's stored 0,30 against 0,30 + 12,34 =
    // 12,64.
    const std::string journalRow =
        "INSERT INTO VELOR_FIS_ITEM_LANCAMENTO_CONTABIL(ID_LANCAMENTO_CONTABIL, "
        "CODIGO_CONTA_CONTABIL, ID_FILIAL, TIPO, VALOR) SELECT MIN(ID_LANCAMENTO_CONTABIL), " +
        caixa +
        ", NULL, 'D', 12.34 FROM VELOR_FIS_LANCAMENTO_CONTABIL WHERE DATA LIKE '2024-03-01%'";
    // A credit of 5,00 in the balance table only. Total credits become 2.155,10 + 5,00 = 2.160,10,
    // and Caixa's become 700,30 + 5,00 = 705,30 against 700,30 in the journal.
    const std::string balanceRow =
        "INSERT INTO VELOR_FIS_SALDO_CONTA(CODIGO_CONTA_CONTABIL, ID_FILIAL, DATA, TOTAL_DEBITO, "
        "TOTAL_CREDITO) VALUES(" +
        caixa + ", NULL, '2024-03-16 00:00:00', 0, 5)";
    // E9 (12/03, branch 1, Banco D 1.234,50) raised in the journal only, as an UPDATE would.
    const std::string raised =
        "UPDATE VELOR_FIS_ITEM_LANCAMENTO_CONTABIL SET VALOR = VALOR + 0.01 WHERE "
        "CODIGO_CONTA_CONTABIL = " +
        std::to_string(ledger.banco) + " AND ID_FILIAL = " + std::to_string(ledger.filial1);
    // The suffix of --check when every compared balance equals the journal.
    const char* const agree = "; saldos conferem com o diário";
    // The raised item shows why --check needs its own proof: the plain line is read from the
    // balances and still says 2.155,10 on both sides, yet the run with --check must exit 1. The
    // letter after a difference gives its side, D when debits are larger and C when credits are.
    // With a prefix filter or a level limit the totals prove nothing, so --check adds no text and
    // exits 0.
    const Case cases[] = {
        {"balanced",
         nullptr,
         {},
         QString::fromUtf8(
             "Conferência: débitos = créditos = 2.155,10; saldos de nível 1 somam 0,00"),
         0,
         agree},
        {"journal item raised by 0,01",
         raised.c_str(),
         {},
         QString::fromUtf8(
             "Conferência: débitos = créditos = 2.155,10; saldos de nível 1 somam 0,00"),
         1,
         "; divergência com o diário em 03/2024: conta 1.1.01.001.0002, filial 1, débitos "
         "1.234,50 nos saldos ≠ 1.234,51 no diário"},
        {"balanced without closing",
         nullptr,
         {"--sem-encerramento"},
         QString::fromUtf8(
             "Conferência: débitos = créditos = 1.355,10; saldos de nível 1 somam 0,00"),
         0,
         agree},
        {"journal row without its credit",
         journalRow.c_str(),
         {"--sem-encerramento"},
         QString::fromUtf8("Conferência: débitos 1.367,44 ≠ créditos 1.355,10 (diferença 12,34 D); "
                           "saldos de nível 1 somam 12,34 D"),
         1,
         "; divergência com o diário em 03/2024: conta 1.1.01.001.0001, filial 0, débitos 0,30 "
         "nos saldos ≠ 12,64 no diário"},
        {"balance row without its debit",
         balanceRow.c_str(),
         {},
         QString::fromUtf8("Conferência: débitos 2.155,10 ≠ créditos 2.160,10 (diferença 5,00 C); "
                           "saldos de nível 1 somam 5,00 C"),
         1,
         "; divergência com o diário em 03/2024: conta 1.1.01.001.0001, filial 0, créditos "
         "705,30 nos saldos ≠ 700,30 no diário"},
        {"filtered",
         nullptr,
         {"--classificacao", "1.1"},
         QString::fromUtf8("Conferência: não se aplica a balancete com filtro de classificação ou "
                           "limite de nível"),
         0,
         ""},
        {"level limit",
         nullptr,
         {"--nivel", "3"},
         QString::fromUtf8("Conferência: não se aplica a balancete com filtro de classificação ou "
                           "limite de nível"),
         0,
         ""},
    };
    // All cases share one ledger, so each must undo its own change before the next one starts.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The change goes in before both runs, so the plain line and the checked line describe the
        // same data.
        if (c.sql) conn->exec(c.sql);
        // Without --check the line only informs: the exit code stays 0 even when debits and
        // credits differ.
        const Result plain = trialBalance(c.options);
        EXPECT_EQ(plain.exitCode, 0) << plain.err.toStdString();
        EXPECT_EQ(lastLine(plain.out), c.line);
        const Result checked = trialBalance(c.options + QStringList{"--check"});
        EXPECT_EQ(checked.exitCode, c.checkExit) << checked.err.toStdString();
        // --check extends the plain line and must not reword it. In the filter and level cases the
        // suffix is empty, so both runs end in the same line.
        const QString checkedLine = c.line + QString::fromUtf8(c.journal);
        EXPECT_EQ(lastLine(checked.out), checkedLine);
        // A failed check repeats the whole line on standard error, where a script that discards
        // the output still sees it; a passed check must leave standard error empty.
        if (c.checkExit)
            EXPECT_TRUE(checked.err.contains(checkedLine)) << checked.err.toStdString();
        else
            EXPECT_TRUE(checked.err.isEmpty()) << checked.err.toStdString();
        // All three statements run after any altered case. Those that do not belong to it find no
        // row, or write back the value already there.
        if (c.sql) {  // back to the posted ledger
            // The row is found by its amount alone, so a posted item of 12,34 would be deleted
            // with it.
            conn->exec("DELETE FROM VELOR_FIS_ITEM_LANCAMENTO_CONTABIL WHERE VALOR = 12.34");
            conn->exec("DELETE FROM VELOR_FIS_SALDO_CONTA WHERE DATA = '2024-03-16 00:00:00'");
            // Sets the amount outright instead of taking 0,01 off, so it does no harm after a case
            // that never raised it. It writes to every Banco item of branch 1; a second such item
            // in the ledger would be overwritten too.
            conn->exec(
                "UPDATE VELOR_FIS_ITEM_LANCAMENTO_CONTABIL SET VALOR = 1234.5 WHERE "
                "CODIGO_CONTA_CONTABIL = " +
                std::to_string(ledger.banco) +
                " AND ID_FILIAL = " + std::to_string(ledger.filial1));
        }
    }
}

// Amounts must arrive as JSON numbers, with the sign in the number and the side repeated in a
// separate letter field, so a reader need not parse 1.234,50.
TEST_F(LedgerCli, JsonRowsAreSignedNumbersWithLettersAndTheCheck) {
    const Result r = trialBalance({"--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QJsonParseError error;
    // Text that does not parse gives an empty object, whose keys all read as zero or empty; the
    // assertion on the parse error stops the test before those values are compared.
    const QJsonObject doc = QJsonDocument::fromJson(r.out.toUtf8(), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    EXPECT_EQ(doc["titulo"].toString(), "Balancete");
    EXPECT_EQ(doc["filial"].toString(), "<Todas>");
    EXPECT_EQ(doc["referencia"].toString(), QString::fromUtf8("Referência: Março de 2024"));
    // aplica says whether the check has a meaning for this selection, and confere whether it
    // passed. The totals are the same 2.155,10 that the text line prints.
    const QJsonObject check = doc["conferencia"].toObject();
    EXPECT_TRUE(check["aplica"].toBool());
    EXPECT_TRUE(check["confere"].toBool());
    EXPECT_DOUBLE_EQ(check["debitos"].toDouble(), 2155.10);
    EXPECT_DOUBLE_EQ(check["creditos"].toDouble(), 2155.10);
    EXPECT_DOUBLE_EQ(check["diferenca"].toDouble(), 0);
    EXPECT_DOUBLE_EQ(check["saldo_atual_nivel_1"].toDouble(), 0);

    // Caixa Geral: 1.000,00 in January, 200,00 out in February (800,00 D before March);
    // in March 0,10 + 0,20 in, 0,30 + 700,00 out.
    const QJsonArray rows = doc["linhas"].toArray();
    // Stays empty unless the account is found. The assertion after the loop matters because an
    // absent key would read as 0 or an empty text and give misleading failures.
    QJsonObject caixa;
    for (const QJsonValue& v : rows)
        if (v.toObject()["classificacao"].toString() == "1.1.01.001.0001") caixa = v.toObject();
    ASSERT_FALSE(caixa.isEmpty());
    EXPECT_EQ(caixa["conta"].toString(), "101");
    EXPECT_EQ(caixa["nivel"].toInt(), 5);
    EXPECT_TRUE(caixa["saldo_anterior"].isDouble());
    EXPECT_DOUBLE_EQ(caixa["saldo_anterior"].toDouble(), 800.0);
    EXPECT_EQ(caixa["sigla_saldo_anterior"].toString(), "D");
    // The month's movement is debits less credits, 0,30 - 700,30 = -700,00, negative and marked C.
    // The closing balance follows from it: 800,00 - 700,00 = 100,00.
    EXPECT_DOUBLE_EQ(caixa["movimento"].toDouble(), -700.0);
    EXPECT_EQ(caixa["sigla_movimento"].toString(), "C");
    EXPECT_DOUBLE_EQ(caixa["saldo_atual"].toDouble(), 100.0);
    EXPECT_DOUBLE_EQ(caixa["debito"].toDouble(), 0.30);
    EXPECT_DOUBLE_EQ(caixa["credito"].toDouble(), 700.30);
    // A synthetic account has no reduced number: null, not an empty text.
    EXPECT_TRUE(rows[0].toObject()["conta"].isNull());
    EXPECT_EQ(rows[0].toObject()["nivel"].toInt(), 1);

    // Under a filter the check does not apply, and its totals are left out altogether, so nobody
    // can take a zero for a result.
    const Result filtered = trialBalance({"--json", "--classificacao", "2"});
    ASSERT_EQ(filtered.exitCode, 0) << filtered.err.toStdString();
    const QJsonObject f = QJsonDocument::fromJson(filtered.out.toUtf8()).object();
    EXPECT_FALSE(f["conferencia"].toObject()["aplica"].toBool());
    EXPECT_FALSE(f["conferencia"].toObject().contains("debitos"));
}

// Runs every command twice, once for its help and once with a misspelt option, to hold them all to
// the same usage text and refusal.
TEST_F(LedgerCli, EveryCommandHasItsHelpAndRefusesUnknownOptions) {
    struct Case {
        QStringList command;  // the command and its required arguments
        QStringList ownOptions;
    };
    // The base name of whatever the commands would write: x.pdf for report, x.db for seed, and x
    // itself for snapshot and ecd.
    const QString x = dir() + "/x";
    // Each command line is complete, so the unknown option is the only thing left to refuse. The
    // option texts include their placeholder, as the help prints them.
    const Case cases[] = {
        {{"trial-balance", "--db", db(), "--empresa", "1", "--filiais", "0", "--mes", "3", "--ano",
          "2024"},
         {"--csv", "--json", "--check", "--sem-encerramento", "--classificacao PREFIXO"}},
        {{"report", "--db", db(), "--empresa", "1", "--filiais", "0", "--mes", "3", "--ano", "2024",
          "--pdf", x + ".pdf"},
         {"--png PASTA", "--xlsx ARQUIVO", "--assinaturas", "--com-contas-sem-movimento"}},
        {{"balances", "--db", db()}, {"--usuario U", "--empresa N"}},
        {{"seed", x + ".db"}, {"--scale N", "--force"}},
        {{"snapshot", "--db", db(), "--out", x}, {"--out PASTA"}},
        {{"ecd", "--db", db(), "--empresa", "1", "--ano", "2024", "--saida", x},
         {"--saida ARQUIVO", "--verificar ARQUIVO", "--de MM", "--filiais 0,1,2"}},
    };
    for (const Case& c : cases) {
        const QString name = c.command.first();
        SCOPED_TRACE(name.toStdString());
        const Result help = runCli({name, "--help"});
        EXPECT_EQ(help.exitCode, 0);
        // The space after the name keeps a longer command name from passing for this one.
        EXPECT_TRUE(help.out.startsWith("uso: balancete " + name + " ")) << help.out.toStdString();
        for (const QString& o : c.ownOptions)
            EXPECT_TRUE(help.out.contains("  " + o + " ")) << o.toStdString();

        // A misspelt option is named, with the usage, and nothing is done.
        const Result bad =
            runCli(c.command + QStringList{"--sem-encerramneto", "--com-contas-sem-movimento"});
        // Exit code 2 marks a command line that was not understood; a well-formed request that
        // fails exits with 1, as the company and folder tests show.
        EXPECT_EQ(bad.exitCode, 2);
        EXPECT_TRUE(bad.err.contains(QString::fromUtf8("opção desconhecida: --sem-encerramneto")))
            << bad.err.toStdString();
        EXPECT_TRUE(bad.err.contains("uso: balancete " + name)) << bad.err.toStdString();
        EXPECT_TRUE(bad.out.isEmpty()) << bad.out.toStdString();
        // Looks for all three possible outputs after every command, since the refusal must come
        // before any file or folder is created.
        EXPECT_FALSE(QFileInfo::exists(x + ".pdf") || QFileInfo::exists(x + ".db") ||
                     QFileInfo::exists(x));
    }
    const Result all = runCli({"--help"});
    EXPECT_EQ(all.exitCode, 0);
    // The general help must show a usage entry for each command, again with the space that ends
    // the name.
    for (const char* name : {"trial-balance", "report", "balances", "seed", "snapshot", "ecd"})
        EXPECT_TRUE(all.out.contains(QStringLiteral("balancete %1 ").arg(name))) << name;
}

// Without the full program beside it, a command that paints says which program it could
// not run; the trial balance still prints.
TEST_F(LedgerCli, APaintingCommandWithoutTheFullProgramSaysSo) {
    // A folder of its own, so that the copied program has no neighbour to hand the painting to.
    const QString alone = dir() + "/sozinho";
    ASSERT_TRUE(QDir().mkpath(alone));
    ASSERT_TRUE(QFile::copy(QStringLiteral(BALANCETE_CLI), alone + "/balancete"));
    // Started by its full path here, because the expected message names balancete-full in the very
    // folder the copy runs from.
    QProcess p;
    p.start(alone + "/balancete", {"report", "--db", db(), "--empresa", "1", "--filiais", "0",
                                   "--mes", "3", "--ano", "2024", "--pdf", dir() + "/r.pdf"});
    // waitForFinished is also false when the program could not start, so the exit code below
    // belongs to a real run.
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_TRUE(
        QString::fromUtf8(p.readAllStandardError())
            .contains(QString::fromUtf8("não foi possível executar ") + alone + "/balancete-full"));
    // The failure must not leave a PDF behind, not even an empty one.
    EXPECT_FALSE(QFileInfo::exists(dir() + "/r.pdf"));
    // The finished QProcess is started again with the same copy. The trial balance needs no
    // painting, so it must still give the March total.
    p.start(alone + "/balancete", {"trial-balance", "--db", db(), "--empresa", "1", "--filiais",
                                   "0,1,2", "--mes", "3", "--ano", "2024"});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_TRUE(QString::fromUtf8(p.readAllStandardOutput()).contains("2.155,10"));
}

TEST_F(LedgerCli, TrialBalanceChecksTheCompanyAsReportDoes) {
    // Both numbers must give the same message, so the answer does not tell a forbidden company
    // from one that does not exist.
    for (const char* empresa : {"7", "999"}) {  // not open to VELOR; not registered
        SCOPED_TRACE(empresa);
        for (const char* command : {"trial-balance", "report"}) {
            QStringList args{command, "--db",  db(), "--empresa", empresa, "--filiais",
                             "0",     "--mes", "3",  "--ano",     "2024"};
            // Compares the text; == on two const char* would compare addresses. Only report is
            // given a file to write.
            if (QLatin1String(command) == QLatin1String("report"))
                args << "--pdf" << dir() + "/r.pdf";
            const Result r = runCli(args);
            // Exit 1 rather than 2: the arguments are well formed and it is the company that is
            // refused.
            EXPECT_EQ(r.exitCode, 1) << command;
            EXPECT_TRUE(r.err.contains(
                QString::fromUtf8("Empresa %1 não encontrada entre as empresas permitidas.")
                    .arg(empresa)))
                << r.err.toStdString();
            EXPECT_TRUE(r.out.isEmpty()) << command << r.out.toStdString();
        }
    }
}

TEST_F(LedgerCli, PngFolderHoldsOnlyThisRunsPages) {
    // The folder is filled before the run with three old pages. The new run writes only page 1, so
    // 001 must be replaced while 002 and 007 must go; the gap between them shows that removal does
    // not stop at the first missing number.
    const QString pages = dir() + "/pages";
    QDir().mkpath(pages);
    // Pages of an earlier, longer run.
    for (const char* old : {"page-001.png", "page-002.png", "page-007.png"}) {
        QFile f(pages + "/" + old);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    // --png comes last so that each run can append its own folder as the option's value.
    const QStringList report{"report", "--db",  db(), "--empresa", "1",    "--filiais",
                             "0,1,2",  "--mes", "3",  "--ano",     "2024", "--png"};
    const Result r = runCli(report + QStringList{pages});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The list must match exactly, so both a leftover page and a stray temporary file would fail
    // here.
    EXPECT_EQ(QDir(pages).entryList(QDir::Files), QStringList{"page-001.png"});
    // A PNG file starts with one non-text byte followed by the letters PNG. The old content "old"
    // could not pass, so this proves that page 1 was rewritten.
    QFile first(pages + "/page-001.png");
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    EXPECT_TRUE(first.read(4).endsWith("PNG"));

    // A folder with anything else is refused before a page is written; its files stay.
    const QString mixed = dir() + "/mixed";
    QDir().mkpath(mixed);
    QFile notes(mixed + "/notas.txt");
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("minhas notas");
    // Closing writes the text to disk before the other process looks at the folder.
    notes.close();
    const Result refused = runCli(report + QStringList{mixed});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains("notas.txt")) << refused.err.toStdString();
    // Still only the note: the refusal neither deleted it nor added a page beside it.
    EXPECT_EQ(QDir(mixed).entryList(QDir::Files), QStringList{"notas.txt"});
}

// Reads the workbook back twice, first from the posted ledger and then after one journal item is
// changed, to see the second sheet report the divergence.
TEST_F(LedgerCli, WorkbookFoldsByLevelAndCarriesTheCheck) {
    const QString xlsx = dir() + "/balancete.xlsx";
    const Result r = runCli({"report", "--db", db(), "--empresa", "1", "--filiais", "0,1,2",
                             "--mes", "3", "--ano", "2024", "--xlsx", xlsx});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const auto sheets = testsupport::readWorkbook(xlsx);
    // The rows and the check, and no other sheet.
    ASSERT_EQ(sheets.size(), 2u);
    const testsupport::WorkbookSheet& data = sheets[0];
    EXPECT_EQ(data.name, QString::fromUtf8("Relatório"));
    EXPECT_EQ(data.freeze, "A2");
    const auto& rows = data.rows;
    ASSERT_FALSE(rows.empty());
    // The filter covers the header and every data row across 21 columns, A to U.
    EXPECT_EQ(data.filter, QStringLiteral("A1:U%1").arg(rows.size()));
    // Summary rows stand above their details, so folding a group must keep the row over it; the
    // default of the format would look for the total below.
    EXPECT_EQ(data.summaryBelow, std::optional<bool>(false));

    // The header and the values as the plain export writes them.
    QStringList header;
    for (size_t c = 0; c < rows[0].size(); ++c) header << data.at(0, c);
    EXPECT_EQ(header, testsupport::kTrialBalanceColumns);
    ASSERT_EQ(data.levels.size(), rows.size());
    EXPECT_EQ(data.levels[0], 0);
    bool caixa = false;
    for (size_t i = 1; i < rows.size(); ++i) {
        const auto& row = rows[i];
        // Level-1 rows outermost: the outline level is NIVEL - 1.
        EXPECT_EQ(data.levels[i], static_cast<int>(row[12].number) - 1) << i;
        // These columns hold the previous balance, movement, current balance, debits and credits.
        // They must be numbers with a format, so that a spreadsheet can add them up.
        for (int amount : {3, 5, 7, 10, 11}) EXPECT_EQ(row[amount].format, "#,##0.00") << i;
        if (row[0].text != "1.1.01.001.0001") continue;
        // Without this flag a workbook that lacks the account would pass, as none of the
        // comparisons below would run.
        caixa = true;
        EXPECT_EQ(row[1].text, "101");
        EXPECT_DOUBLE_EQ(row[3].number, 800.0);
        EXPECT_EQ(row[4].text, "D");
        EXPECT_DOUBLE_EQ(row[5].number, -700.0);
        EXPECT_EQ(row[6].text, "C");
        EXPECT_DOUBLE_EQ(row[7].number, 100.0);
        EXPECT_DOUBLE_EQ(row[10].number, 0.30);
        EXPECT_DOUBLE_EQ(row[11].number, 700.30);
        EXPECT_EQ(row[12].number, 5);
    }
    EXPECT_TRUE(caixa);
    // Columns wide enough: the description column holds the 80-character bank name.
    EXPECT_GE(data.widths.at("C"), 90.0);
    EXPECT_GE(data.widths.at("A"), 15.0);

    // The second sheet: the check and the run's parameters, label and value by row.
    const auto valuesOf = [](const testsupport::WorkbookSheet& sheet) {
        // Keyed by the first cell, so a repeated label keeps its last value. Rows with a single
        // cell, such as headings, are skipped.
        QMap<QString, testsupport::WorkbookCell> values;
        for (const auto& row : sheet.rows)
            if (row.size() > 1) values[row[0].text] = row[1];
        return values;
    };
    EXPECT_EQ(sheets[1].name, QString::fromUtf8("Conferência"));
    // Not const, because operator[] on a QMap adds a default cell for a label that is missing, and
    // because the map is filled again after the second run.
    QMap<QString, testsupport::WorkbookCell> values = valuesOf(sheets[1]);
    EXPECT_DOUBLE_EQ(values[QString::fromUtf8("Total de débitos")].number, 2155.10);
    EXPECT_DOUBLE_EQ(values[QString::fromUtf8("Total de créditos")].number, 2155.10);
    // A zero alone proves little, since a missing label may also read as zero; the kind shows that
    // a number was really written.
    EXPECT_EQ(values[QString::fromUtf8("Diferença (débitos - créditos)")].kind, "number");
    EXPECT_DOUBLE_EQ(values[QString::fromUtf8("Diferença (débitos - créditos)")].number, 0);
    EXPECT_EQ(values[QString::fromUtf8("Saldos atuais de nível 1")].kind, "number");
    EXPECT_DOUBLE_EQ(values[QString::fromUtf8("Saldos atuais de nível 1")].number, 0);
    EXPECT_EQ(values["Resultado"].text, "confere");
    EXPECT_EQ(values[QString::fromUtf8("Saldos conferidos com o diário")].text, "conferem");
    EXPECT_TRUE(values["Texto"].text.endsWith(QString::fromUtf8("; saldos conferem com o diário")));
    EXPECT_EQ(values["Empresa"].text, QString::fromUtf8("Empresa: ( 01) Alfa Comércio Ltda"));
    EXPECT_EQ(values["Filiais"].text, "0, 1, 2 (<Todas>)");
    EXPECT_EQ(values[QString::fromUtf8("Mês")].text, "03/2024");
    EXPECT_EQ(
        values[QString::fromUtf8("Desconsiderar movimento de encerramento do exercício")].text,
        QString::fromUtf8("Não"));
    const testsupport::WorkbookCell made = values["Gerado em"];
    EXPECT_EQ(made.kind, "date");
    const QDateTime at = QDateTime::fromString(made.text, "dd/MM/yyyy HH:mm:ss");
    ASSERT_TRUE(at.isValid()) << made.text.toStdString();
    // Allows ten minutes either way between writing and reading, so a slow machine does not fail
    // the test.
    EXPECT_LT(std::abs(at.secsTo(QDateTime::currentDateTime())), 600);

    // E9 (12/03, branch 1, Banco D 1.234,50) raised in the journal only: the sheet names it.
    conn->exec(
        "UPDATE VELOR_FIS_ITEM_LANCAMENTO_CONTABIL SET VALOR = VALOR + 0.01 WHERE "
        "CODIGO_CONTA_CONTABIL = " +
        std::to_string(ledger.banco) + " AND ID_FILIAL = " + std::to_string(ledger.filial1));
    const Result altered = runCli({"report", "--db", db(), "--empresa", "1", "--filiais", "0,1,2",
                                   "--mes", "3", "--ano", "2024", "--xlsx", xlsx});
    // report still succeeds and writes the file over the first one; the divergence is told in the
    // sheet, not by the exit code.
    ASSERT_EQ(altered.exitCode, 0) << altered.err.toStdString();
    const auto check = testsupport::readWorkbook(xlsx);
    ASSERT_EQ(check.size(), 2u);
    values = valuesOf(check[1]);
    // The second pass walks the rows in order instead of using the map, because the order of the
    // amounts matters.
    QStringList labels;
    QList<double> amounts;
    for (const auto& row : check[1].rows) {
        labels << row[0].text;
        // Amounts under a divergence have labels indented by four spaces, which separates them
        // from the totals above.
        if (row[0].text.startsWith("    ") && row.size() > 1) amounts << row[1].number;
    }
    EXPECT_EQ(values["Resultado"].text, QString::fromUtf8("não confere"));
    EXPECT_EQ(values[QString::fromUtf8("Saldos conferidos com o diário")].text,
              QString::fromUtf8("1 divergência(s)"));
    EXPECT_TRUE(labels.contains(
        QString::fromUtf8("Divergência: conta 1.1.01.001.0002, filial 1, débitos em 03/2024")))
        << labels.join('|').toStdString();
    // The stored balance comes first and the journal second: 1.234,50 + 0,01 = 1.234,51.
    EXPECT_EQ(amounts, QList<double>({1234.50, 1234.51}));
}

}  // namespace

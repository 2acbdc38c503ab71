// `balancete report --razao` on the small ledger (March 2024, branches 0, 1 and 2): the PDF
// holds the trial balance's page and then the ledger of each of the eight analytic accounts
// with items in March, numbered on from it; the workbook holds the sheet "Razão" and a
// hyperlink from each of those accounts' rows of "Relatório" to its block. The same after the
// comparative of February and March: its landscape pages, then the ledgers of the range.
#include <QProcess>
#include <QRegularExpression>

#include "DialogFixture.h"

using namespace dlgtest;

namespace {

class LedgerReport : public DialogTest {
  protected:
    void SetUp() override {
        DialogTest::SetUp();
        openDatabase(Data::Ledger);
        server::Builder b(*conn);
        b.addUser("VELOR");
        for (int co = 1; co <= 6; ++co) b.grant("VELOR", co);
    }
    // ARGS after the month of March 2024, or after PERIOD when given.
    int run(QStringList args, QString* out = nullptr,
            const QStringList& period = {"--mes", "3", "--ano", "2024"}) {
        args = QStringList{"report", "--db",      path("db.sqlite"), "--empresa",
                           "1",      "--filiais", "0,1,2",           "--razao"} +
               period + args;
        QProcess p;
        p.start(QStringLiteral(BALANCETE_CLI), args);
        EXPECT_TRUE(p.waitForFinished(120000));
        if (out) *out = QString::fromUtf8(p.readAllStandardOutput());
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return p.exitCode();
    }
    QString path(const char* name) { return QString::fromStdString((dir / name).string()); }
    static QString unzip(const QString& file, const QString& member) {
        QProcess p;
        p.start(QStringLiteral("unzip"), {QStringLiteral("-p"), file, member});
        EXPECT_TRUE(p.waitForFinished(30000));
        return QString::fromUtf8(p.readAllStandardOutput());
    }
};

TEST_F(LedgerReport, PdfPagesAfterTheTrialBalance) {
    QString out;
    ASSERT_EQ(run({"--pdf", path("razao.pdf")}, &out), 0);
    EXPECT_TRUE(out.contains(QStringLiteral("razão de 8 conta(s)"))) << out.toStdString();
    const QString text = pdfText(path("razao.pdf"));
    const QStringList pages = text.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    ASSERT_GE(pages.size(), 2);
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Balancete")));
    EXPECT_FALSE(pages[0].contains(QStringLiteral("Saldo anterior")));
    const QString ledgers = pages.mid(1).join(QLatin1Char('\f'));
    EXPECT_EQ(ledgers.count(QStringLiteral("Saldo atual")), 8);
    for (const char* account : {"1.1.01.001.0001", "1.1.01.001.0002", "1.1.01.001.0003",
                                "1.1.02.001", "1.1.02.002", "2.1.01", "3.1.1", "3.1.10"})
        EXPECT_TRUE(ledgers.contains(QString::fromLatin1(account))) << account;
    EXPECT_FALSE(ledgers.contains(QStringLiteral("Divergência")));
    // The Caixa's block: its closing entry of the 31st and its balance of 100,00 D.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("31/03/2024 +11 +0 +1\\.1\\.01\\.001\\.0001 +teste "
                                          "+700,00 +100,00 +D"))
            .match(ledgers)
            .hasMatch())
        << ledgers.toStdString();
    // Numbered on from the trial balance's page.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("Página: +2")).match(pages[1]).hasMatch());
}

TEST_F(LedgerReport, WorkbookSheetWithHyperlinksFromTheTrialBalance) {
    ASSERT_EQ(run({"--xlsx", path("razao.xlsx")}), 0);
    const QString book = unzip(path("razao.xlsx"), QStringLiteral("xl/workbook.xml"));
    EXPECT_TRUE(book.contains(QStringLiteral("name=\"Razão\""))) << book.toStdString();
    const QString relatorio = unzip(path("razao.xlsx"), QStringLiteral("xl/worksheets/sheet1.xml"));
    static const QRegularExpression link(
        QStringLiteral("<hyperlink ref=\"A(\\d+)\" location=\"'Razão'!D(\\d+)\""));
    QStringList targets;
    for (auto it = link.globalMatch(relatorio); it.hasNext();) targets << it.next().captured(2);
    EXPECT_EQ(targets.size(), 8) << relatorio.toStdString();
    // The Caixa's block comes first: heading on row 3 (header, blank row).
    EXPECT_TRUE(targets.contains(QStringLiteral("3")));
}

// February and March: nine accounts (March's eight and 2.1.02, moved by E4 on 05/02); the
// Caixa opens February with E1's 1000,00 D, E5 takes 200,00 on 28/02 and March ends it at
// 100,00 D as above.
TEST_F(LedgerReport, AfterTheComparativeOfARange) {
    const QStringList range{"--de", "02/2024", "--ate", "03/2024"};
    QString out;
    ASSERT_EQ(run({"--pdf", path("faixa.pdf")}, &out, range), 0);
    EXPECT_TRUE(out.contains(QStringLiteral("razão de 9 conta(s)"))) << out.toStdString();
    const QStringList pages =
        pdfText(path("faixa.pdf")).split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    ASSERT_GE(pages.size(), 2);
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Balancete Comparativo")));
    const QString ledgers = pages.mid(1).join(QLatin1Char('\f'));
    EXPECT_EQ(ledgers.count(QStringLiteral("Saldo atual")), 9);
    EXPECT_TRUE(ledgers.contains(QStringLiteral("Fevereiro a Março de 2024")));
    EXPECT_TRUE(ledgers.contains(QStringLiteral("2.1.02")));
    EXPECT_FALSE(ledgers.contains(QStringLiteral("Divergência")));
    for (const char* line :
         {"Saldo anterior +1\\.000,00 +D",
          "28/02/2024 +5 +0 +1\\.1\\.01\\.001\\.0001 .*200,00 +800,00 +D",
          "31/03/2024 +11 +0 +1\\.1\\.01\\.001\\.0001 +teste +700,00 +100,00 +D"})
        EXPECT_TRUE(QRegularExpression(QString::fromLatin1(line)).match(ledgers).hasMatch())
            << line;
    // The comparative's first page lies across the paper, the ledger's last stands upright.
    const QString sizes = testsupport::popplerOutput(
        QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                    QString::number(pages.size()), path("faixa.pdf")});
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("Page +1 size: +84[12](\\.\\d+)? x 595(\\.\\d+)? "))
            .match(sizes)
            .hasMatch())
        << sizes.toStdString();
    EXPECT_TRUE(
        QRegularExpression(
            QStringLiteral("Page +%1 size: +595(\\.\\d+)? x 84[12](\\.\\d+)? ").arg(pages.size()))
            .match(sizes)
            .hasMatch())
        << sizes.toStdString();

    ASSERT_EQ(run({"--xlsx", path("faixa.xlsx")}, nullptr, range), 0);
    const QString book = unzip(path("faixa.xlsx"), QStringLiteral("xl/workbook.xml"));
    EXPECT_TRUE(book.contains(QStringLiteral("name=\"Razão\""))) << book.toStdString();
    const QString comparativo =
        unzip(path("faixa.xlsx"), QStringLiteral("xl/worksheets/sheet1.xml"));
    static const QRegularExpression link(
        QStringLiteral("<hyperlink ref=\"A(\\d+)\" location=\"'Razão'!D(\\d+)\""));
    int links = 0;
    for (auto it = link.globalMatch(comparativo); it.hasNext(); it.next()) ++links;
    EXPECT_EQ(links, 9) << comparativo.toStdString();
}

}  // namespace

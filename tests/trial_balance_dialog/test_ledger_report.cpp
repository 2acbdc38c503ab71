// `balancete report --razao` on the small ledger (March 2024, branches 0, 1 and 2): the PDF
// holds the trial balance's page and then the ledger of each of the eight analytic accounts
// with items in March, numbered on from it; the workbook holds the sheet "Razão" and a
// hyperlink from each of those accounts' rows of "Relatório" to its block.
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
    int run(QStringList args, QString* out = nullptr) {
        args = QStringList{"report",    "--db",   path("db.sqlite"), "--empresa", "1",
                           "--filiais", "0,1,2",  "--mes",           "3",         "--ano",
                           "2024",      "--razao"} +
               args;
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

}  // namespace

// The module on a PostgreSQL hot standby (a copy of the demo streamed from its primary, made
// with pg_basebackup -R by the CTest fixture pg_standby): the command line's trial balance
// and reports, and the dialog's preview, printer and both exports read from it; the page
// write-back, the one thing the run writes, says why the page number was not recorded.
#include <QMap>

#include "DialogFixture.h"
#include "platform/db/PgEngine.h"
#include "tests/support/Cli.h"
#include "tests/support/TrialBalanceColumns.h"
#include "tests/support/Workbook.h"

using namespace dlgtest;

namespace {

// A connection string of the standby's (or the primary's) copy of the demo.
std::string standbyUrl(const char* file) {
    std::ifstream in(std::string(VELOR_PG_STANDBY_STATE_DIR) + "/" + file);
    std::string url;
    if (!in || !std::getline(in, url) || url.empty())
        throw std::runtime_error("no standby: run the test through ctest (fixture pg_standby)");
    return url.substr(0, url.rfind('/') + 1) + "velor_leitura";
}

QString run(const QStringList& args, int* code) {
    const testcli::Run r = testcli::balancete(args);
    *code = r.exitCode;
    return r.out + r.err;
}

// The trial balance workbook of the demo's March 2024 (branches 0, 1 and 2): the statement's
// columns and rows, then the check of the books, which closes at 1.126.160,68.
void expectDemoWorkbook(const QString& file) {
    const auto book = testsupport::readWorkbook(file);
    ASSERT_EQ(book.size(), 2u);
    EXPECT_EQ(book[0].name, QString::fromUtf8("Relatório"));
    ASSERT_GT(book[0].rows.size(), 50u);
    QStringList header;
    for (size_t c = 0; c < book[0].rows[0].size(); ++c) header << book[0].at(0, c);
    EXPECT_EQ(header, testsupport::kTrialBalanceColumns);
    EXPECT_EQ(book[1].name, QString::fromUtf8("Conferência"));
    QMap<QString, testsupport::WorkbookCell> check;
    for (const auto& row : book[1].rows)
        if (row.size() > 1) check[row[0].text] = row[1];
    EXPECT_DOUBLE_EQ(check[QString::fromUtf8("Total de débitos")].number, 1126160.68);
    EXPECT_DOUBLE_EQ(check[QString::fromUtf8("Total de créditos")].number, 1126160.68);
    EXPECT_EQ(check["Resultado"].text, "confere");
}

class Standby : public DialogTest {
  protected:
    void SetUp() override {
        DialogTest::SetUp();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = std::filesystem::temp_directory_path() /
              (std::string("velor-standby-") + info->name() + "-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        url = QString::fromStdString(standbyUrl("standby_url"));
    }
    QString path(const char* name) { return QString::fromStdString((dir / name).string()); }
    QString url;
};

}  // namespace

// The command line on the standby gives what it gives on the primary, the check of the
// books included, and writes both exports.
TEST_F(Standby, CommandLineTrialBalanceAndReports) {
    const QString primary = QString::fromStdString(standbyUrl("url"));
    const QStringList request{"--empresa", "1", "--filiais", "0,1,2",
                              "--mes",     "3", "--ano",     "2024"};
    int code = 0;
    const QString table =
        run(QStringList{"trial-balance", "--db", url, "--check"} + request, &code);
    ASSERT_EQ(code, 0) << table.toStdString();
    EXPECT_TRUE(table.contains(QStringLiteral(
        "Conferência: débitos = créditos = 1.126.160,68; saldos de nível 1 somam 0,00")))
        << table.toStdString();
    EXPECT_EQ(table,
              run(QStringList{"trial-balance", "--db", primary, "--check"} + request, &code));

    const QString csv = run(QStringList{"trial-balance", "--db", url, "--csv"} + request, &code);
    ASSERT_EQ(code, 0) << csv.toStdString();
    EXPECT_EQ(csv, run(QStringList{"trial-balance", "--db", primary, "--csv"} + request, &code));

    QString out = run(QStringList{"report", "--db", url, "--pdf", path("b.pdf")} + request, &code);
    ASSERT_EQ(code, 0) << out.toStdString();
    EXPECT_TRUE(pdfText(path("b.pdf")).contains(QStringLiteral("Referência: Março de 2024")));
    out = run(QStringList{"report", "--db", url, "--xlsx", path("b.xlsx")} + request, &code);
    ASSERT_EQ(code, 0) << out.toStdString();
    expectDemoWorkbook(path("b.xlsx"));
}

// The dialog on the standby, numbering from the book's last page (37 in the demo's 2024)
// and asked to write it back: every output is made, and each run's write-back fails with
// the standby's reason while the book keeps its page.
TEST_F(Standby, DialogOutputsAndThePageWriteBackSaysWhyNot) {
    adoptEngine(db::PgConnection::open(url));
    setCurrentCompany(1);
    openDialog();
    setPeriod(3, 2024);
    typeBranches(QStringLiteral("0\n1\n2"));
    click(dialog->CheckBox2);  // numbering from the book's last page
    click(dialog->CheckBox3);  // and written back
    const auto expectPageNotRecorded = [&] {
        ASSERT_EQ(errors.size(), 1) << errors.join('\n').toStdString();
        const QString e = errors.takeFirst();
        EXPECT_TRUE(
            e.startsWith(QStringLiteral("A numeração não foi gravada: a última página "
                                        "impressa (")))
            << e.toStdString();
        EXPECT_TRUE(e.contains(
            QStringLiteral("ORA-16000: o banco de dados está aberto somente para leitura")))
            << e.toStdString();
        EXPECT_EQ(
            scalar(QStringLiteral("SELECT ULTIMA_PAGINA FROM VELOR_FIS.CONFIGURACAO_EXERCICIO "
                                  "WHERE CODIGO_EMPRESA = 1 AND DATA_INICIO = "
                                  "TO_DATE('01/01/2024', 'DD/MM/YYYY')"))
                .toInt(),
            37);
    };

    const ReportDocument doc = preview();
    ASSERT_EQ(previews, 1);
    ASSERT_GT(doc.PageCount(), 0);
    EXPECT_EQ(texts(doc, 1, "ppVariable1"), QStringList{"38"});
    expectPageNotRecorded();
    EXPECT_EQ(keyListCount(), 3) << "the branches the run chose, kept by the session";

    const QString printed = path("impresso.pdf");
    printTo(printed);
    EXPECT_TRUE(pdfText(printed).contains(QStringLiteral("Referência: Março de 2024")));
    expectPageNotRecorded();

    const QString xlsx = path("balancete.xlsx");
    const QString pdf = path("balancete");
    exportWorkbookAndPdf(xlsx, pdf);
    expectDemoWorkbook(xlsx);
    EXPECT_TRUE(pdfText(pdf + QStringLiteral(".pdf"))
                    .contains(QStringLiteral("Referência: Março de 2024")));
    expectPageNotRecorded();
}

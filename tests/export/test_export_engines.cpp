// The export engines: workbook contents read back from the file, PDF output, the
// overwrite rules, failures, and the opening of the finished workbook.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <functional>

#include "forms/C_Print_Form5_Export.h"
#include "platform/core/BesideFile.h"
#include "platform/report/Report.h"
#include "tests/export/ExportFixtures.h"
#include "tests/support/Pdf.h"
#include "tests/support/Workbook.h"

namespace {

const QString kQuestion = QStringLiteral("Exportação concluída! \nDeseja visualizar a planilha?");
const QString kExcel2Error = QStringLiteral(
    "Erro ao Gerar Arquivo! Por favor verifique se esta instalado o programa: Office ou "
    "OpenOffice.");
const QString kOpenWarning = QStringLiteral(
    "Não foi possível iniciar o Microsoft Excel ou o OpenOffice.\n"
    "Verifique se algum destes softwares estão instalado!");
const QString kOverwrite =
    QStringLiteral("O Arquivo informado já existe. \nDeseja sobrescrever o arquivo existente?");
const QString kExported = QStringLiteral("Relatório exportado com sucesso");
// An absolute path that names no file, so starting it fails without a search through PATH.
const QString kMissingProgram = QStringLiteral("/nonexistent/velor-no-such-opener");

QDateTime at(int y, int m, int d, int h = 0, int n = 0, int s = 0) {
    return QDateTime(QDate(y, m, d), QTime(h, n, s));
}

// Accounts of a small chart: text, float, date-time and integer fields, and a row of nulls.
std::unique_ptr<FixtureQuery> accounts() {
    // The rows cover the edges of each type: a code with leading zeros, a non-ASCII name, negative
    // numbers, a date with and without a time, and nulls. The integer field is fed doubles, which
    // must still come back as plain numbers.
    auto q = std::make_unique<FixtureQuery>(
        std::vector<FixtureQuery::Column>{{"CONTA", TFieldType::ftString},
                                          {"Descrição", TFieldType::ftString},
                                          {"SALDO", TFieldType::ftFloat},
                                          {"DATA", TFieldType::ftDateTime},
                                          {"QTD", TFieldType::ftInteger}},
        std::vector<std::vector<QVariant>>{
            {"1.1.01", "Caixa", 1234.56, at(2026, 1, 15), 3.0},
            {"00123", "Bancos conta movimento ç", -0.1, at(2026, 1, 31, 13, 45, 30), -7.0},
            {QVariant(), QVariant(), QVariant(), QVariant(), QVariant()},
        });
    // Returned open, so the exporters can read it straight away. A test that changes how it reads
    // has to close and reopen it.
    q->Open();
    return q;
}

// Each inner list is one row, so {{"Caixa"}} is a single row with one value and gives a sheet of
// two rows, header included.
std::unique_ptr<FixtureQuery> oneColumn(std::vector<std::vector<QVariant>> rows) {
    auto q = std::make_unique<FixtureQuery>(
        std::vector<FixtureQuery::Column>{{"NOME", TFieldType::ftString}}, std::move(rows));
    q->Open();
    return q;
}

// Every test gets its own folder and its own engine, so openers or state left in an engine by one
// test cannot reach the next.
class ExportTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // Nothing real may start from a test.
        engine.Openers.Excel = {kMissingProgram};
        // With both programs missing, answering Yes ends in the opening warning unless the test
        // installs an opener of its own.
        engine.Openers.OpenOffice = {kMissingProgram};
    }
    QString path(const QString& name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    TPrintExportEngines engine;
};

// The kind is checked apart from the value, because "00123" stored as a number and as text could
// look alike. EXPECT lets the remaining cells be checked after a mismatch.
void expectText(const testsupport::WorkbookCell& c, const QString& text) {
    EXPECT_EQ(c.kind, "text");
    EXPECT_EQ(c.text, text);
}
void expectNumber(const testsupport::WorkbookCell& c, double value) {
    EXPECT_EQ(c.kind, "number");
    EXPECT_DOUBLE_EQ(c.number, value);
}
// The reader gives dates back as day/month/year with the time, so a date without a time is
// expected with 00:00:00.
void expectDate(const testsupport::WorkbookCell& c, const QString& text) {
    EXPECT_EQ(c.kind, "date");
    EXPECT_EQ(c.text, text);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// exportar_excel2

TEST_F(ExportTest, Excel2WritesHeaderAndEveryRowByFieldType) {
    auto q = accounts();
    ScriptedMessages messages(mrNo);
    const QString file = path("balancete.xlsx");
    engine.exportar_excel2(q.get(), file);

    // ASSERT rather than EXPECT, since the next lines index the first recorded message and must
    // not run on an empty list.
    ASSERT_EQ(messages.Texts(), QStringList{kQuestion});
    EXPECT_EQ(messages.Shown()[0].type, mtConfirmation);
    EXPECT_EQ(messages.Shown()[0].buttons, mbYes | mbNo);

    const auto book = testsupport::readWorkbook(file);
    ASSERT_EQ(book.size(), 1u) << "the data sheet only, no empty sheet beside it";
    EXPECT_EQ(book[0].name, "Relatório");
    const auto& rows = book[0].rows;
    // The header and three records. The all-null record still takes up a row of its own.
    ASSERT_EQ(rows.size(), 4u);
    ASSERT_EQ(rows[0].size(), 5u);

    const QStringList header{"CONTA", "Descrição", "SALDO", "DATA", "QTD"};
    for (int c = 0; c < 5; ++c) expectText(rows[0][c], header[c]);

    expectText(rows[1][0], "1.1.01");
    expectText(rows[1][1], "Caixa");
    expectNumber(rows[1][2], 1234.56);
    expectDate(rows[1][3], "15/01/2026 00:00:00");
    expectNumber(rows[1][4], 3);

    expectText(rows[2][0], "00123");  // a text field stays text, leading zeros included
    expectText(rows[2][1], "Bancos conta movimento ç");
    expectNumber(rows[2][2], -0.1);
    expectDate(rows[2][3], "31/01/2026 13:45:30");
    expectNumber(rows[2][4], -7);

    // Nulls: empty text, and zero of their kind for numbers and dates.
    EXPECT_EQ(rows[3][0].kind, "none");
    EXPECT_EQ(rows[3][1].kind, "none");
    expectNumber(rows[3][2], 0);
    // A null date is written as a date cell holding 0, not left blank. exportar_excel differs
    // here: it leaves null dates and numbers empty.
    EXPECT_EQ(rows[3][3].kind, "date");
    EXPECT_EQ(rows[3][3].number, 0);
    expectNumber(rows[3][4], 0);
    // The export moves the caller's own query and leaves it at its end, so code that goes on using
    // the query must reposition it.
    EXPECT_TRUE(q->Eof());
}

TEST_F(ExportTest, Excel2EmptyDatasetGivesTheHeaderOnly) {
    auto q = std::make_unique<FixtureQuery>(
        std::vector<FixtureQuery::Column>{{"CONTA", TFieldType::ftString},
                                          {"SALDO", TFieldType::ftFloat}},
        std::vector<std::vector<QVariant>>{});
    q->Open();
    ScriptedMessages messages(mrNo);
    // With no records the header still comes out, because it is built from the fields and not from
    // a first row.
    engine.exportar_excel2(q.get(), path("vazio.xlsx"));
    const auto book = testsupport::readWorkbook(path("vazio.xlsx"));
    ASSERT_EQ(book.size(), 1u);
    ASSERT_EQ(book[0].rows.size(), 1u);
    expectText(book[0].rows[0][0], "CONTA");
    expectText(book[0].rows[0][1], "SALDO");
}

TEST_F(ExportTest, Excel2SecondExportReplacesTheDataAndAddsNoSheet) {
    auto first = accounts();
    auto second = oneColumn({{"Ativo"}});
    ScriptedMessages messages(mrNo);
    // Both exports go through the same engine, so anything it kept from the first, with five
    // columns and four rows, would show in the second, which has one column and two rows.
    engine.exportar_excel2(first.get(), path("a.xlsx"));
    engine.exportar_excel2(second.get(), path("b.xlsx"));

    // The first file keeps what it was written with.
    EXPECT_EQ(testsupport::readWorkbook(path("a.xlsx"))[0].rows.size(), 4u);

    const auto book = testsupport::readWorkbook(path("b.xlsx"));
    ASSERT_EQ(book.size(), 1u);
    EXPECT_EQ(book[0].name, "Relatório");
    // No cell of the wider, longer first export survives.
    ASSERT_EQ(book[0].rows.size(), 2u);
    ASSERT_EQ(book[0].rows[0].size(), 1u);
    expectText(book[0].rows[0][0], "NOME");
    expectText(book[0].rows[1][0], "Ativo");
}

TEST_F(ExportTest, Excel2OverwritesAnExistingFileWithoutAsking) {
    const QString file = path("existente.xlsx");
    // These bytes are no workbook, so the export succeeds only if it replaces the file without
    // trying to read it.
    WriteAll(file, "not a workbook");
    auto q = oneColumn({{"Passivo"}});
    ScriptedMessages messages(mrNo);
    engine.exportar_excel2(q.get(), file);
    EXPECT_EQ(messages.Texts(), QStringList{kQuestion});
    const auto book = testsupport::readWorkbook(file);
    ASSERT_EQ(book.size(), 1u);
    expectText(book[0].rows[1][0], "Passivo");
}

// A file that cannot be written says so, with the file and the reason, as does a failure
// whose reason is known; only an unknown one ends in the catch-all message. Nothing is
// written either way.
TEST_F(ExportTest, Excel2FailuresEndInTheOneMessageAndWriteNothing) {
    struct Case {
        const char* what;
        QString file;
        int failAtRow;
        QString message;
    };
    // The system's reason comes from strerror here too, so the expected text follows the wording
    // of the machine's C library.
    auto cannotWrite = [](const QString& file, const char* reason) {
        return QStringLiteral(
                   "Erro ao Gerar Arquivo! Não foi possível gravar o arquivo \"%1\": %2.")
            .arg(file, QString::fromUtf8(reason));
    };
    // The first two messages close with a full stop after the reason. The last two carry the text
    // of an error raised elsewhere and end exactly as that text does. In the database case the
    // reader delivers row 0 and fails on row 1, after writing could have begun.
    const std::vector<Case> cases{
        {"folder that does not exist", path("nao/existe/x.xlsx"), -1,
         cannotWrite(path("nao/existe/x.xlsx"), std::strerror(ENOENT))},
        {"path that is a folder", dir.path(), -1, cannotWrite(dir.path(), "é uma pasta")},
        {"empty path", QString(), -1,
         QStringLiteral("Erro ao Gerar Arquivo! Não foi possível gravar o arquivo \"\": Nome do "
                        "arquivo da planilha não informado")},
        {"database error while reading", path("falha.xlsx"), 1,
         QStringLiteral("Erro ao Gerar Arquivo! Não foi possível gravar o arquivo \"%1\": "
                        "ORA-03113: end-of-file on communication channel")
             .arg(path("falha.xlsx"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Hidden entries are listed too, so a temporary file left behind by a failed export would
        // show up in the comparison.
        const QStringList before =
            QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        auto q = accounts();
        // accounts() hands over a query that is already open. Closing and opening it again once
        // FailAtRow is set makes the whole reading happen with the failure in force.
        q->FailAtRow = c.failAtRow;
        q->Close();
        q->Open();
        ScriptedMessages messages(mrYes);
        // exportar_excel2 turns its failures into a message and lets nothing through to the
        // caller, unlike exportar_pdf and exportar_excel, which throw.
        EXPECT_NO_THROW(engine.exportar_excel2(q.get(), c.file));
        ASSERT_EQ(messages.Texts(), QStringList{c.message});
        EXPECT_EQ(messages.Shown()[0].type, mtInformation);
        EXPECT_EQ(messages.Shown()[0].buttons, mbOK);
        EXPECT_EQ(
            QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            before);
    }
    // The export must not create missing parent folders.
    EXPECT_FALSE(QFileInfo::exists(path("nao")));
}

// ---------------------------------------------------------------------------------------
// Opening the finished workbook

TEST_F(ExportTest, YesOpensTheFileWithThePathAsOneArgument) {
    // A name a shell would split and run: it must arrive as one argument, untouched.
    const QString file = path("balancete 2026; $(touch pwned) 'x'.xlsx");
    const QString record = path("opener.txt");
    engine.Openers.Excel = RecordingOpener(record);
    auto q = oneColumn({{"Caixa"}});
    ScriptedMessages messages(mrYes);
    engine.exportar_excel2(q.get(), file);

    // The opener records how many arguments it got and then the first of them. A count of 1 proves
    // that the spaces, quotes and semicolon in the name did not split it, and the second line that
    // the path arrived whole.
    EXPECT_EQ(WaitForLines(record), (QStringList{"1", QFileInfo(file).absoluteFilePath()}));
    EXPECT_EQ(messages.Texts(), QStringList{kQuestion});
    // If a shell had run the embedded touch, its file would be in the working directory of the
    // opener. Both the test folder and the process's current folder are looked at.
    EXPECT_FALSE(QFileInfo::exists(path("pwned")));
    EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath("pwned")));
}

TEST_F(ExportTest, YesFallsBackToTheSecondProgram) {
    const QString record = path("fallback.txt");
    // Excel still names the missing program from SetUp, so this one runs only after the first has
    // failed to start.
    engine.Openers.OpenOffice = RecordingOpener(record);
    auto q = oneColumn({{"Caixa"}});
    ScriptedMessages messages(mrYes);
    engine.exportar_excel2(q.get(), path("b.xlsx"));
    EXPECT_EQ(WaitForLines(record), (QStringList{"1", path("b.xlsx")}));
    EXPECT_EQ(messages.Texts(), QStringList{kQuestion});
}

TEST_F(ExportTest, WithoutAnyOpenerOnlyTheWarningShowsAndTheFileStays) {
    // Two ways of having no first program: a command that cannot be started and an empty command.
    // Both must move on to OpenOffice, which SetUp has also made unusable.
    for (const QStringList& excel : {QStringList{kMissingProgram}, QStringList{}}) {
        engine.Openers.Excel = excel;
        auto q = oneColumn({{"Caixa"}});
        ScriptedMessages messages(mrYes);
        engine.exportar_excel2(q.get(), path("c.xlsx"));
        // The order counts: the question first, then one warning for both programs together and
        // not one for each.
        ASSERT_EQ(messages.Texts(), (QStringList{kQuestion, kOpenWarning}));
        EXPECT_EQ(messages.Shown()[1].type, mtWarning);
        EXPECT_EQ(messages.Shown()[1].buttons, mbOK);
        // The header and one record: failing to open the workbook takes nothing away from it.
        EXPECT_EQ(testsupport::readWorkbook(path("c.xlsx")).at(0).rows.size(), 2u);
    }
}

// The opener's result is awaited: one that exits with an error (xdg-open's 3 when no
// desktop can open the file) counts as failed, so the fallback runs or the warning shows;
// one still running when the wait ends has started. The openers that end are given a wait
// far longer than they take (the wait ends when they do), the one that keeps running one
// far shorter than its run, so that neither depends on the machine's speed.
TEST_F(ExportTest, YesWaitsForTheOpenersResult) {
    // The path the engine appends becomes $0 of this small script, which ignores it and just ends
    // with status 3.
    const QStringList exits3{QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                             QStringLiteral("exit 3")};
    // Runs for 5 seconds against a wait of 200 ms in its case, so it is still going when the wait
    // ends.
    const QStringList keepsRunning{QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                                   QStringLiteral("sleep 5")};
    const QString record = path("segundo.txt");
    struct Case {
        const char* name;
        QStringList excel, openOffice;
        QStringList messages;
        bool fallbackRan;
        int waitMs;
    } cases[] = {
        {"first fails, fallback opens", exits3, RecordingOpener(record), {kQuestion}, true, 60000},
        {"both fail", exits3, exits3, {kQuestion, kOpenWarning}, false, 60000},
        {"first still running", keepsRunning, RecordingOpener(record), {kQuestion}, false, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one record file. Left from the first case, it would make the later ones
        // look as if the fallback had run.
        QFile::remove(record);
        engine.Openers.Excel = c.excel;
        engine.Openers.OpenOffice = c.openOffice;
        engine.Openers.WaitMs = c.waitMs;
        auto q = oneColumn({{"Caixa"}});
        ScriptedMessages messages(mrYes);
        engine.exportar_excel2(q.get(), path("e.xlsx"));
        EXPECT_EQ(messages.Texts(), c.messages);
        if (c.fallbackRan)
            EXPECT_EQ(WaitForLines(record), (QStringList{"1", path("e.xlsx")}));
        else
            EXPECT_FALSE(QFileInfo::exists(record));
    }
}

TEST_F(ExportTest, NoOpensNothing) {
    // An attempt to open would show the warning, since no opener exists.
    auto q = oneColumn({{"Caixa"}});
    ScriptedMessages messages(mrNo);
    engine.exportar_excel2(q.get(), path("d.xlsx"));
    EXPECT_EQ(messages.Texts(), QStringList{kQuestion});
    // Declining to view the workbook must not discard it.
    EXPECT_TRUE(QFileInfo::exists(path("d.xlsx")));
}

TEST(MessageBoxCaption, ShowsItsOwnCaptionTextAndButtons) {
    struct Case {
        QString caption;
        TMsgDlgType type;
        TMsgDlgButtons buttons;
        QString click;
        int expected;
        QMessageBox::Icon icon;
    };
    const std::vector<Case> cases{
        {".:: Processo Concluído ::.", mtConfirmation, mbYes | mbNo, "Não", mrNo,
         QMessageBox::Question},
        {".:: Processo Concluído ::.", mtConfirmation, mbYes | mbNo, "Sim", mrYes,
         QMessageBox::Question},
        {".:: Advertência ::.", mtWarning, mbOK, "OK", mrOk, QMessageBox::Warning},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.click.toStdString());
        // Without a responder the call below shows a real message box and blocks until it is
        // answered, which is the only way to test its title, icon, width and buttons.
        DialogSeam::SetMessageResponder(nullptr);
        DialogSeam::ClearMessages();
        QString seenTitle, seenText;
        int buttonCount = 0;
        int seenWidth = 0, captionWidth = 0;
        QMessageBox::Icon seenIcon = QMessageBox::NoIcon;
        // Held in a std::function so that it can schedule itself again by name: if the box is not
        // up yet, it tries again 10 ms later. It captures locals by reference, which works because
        // the blocking call below keeps this scope alive until the box has been answered.
        std::function<void()> answer = [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) {
                QTimer::singleShot(10, answer);
                return;
            }
            seenTitle = box->windowTitle();
            seenText = box->text();
            seenIcon = box->icon();
            buttonCount = static_cast<int>(box->buttons().size());
            // The title bar shows the caption in bold beside an icon and three buttons.
            QFont bold = box->font();
            // Bold text is wider than the box's normal font, so measuring in bold gives the larger
            // need. The width check below adds 3 * 24 + 16 = 88 pixels to it.
            bold.setBold(true);
            captionWidth = QFontMetrics(bold).horizontalAdvance(c.caption);
            seenWidth = box->width();
            // Buttons are matched by the text the user sees, so the Portuguese labels are tested
            // along with the result each one returns.
            for (QAbstractButton* b : box->buttons())
                if (b->text() == c.click) QTest::mouseClick(b, Qt::LeftButton);
        };
        // Has to be queued before the call, because MessageBoxCaption does not return until the
        // box is closed. The timer fires inside the box's own event loop.
        QTimer::singleShot(0, answer);
        const int result = MessageBoxCaption("linha 1\nlinha 2", c.caption, c.type, c.buttons);
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(seenTitle, c.caption);
        EXPECT_EQ(seenText, "linha 1\nlinha 2");
        // Wide enough for the whole caption with the title bar's icon and buttons beside it.
        EXPECT_GE(seenWidth, captionWidth + 3 * 24 + 16) << seenWidth;
        EXPECT_EQ(seenIcon, c.icon);
        EXPECT_EQ(buttonCount, c.buttons == mbOK ? 1 : 2);
        // Messages are recorded even when no responder is set and a real box is shown.
        ASSERT_EQ(DialogSeam::Messages().size(), 1u);
        EXPECT_EQ(DialogSeam::Messages()[0].text, "linha 1\nlinha 2");
    }
    // No ScriptedMessages object is used here, so the shared record has to be emptied by hand for
    // the tests that follow.
    DialogSeam::ClearMessages();
}

// ---------------------------------------------------------------------------------------
// exportar_pdf

namespace {

// The label reaches from 5 to 13 in a header 20 high, so it lies wholly inside the band and its
// text can be looked for in the printed PDF.
std::unique_ptr<TppReport> titleReport(const QString& title) {
    auto report = std::make_unique<TppReport>();
    report->HeaderBand()->Height = 20;
    auto* label = report->HeaderBand()->Add<TppLabel>("ppLabel1");
    label->Caption = title;
    label->Left = 10;
    label->Top = 5;
    label->Width = 120;
    label->Height = 8;
    return report;
}

}  // namespace

TEST_F(ExportTest, PdfPrintsTheReportToTheFileAndLeavesTheDeviceSet) {
    auto report = titleReport("Balancete de Verificação");
    const QString file = path("relatório.pdf");
    ScriptedMessages messages(mrYes);
    engine.exportar_pdf(report.get(), file);

    EXPECT_EQ(messages.Texts(), QStringList{kExported});
    EXPECT_EQ(messages.Shown()[0].type, mtInformation);
    // The export changes the caller's report and does not put it back: it stays set to the PDF
    // device, to this file name and to no print dialog. Whoever prints the same report afterwards
    // must choose the device again.
    EXPECT_EQ(report->DeviceType(), "PDFFile");
    EXPECT_EQ(report->TextFileName(), file);
    EXPECT_FALSE(report->ShowPrintDialog());
    EXPECT_TRUE(ReadAll(file).startsWith("%PDF"));
    // The title is looked for in the text extracted from the page, accents included, so a blank
    // page or a wrongly encoded font would fail.
    EXPECT_TRUE(testsupport::pdfText(file).contains("Balancete de Verificação"));
}

TEST_F(ExportTest, PdfErrorsPropagateWithoutTheSuccessMessage) {
    auto report = titleReport("Balancete");
    ScriptedMessages messages(mrYes);
    // The error goes on to the caller, so a form that calls this export depends on an exception
    // handler to tell the user.
    EXPECT_THROW(engine.exportar_pdf(report.get(), path("nao/existe/x.pdf")), std::exception);
    EXPECT_TRUE(messages.Texts().isEmpty());
}

// Both exports that write a file of their own ask before replacing one; exportar_excel2
// never asks (above).
TEST_F(ExportTest, PdfAndExcelAskBeforeOverwriting) {
    auto report = titleReport("Balancete");
    auto q = oneColumn({{"Caixa"}});
    struct Exporter {
        const char* name;
        std::function<void(const QString&)> run;
        QByteArray magic;  // start of a written file
    };
    // The closures refer to the one report and query above, which every pass reuses. In the
    // exportar_excel call the 0 asks for all fields.
    const std::vector<Exporter> exporters{
        {"pdf", [&](const QString& f) { engine.exportar_pdf(report.get(), f); }, "%PDF"},
        {"excel", [&](const QString& f) { engine.exportar_excel(q.get(), f, 0); }, "PK"},
    };
    for (const Exporter& e : exporters) {
        // No comes first and must leave the file as it was; Yes then replaces it. The casts give
        // both list elements the same type.
        for (int answer : {int(mrNo), int(mrYes)}) {
            SCOPED_TRACE(std::string(e.name) + (answer == mrYes ? " yes" : " no"));
            const QString file = path(QStringLiteral("existente-%1").arg(e.name));
            WriteAll(file, "old");
            // Puts the report back on the screen device, so that the check after a No can tell
            // whether the refused export touched it.
            report->SetDeviceScreen();
            ScriptedMessages messages(answer);
            e.run(file);
            ASSERT_FALSE(messages.Shown().empty());
            EXPECT_EQ(messages.Shown()[0].text, kOverwrite);
            EXPECT_EQ(messages.Shown()[0].type, mtWarning);
            EXPECT_EQ(messages.Shown()[0].buttons, mbYes | mbNo);
            if (answer == mrNo) {
                EXPECT_EQ(messages.Shown().size(), 1u);
                EXPECT_EQ(ReadAll(file), "old");
                EXPECT_EQ(report->DeviceType(), "Screen");
            } else {
                // exportar_excel ends with the plain success message and does not offer to open
                // the workbook, unlike exportar_excel2.
                EXPECT_EQ(messages.Texts(), (QStringList{kOverwrite, kExported}));
                EXPECT_TRUE(ReadAll(file).startsWith(e.magic));
            }
        }
    }
}

// ---------------------------------------------------------------------------------------
// exportar_excel

// The field's type decides the cell: texts that read as numbers or dates (classification
// codes, Brazilian amounts, leading zeros) stay text.
TEST_F(ExportTest, ExcelCellTypesFollowTheFieldTypes) {
    // The texts are chosen so that a guess from their content would change them: "00123" would
    // lose its zeros, "1.10" and "1.1" would become the same number, "12,5" is a decimal with a
    // comma, and "31/02/2026" looks like a date but is none.
    auto q = std::make_unique<FixtureQuery>(
        std::vector<FixtureQuery::Column>{{"CODIGO", TFieldType::ftString},
                                          {"NOME", TFieldType::ftString},
                                          {"DATA", TFieldType::ftDateTime},
                                          {"SALDO", TFieldType::ftFloat},
                                          {"QTDE", TFieldType::ftInteger}},
        std::vector<std::vector<QVariant>>{
            {"00123", "15/01/2026", at(2026, 1, 15, 0, 0, 0), 1234.5, 7.0},
            {"1.10", "1.234", QVariant(), -0.3, QVariant()},
            {"1.1", "1.1.01", at(2026, 1, 31, 13, 45, 30), 0.0, -2.0},
            {"12,5", "31/02/2026", QVariant(), 1e9, 0.0}});
    q->Open();
    // 4 writes the first four fields only, and 0 writes all five.
    for (int columns : {4, 0}) {
        SCOPED_TRACE(columns);
        const QString file = path(QStringLiteral("excel-%1.xlsx").arg(columns));
        ScriptedMessages messages;
        engine.exportar_excel(q.get(), file, columns);
        EXPECT_EQ(messages.Texts(), QStringList{kExported});

        const auto book = testsupport::readWorkbook(file);
        ASSERT_EQ(book.size(), 1u);
        const auto& rows = book[0].rows;
        ASSERT_EQ(rows.size(), 5u);
        ASSERT_EQ(rows[0].size(), columns == 0 ? 5u : 4u);
        expectText(rows[0][0], "CODIGO");
        expectText(rows[0][3], "SALDO");
        expectText(rows[1][0], "00123");
        expectText(rows[1][1], "15/01/2026");
        expectDate(rows[1][2], "15/01/2026 00:00:00");
        expectNumber(rows[1][3], 1234.5);
        expectText(rows[2][0], "1.10");
        expectText(rows[2][1], "1.234");
        // A null date leaves the cell empty, without a date format or a zero.
        EXPECT_EQ(rows[2][2].kind, "none");
        expectNumber(rows[2][3], -0.3);
        expectText(rows[3][0], "1.1");
        expectText(rows[3][1], "1.1.01");
        expectDate(rows[3][2], "31/01/2026 13:45:30");
        // A stored 0.0 is written as a number, so a zero balance stays distinct from a null, which
        // gives an empty cell.
        expectNumber(rows[3][3], 0);
        expectText(rows[4][0], "12,5");
        expectText(rows[4][1], "31/02/2026");
        expectNumber(rows[4][3], 1e9);
        // The fifth cell exists only when all fields are exported; indexing it after the
        // four-column export would run past the end of the row.
        if (columns == 0) {
            expectNumber(rows[1][4], 7);
            EXPECT_EQ(rows[2][4].kind, "none");
            expectNumber(rows[3][4], -2);
        }
    }
}

TEST_F(ExportTest, ExcelColumnWidthsOnlyGrowToHeaderAndValues) {
    // Column A has values of 1, 30, 35 and 45 characters. The 30 sets the width to 30 + 10 = 40,
    // the 35 fits within 40 and changes nothing, and the 45 exceeds it and gives 55. The nulls in
    // the last column must not affect its width.
    auto q = std::make_unique<FixtureQuery>(
        std::vector<FixtureQuery::Column>{{"A", TFieldType::ftString},
                                          {"DESCRICAO_DA_CONTA", TFieldType::ftString},
                                          {"C", TFieldType::ftString}},
        std::vector<std::vector<QVariant>>{{"1", "curto", "x"},
                                           {QString(30, 'x'), "curto", QVariant()},
                                           {QString(35, 'y'), "curto", QVariant()},
                                           {QString(45, 'z'), QString(12, 'w'), QVariant()}});
    q->Open();
    ScriptedMessages messages;
    engine.exportar_excel(q.get(), path("larguras.xlsx"), 0);
    const auto book = testsupport::readWorkbook(path("larguras.xlsx"));
    ASSERT_EQ(book.size(), 1u);
    // A column that keeps the default width has no entry here, so a missing key means the export
    // never set one. The header "C" would need only 1 + 3 = 4.
    const auto& widths = book[0].widths;
    // A: default until a 30-character value (40), kept for 35, then 45 + 10.
    ASSERT_TRUE(widths.count("A"));
    // The one-unit range accepts a fraction added when the width is stored, but not the 40 reached
    // earlier or the 45 that the 35-character value would have given.
    EXPECT_GE(widths.at("A"), 55.0);
    EXPECT_LT(widths.at("A"), 56.0);
    // B: header of 18 characters + 3; the values never exceed it.
    ASSERT_TRUE(widths.count("B"));
    EXPECT_GE(widths.at("B"), 21.0);
    EXPECT_LT(widths.at("B"), 22.0);
    // C: nothing wider than the default width.
    EXPECT_FALSE(widths.count("C"));
}

TEST_F(ExportTest, ExcelRefusesAColumnCountBeyondTheFields) {
    auto q = oneColumn({{"Caixa"}});
    // The query has one field, so 2 is one too many and -1 lies below the range; 0 is not an
    // error, as it means all fields.
    for (int columns : {2, -1}) {
        ScriptedMessages messages;
        EXPECT_THROW(engine.exportar_excel(q.get(), path("x.xlsx"), columns), Exception);
        EXPECT_TRUE(messages.Texts().isEmpty());
        // The count is refused before a file is created, so nothing has to be cleaned up.
        EXPECT_FALSE(QFileInfo::exists(path("x.xlsx")));
    }
}

// ---------------------------------------------------------------------------------------
// What the export targets are

namespace {

// The kind of the file at PATH itself (links not followed): "regular", "link", "fifo",
// "socket", "device", "folder" or "none".
QString kindAt(const QString& path) {
    struct stat st {};
    // Any failure of lstat gives "none", not only a missing file. lstat looks at the link itself,
    // where stat would report the file it leads to.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return QStringLiteral("none");
    if (S_ISREG(st.st_mode)) return QStringLiteral("regular");
    if (S_ISLNK(st.st_mode)) return QStringLiteral("link");
    if (S_ISFIFO(st.st_mode)) return QStringLiteral("fifo");
    if (S_ISSOCK(st.st_mode)) return QStringLiteral("socket");
    if (S_ISDIR(st.st_mode)) return QStringLiteral("folder");
    // What remains after the checks above is a character or block device.
    return QStringLiteral("device");
}

// A socket file bound at PATH (closed; the file stays).
bool makeSocket(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    // The name must be shorter than sun_path, not equal to it, because the copy below takes size +
    // 1 bytes to include the closing zero. A very long temporary folder therefore makes this
    // return false.
    if (fd < 0 || name.size() >= static_cast<qsizetype>(sizeof addr.sun_path)) return false;
    std::memcpy(addr.sun_path, name.constData(), static_cast<size_t>(name.size()) + 1);
    // It is bind that creates the file; closing the descriptor afterwards does not remove it.
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

// QDir leaves out FIFOs, sockets, devices and broken links unless System is given, and dot files
// unless Hidden is given. Both are needed for a before-and-after comparison to notice everything.
QStringList entries(const QString& dir) {
    return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden |
                               QDir::System);
}

}  // namespace

// A device, FIFO, socket or folder is never replaced by an export, whoever runs it: each
// of the three exports refuses it with a message naming it, before any question.
TEST_F(ExportTest, TargetsThatAreNotRegularFilesAreRefusedByName) {
    struct Case {
        const char* kind;
        QString file;
        QString reason;
    };
    // The kind of each case serves twice: as the label in a failure report and as the value kindAt
    // must still return after the exports.
    std::vector<Case> cases;
    const QString fifo = path("fila.out");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    cases.push_back({"fifo", fifo, QStringLiteral("é um FIFO (pipe nomeado)")});
    const QString socket = path("soquete.out");
    ASSERT_TRUE(makeSocket(socket));
    cases.push_back({"socket", socket, QStringLiteral("é um soquete")});
    const QString folder = path("pasta.out");
    ASSERT_TRUE(QDir().mkpath(folder));
    cases.push_back({"folder", folder, QStringLiteral("é uma pasta")});
    // A device node of its own (the null device's numbers), where the system allows one.
    const QString device = path("dispositivo.out");
    // Creating a device node usually takes privileges. Where the call is refused, the case is left
    // out and the test still passes on the others.
    if (::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0666, makedev(1, 3)) == 0)
        cases.push_back({"device", device, QStringLiteral("é um dispositivo")});
    // A link leads to what it names: a link to the FIFO is refused as the FIFO.
    const QString link = path("link-fila.out");
    ASSERT_TRUE(QFile::link(fifo, link));
    // The reason describes the FIFO at the far end, but the message names the link, the path the
    // user gave.
    cases.push_back({"link", link, QStringLiteral("é um FIFO (pipe nomeado)")});

    auto report = titleReport("Balancete");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const QString expected =
            QStringLiteral("Não foi possível gravar o arquivo \"%1\": %2.").arg(c.file, c.reason);
        const QStringList before = entries(dir.path());
        {
            ScriptedMessages messages(mrYes);
            auto q = oneColumn({{"Caixa"}});
            // exportar_excel2 shows the refusal itself, with its usual prefix. The other two throw
            // EWriteError with the same sentence and no prefix.
            engine.exportar_excel2(q.get(), c.file);
            EXPECT_EQ(messages.Texts(),
                      QStringList{QStringLiteral("Erro ao Gerar Arquivo! ") + expected});
        }
        {
            ScriptedMessages messages(mrYes);
            // Written as try and catch instead of EXPECT_THROW so that the text of the error can
            // be compared; reaching the line after the call counts as a failure.
            try {
                engine.exportar_pdf(report.get(), c.file);
                ADD_FAILURE() << "the PDF export wrote into a " << c.kind;
            } catch (const EWriteError& e) {
                EXPECT_EQ(e.Message(), expected);
            }
            EXPECT_TRUE(messages.Texts().isEmpty()) << "refused before the overwrite question";
        }
        {
            ScriptedMessages messages(mrYes);
            auto q = oneColumn({{"Caixa"}});
            EXPECT_THROW(engine.exportar_excel(q.get(), c.file, 0), EWriteError);
            EXPECT_TRUE(messages.Texts().isEmpty());
        }
        // As kindAt does not follow links, the link case also proves that the link was not
        // replaced by a regular file.
        EXPECT_EQ(kindAt(c.file), QString::fromLatin1(c.kind));
        EXPECT_EQ(entries(dir.path()), before);
    }
}

// A symbolic link is written through to the file it names, by every export alike, and
// stays a link; a link to a file not made yet makes that file.
TEST_F(ExportTest, LinksAreWrittenThroughByEveryExport) {
    auto report = titleReport("Balancete pelo link");
    // The targets sit in a folder of their own, apart from the links, so a temporary beside the
    // target can be told from the links.
    ASSERT_TRUE(QDir().mkpath(path("real")));
    struct Exporter {
        const char* name;
        std::function<void(const QString&)> run;
        QByteArray magic;
    };
    // exportar_excel2 and exportar_excel get a new query on each run, since an export leaves the
    // query at its end; the report can be printed again.
    const std::vector<Exporter> exporters{
        {"excel2",
         [&](const QString& f) {
             auto q = oneColumn({{"Caixa"}});
             engine.exportar_excel2(q.get(), f);
         },
         "PK"},
        {"pdf", [&](const QString& f) { engine.exportar_pdf(report.get(), f); }, "%PDF"},
        {"excel",
         [&](const QString& f) {
             auto q = oneColumn({{"Caixa"}});
             engine.exportar_excel(q.get(), f, 0);
         },
         "PK"},
    };
    for (const Exporter& e : exporters) {
        for (const bool exists : {true, false}) {
            SCOPED_TRACE(std::string(e.name) + (exists ? " onto a file" : " onto a new file"));
            const QString name = QStringLiteral("%1-%2").arg(e.name).arg(exists);
            const QString target = path("real/" + name);
            if (exists) WriteAll(target, "old contents");
            const QString link = path(name + ".link");
            // Relative, as users make them: resolved from the link's folder.
            ASSERT_TRUE(QFile::link("real/" + name, link));
            // Yes accepts the overwrite question, which exportar_pdf and exportar_excel ask when
            // the target exists. For exportar_excel2 it also brings up the opening warning, so the
            // messages are not compared here.
            ScriptedMessages messages(mrYes);
            e.run(link);
            EXPECT_EQ(kindAt(link), "link");
            // Renaming a finished temporary onto the link's own path would have put a regular file
            // in its place. The link has to be resolved first and the file it names replaced.
            EXPECT_EQ(QFileInfo(link).symLinkTarget(), QFileInfo(target).absoluteFilePath());
            EXPECT_TRUE(ReadAll(target).startsWith(e.magic));
            // filter keeps each entry that contains the name, so a temporary called after the
            // target with a .part- ending would raise the count to 2.
            EXPECT_EQ(entries(path("real")).filter(name).size(), 1) << "no temporary left";
        }
    }
}

// A text longer than a cell holds (a long opening text, a company name of 40,000
// characters) is cut with a visible mark; the rest of the workbook is written.
TEST_F(ExportTest, TextsLongerThanACellAreCutWithAMark) {
    // 40,003 characters in all. The cell keeps 32,767 of them, and since the mark " [texto
    // cortado]" takes 16, the text itself is cut after 32,751 and the closing "fim" is lost.
    const QString longText = QString(40000, QLatin1Char('x')) + QStringLiteral("fim");
    // Exactly the limit: one character more would be cut, so this catches a comparison that is off
    // by one.
    const QString exact = QString(32767, QLatin1Char('y'));
    auto q = oneColumn({{longText}, {exact}, {QStringLiteral("Caixa")}});
    const QString file = path("longo.xlsx");
    ScriptedMessages messages(mrNo);
    engine.exportar_excel2(q.get(), file);
    EXPECT_EQ(messages.Texts(), QStringList{kQuestion});
    const auto book = testsupport::readWorkbook(file);
    ASSERT_GE(book.size(), 1u);
    // The header and all three records: a text that is too long must not stop the rows after it.
    ASSERT_EQ(book[0].rows.size(), 4u);
    const QString cut = book[0].rows[1][0].text;
    EXPECT_EQ(cut.size(), 32767);
    EXPECT_TRUE(cut.endsWith(QStringLiteral(" [texto cortado]"))) << cut.right(30).toStdString();
    EXPECT_TRUE(cut.startsWith(QStringLiteral("xxxx")));
    EXPECT_EQ(book[0].rows[2][0].text, exact);  // one that fits stays whole
    expectText(book[0].rows[3][0], "Caixa");
}

// A temporary left by a killed export (unlocked: its writer is gone) is removed by the
// next export of the same target; one a living writer holds, or one of another target,
// stays. A writer ended by a signal removes its own.
TEST_F(ExportTest, StaleTemporariesOfTheTargetAreRemovedAndSignalsLeaveNone) {
    const QString target = path("k.xlsx");
    // Four names, one of them to be removed. The first has a temporary's form and no lock; the
    // second has the form but is locked below; the third belongs to another target; the fourth
    // shares the prefix, but its ending is not that of a temporary.
    WriteAll(path("k.xlsx.part-AbC123"), "left by a killed export");
    WriteAll(path("k.xlsx.part-Held99"), "being written by another export");
    WriteAll(path("outro.xlsx.part-ZZZ999"), "another target's");
    WriteAll(path("k.xlsx.part-backup.old"), "not a temporary's name");
    const int held = ::open(QFile::encodeName(path("k.xlsx.part-Held99")).constData(), O_RDONLY);
    ASSERT_GE(held, 0);
    // A flock lock belongs to the open file description, so it also blocks the engine's own open
    // of the file, although both are in the same process. A read-only descriptor is enough to take
    // it.
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    auto q = oneColumn({{"Caixa"}});
    ScriptedMessages messages(mrNo);
    engine.exportar_excel2(q.get(), target);
    ::close(held);
    QStringList left = entries(dir.path());
    // Sorting by character code puts capitals before small letters, which is why Held99 comes
    // before backup.old in the expected list.
    left.sort();
    EXPECT_EQ(left, (QStringList{"k.xlsx", "k.xlsx.part-Held99", "k.xlsx.part-backup.old",
                                 "outro.xlsx.part-ZZZ999"}));

    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
        const QString file = path(QStringLiteral("sinal-%1.pdf").arg(sig));
        // The signal has to end a process, so a child takes it and the test process goes on to
        // look at what is left.
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Creates the temporary beside the target. Its destructor does not run when a signal
            // ends the process, so the removal has to happen while the signal is being handled.
            TBesideFile tmp(file);
            (void)!::write(tmp.handle(), "%PDF-", 5);
            ::kill(::getpid(), sig);
            ::_exit(0);  // not reached: the signal ends the process
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        // The child must really die from the signal. Removing the file and then exiting normally
        // would hide from a parent process that it was interrupted.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "signal " << sig;
        // The filter catches both names, the target and its temporary, so an unfinished PDF under
        // the final name would fail as well.
        EXPECT_TRUE(entries(dir.path()).filter(QStringLiteral("sinal-")).isEmpty())
            << entries(dir.path()).join(' ').toStdString();
    }
}

// The export destination dialog, driven through exportar_relatorio with real key and
// mouse events: format and path rules, repeated exports, the empty path, Esc and Enter.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <cstring>
#include <functional>

#include "forms/U_RelatorioExportar.h"
#include "platform/report/Report.h"
#include "platform/ui/Application.h"
#include "tests/export/ExportFixtures.h"
#include "tests/support/Workbook.h"

namespace {

// Compared character by character with the shown text, including the space before the line break.
const QString kQuestion = QStringLiteral("Exportação concluída! \nDeseja visualizar a planilha?");
const QString kNoPath =
    QStringLiteral("Não foi informado o caminho para salvar o arquivo. Por favor, verifique!");
const QString kExported = QStringLiteral("Relatório exportado com sucesso");

// Each call of run is one whole dialog session: it opens the dialog over a two-row query and a
// one-label report, lets the test work it, and closes it. The results are then checked through the
// recorded messages, the files in dir, and the members shown and closedByEsc.
class ExportDialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // DefaultOpeners returns a reference to settings shared by the process, so the copy is
        // taken before they are changed and TearDown writes it back for later tests.
        savedOpeners = TPrintExportEngines::DefaultOpeners();
        // The dialog's engine must never start a real program.
        TPrintExportEngines::DefaultOpeners().Excel = {
            QStringLiteral("/nonexistent/velor-no-such-opener")};
        TPrintExportEngines::DefaultOpeners().OpenOffice = {};

        query = std::make_unique<FixtureQuery>(
            std::vector<FixtureQuery::Column>{{"CONTA", TFieldType::ftString},
                                              {"NOME", TFieldType::ftString},
                                              {"SALDO_ATUAL", TFieldType::ftFloat}},
            std::vector<std::vector<QVariant>>{{"1.1.01", "Caixa", 150.25},
                                               {"2.1.01", "Fornecedores", -99.5}});
        query->Open();

        report = std::make_unique<TppReport>();
        report->HeaderBand()->Height = 15;
        auto* label = report->HeaderBand()->Add<TppLabel>("ppLabel1");
        label->Caption = "Balancete";
        label->Width = 80;
        label->Height = 6;
    }
    void TearDown() override {
        // The responder refers to locals of run and must not outlast it. This covers a run left by
        // an exception before its own reset.
        DialogSeam::SetModalResponder(nullptr);
        TPrintExportEngines::DefaultOpeners() = savedOpeners;
    }

    QString path(const QString& name) const { return dir.filePath(name); }

    // Opens the dialog through exportar_relatorio; DRIVE works it while it is shown and
    // leaves it with Esc (or finds it closed); CHOOSE answers the file chooser.
    void run(const std::function<void(TF_RelatorioExportar*)>& drive,
             const std::function<void(QFileDialog*)>& choose = {}) {
        // The same responder serves two windows and is entered again while already running: drive
        // clicks the button that opens the file chooser, and the chooser then arrives here as a
        // second modal window. An ASSERT in here leaves only the lambda, not the test.
        DialogSeam::SetModalResponder([&](QWidget* window) {
            if (auto* chooser = qobject_cast<QFileDialog*>(window)) {
                ASSERT_TRUE(choose) << "file chooser not expected";
                // A bare name typed into the chooser is resolved against this folder, so the file
                // lands in the temporary directory.
                chooser->setDirectory(dir.path());
                ASSERT_TRUE(QTest::qWaitForWindowActive(chooser));
                choose(chooser);
                return;
            }
            auto* dialog = qobject_cast<TF_RelatorioExportar*>(window);
            ASSERT_NE(dialog, nullptr);
            // A QPointer turns null when its object is destroyed, which lets a test see after run
            // that the dialog was released.
            shown = dialog;
            ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
            drive(dialog);
            // Esc goes to the widget that has the focus, as a real key press would, and only when
            // drive has not closed the dialog already. Without it the modal call would have
            // nothing to end it.
            if (dialog->isVisible())
                QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dialog,
                                Qt::Key_Escape);
            // Read while the dialog still exists. It is also true when drive closed the dialog
            // itself.
            closedByEsc = !dialog->isVisible();
        });
        TPrintExportEngines caller;
        // The 9 differs on purpose-free grounds from the three fields of the query: it lets a test
        // recognise the number passed through to the dialog, while the workbook still gets three
        // columns.
        caller.exportar_relatorio(query.get(), report.get(), 9);
        DialogSeam::SetModalResponder(nullptr);
    }

    static void typePath(TF_RelatorioExportar* d, const QString& text) {
        d->caminho->setFocus();
        QTest::keyClicks(d->caminho, text);
    }
    // Relies on the combo opening on Excel with PDF one step below it; the assertion reports a
    // changed order at once.
    static void choosePdf(TF_RelatorioExportar* d) {
        d->cxComboFormaExportar->setFocus();
        QTest::keyClick(d->cxComboFormaExportar, Qt::Key_Down);
        ASSERT_EQ(d->cxComboFormaExportar->currentText(), "PDF");
    }
    static void salvar(TF_RelatorioExportar* d) {
        QTest::mouseClick(d->B_Localiza, Qt::LeftButton);
    }

    // Removes the folder and the exported files when destroyed. As the first member it goes last,
    // after the query and the report.
    QTemporaryDir dir;
    TSpreadsheetOpeners savedOpeners;
    std::unique_ptr<FixtureQuery> query;
    std::unique_ptr<TppReport> report;
    QPointer<TF_RelatorioExportar> shown;
    bool closedByEsc = false;
};

// Types a name into the Qt file chooser and accepts it with Enter.
std::function<void(QFileDialog*)> chooserTypes(const QString& name) {
    // The name is captured by value because the returned function runs long after this call has
    // ended. The edit is found by the object name it has inside Qt's own file dialog, so a native
    // chooser would not have it.
    return [name](QFileDialog* chooser) {
        auto* edit = chooser->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        QTest::keyClicks(edit, name);
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_FALSE(chooser->isVisible());
    };
}

}  // namespace

TEST_F(ExportDialogTest, OpensWithExcelAndAnEmptyPathAndExportsTheDatasetRows) {
    // Answering No leaves the finished workbook unopened, so the question is the only message to
    // expect.
    ScriptedMessages messages(mrNo);
    run([&](TF_RelatorioExportar* d) {
        EXPECT_EQ(d, F_RelatorioExportar);
        EXPECT_EQ(d->Caption(), "Exportar");
        EXPECT_EQ(d->Q_Registro, query.get());
        EXPECT_EQ(d->ppRelatorio, report.get());
        EXPECT_EQ(d->NumeroTotalColunas, 9);
        EXPECT_EQ(d->cxComboFormaExportar->currentText(), "Excel");
        EXPECT_TRUE(d->caminho->text().isEmpty());
        EXPECT_EQ(d->B_Localiza->Caption(), "&Salvar");
        EXPECT_TRUE(d->B_Sair->Visible());
        EXPECT_TRUE(d->B_Localiza->Visible());
        EXPECT_FALSE(d->b_detalhe->Visible());
        EXPECT_FALSE(d->b_imprime->Visible());
        EXPECT_FALSE(d->b_grafico->Visible());

        typePath(d, path("balancete.xlsx"));
        salvar(d);
        EXPECT_TRUE(d->isVisible());  // stays open for another export
    });
    EXPECT_TRUE(closedByEsc);
    // Both ways to reach the dialog must be empty: the tracked pointer and the global that pointed
    // to it while it was open.
    EXPECT_EQ(shown, nullptr);  // released on return
    EXPECT_EQ(F_RelatorioExportar, nullptr);
    EXPECT_EQ(messages.Texts(), QStringList{kQuestion});

    const auto book = testsupport::readWorkbook(path("balancete.xlsx"));
    ASSERT_EQ(book.size(), 1u);
    const auto& rows = book[0].rows;
    // One header row and the two rows of the query; checked with ASSERT because the lines below
    // index into it.
    ASSERT_EQ(rows.size(), 3u);
    const QStringList header{"CONTA", "NOME", "SALDO_ATUAL"};
    for (int c = 0; c < 3; ++c) EXPECT_EQ(rows[0][c].text, header[c]);
    EXPECT_EQ(rows[1][0].text, "1.1.01");
    EXPECT_EQ(rows[1][1].text, "Caixa");
    EXPECT_EQ(rows[1][2].kind, "number");
    EXPECT_DOUBLE_EQ(rows[1][2].number, 150.25);
    EXPECT_EQ(rows[2][0].text, "2.1.01");
    EXPECT_EQ(rows[2][1].text, "Fornecedores");
    EXPECT_DOUBLE_EQ(rows[2][2].number, -99.5);
}

TEST_F(ExportDialogTest, PathRulesOfEachFormatAndSource) {
    struct Case {
        const char* what;
        bool pdf;
        bool fromChooser;
        QString entered;
        QString written;  // the only file the export leaves in the folder
    };
    // Excel writes a typed path exactly as entered, the chooser adds .xlsx, and a PDF export
    // appends .pdf to whatever the path field holds. So a typed "plano.pdf" becomes
    // "plano.pdf.pdf", and "plano" from the chooser goes through "plano.xlsx" to "plano.xlsx.pdf".
    const std::vector<Case> cases{
        {"excel typed without extension", false, false, "plano", "plano"},
        {"excel from the chooser", false, true, "plano", "plano.xlsx"},
        {"pdf typed without extension", true, false, "plano", "plano.pdf"},
        {"pdf typed with .pdf", true, false, "plano.pdf", "plano.pdf.pdf"},
        {"pdf from the chooser", true, true, "plano", "plano.xlsx.pdf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All cases share one folder, so it is emptied first; otherwise the listing below would
        // also show the previous case's file, and an existing target could bring up an extra
        // question.
        for (const QString& f : QDir(dir.path()).entryList(QDir::Files)) QFile::remove(path(f));
        ScriptedMessages messages(mrNo);
        run(
            [&](TF_RelatorioExportar* d) {
                if (c.pdf) choosePdf(d);
                if (c.fromChooser) {
                    QTest::mouseClick(d->b_arquivo, Qt::LeftButton);
                    // The chooser adds .xlsx even when PDF is the selected format.
                    EXPECT_EQ(d->caminho->text(), path(c.entered + ".xlsx"));
                } else {
                    typePath(d, path(c.entered));
                }
                salvar(d);
            },
            chooserTypes(c.entered));
        // The PDF export only announces success, while the Excel export asks whether to view the
        // workbook.
        EXPECT_EQ(messages.Texts(), QStringList{c.pdf ? kExported : kQuestion});
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{c.written});
        // A workbook is a zip archive and starts with PK; a PDF starts with %PDF. This proves the
        // format apart from the file's name.
        EXPECT_TRUE(ReadAll(path(c.written)).startsWith(c.pdf ? "%PDF" : "PK"));
    }
}

TEST_F(ExportDialogTest, CancelledChooserKeepsThePath) {
    ScriptedMessages messages(mrNo);
    run(
        [&](TF_RelatorioExportar* d) {
            typePath(d, path("digitado"));
            QTest::mouseClick(d->b_arquivo, Qt::LeftButton);
            EXPECT_EQ(d->caminho->text(), path("digitado"));
        },
        [](QFileDialog* chooser) {
            QTest::keyClick(chooser, Qt::Key_Escape);
            EXPECT_FALSE(chooser->isVisible());
        });
    EXPECT_TRUE(messages.Texts().isEmpty());
}

TEST_F(ExportDialogTest, SavingTwiceWritesTheSameOneSheetWorkbook) {
    ScriptedMessages messages(mrNo);
    run([&](TF_RelatorioExportar* d) {
        typePath(d, path("duas.xlsx"));
        salvar(d);
        // Reads the file between the two saves, so the first one is known to be complete before
        // the second replaces it.
        ASSERT_EQ(testsupport::readWorkbook(path("duas.xlsx")).size(), 1u);
        salvar(d);
    });
    // Two viewing questions and nothing between them: the second save replaces the file without
    // asking.
    EXPECT_EQ(messages.Texts(), (QStringList{kQuestion, kQuestion}));
    const auto book = testsupport::readWorkbook(path("duas.xlsx"));
    ASSERT_EQ(book.size(), 1u);
    EXPECT_EQ(book[0].name, "Relatório");
    EXPECT_EQ(book[0].rows.size(), 3u);
}

TEST_F(ExportDialogTest, EmptyPathAsksForOneAndExportsNothing) {
    ScriptedMessages messages(mrYes);
    run([&](TF_RelatorioExportar* d) {
        // Puts the focus somewhere else first, so the check below proves that the dialog moved it
        // to the path field.
        d->cxComboFormaExportar->setFocus();
        salvar(d);
        EXPECT_EQ(QApplication::focusWidget(), d->caminho);
        EXPECT_TRUE(d->isVisible());
    });
    ASSERT_EQ(messages.Texts(), QStringList{kNoPath});
    EXPECT_EQ(messages.Shown()[0].type, mtInformation);
    EXPECT_EQ(messages.Shown()[0].buttons, mbOK);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(ExportDialogTest, EnterInThePathMovesOnAndEscClosesWithoutExporting) {
    ScriptedMessages messages(mrYes);
    run([&](TF_RelatorioExportar* d) {
        typePath(d, path("x.xlsx"));
        QTest::keyClick(d->caminho, Qt::Key_Return);
        EXPECT_NE(QApplication::focusWidget(), d->caminho);
        EXPECT_TRUE(d->isVisible());
        // The focus has left the path field by now, so Esc is tried from the widget that received
        // it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_FALSE(d->isVisible());
    });
    EXPECT_TRUE(messages.Texts().isEmpty());
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(ExportDialogTest, FailuresLeaveTheDialogOpen) {
    // Excel: the engine's single message. PDF: the error reaches the application's handler.
    QStringList handled;
    // The handler writes into a local list, so it is removed at the end of the test, before that
    // list goes away.
    Application().SetOnException(
        [&](const std::exception& e) { handled << QString::fromUtf8(e.what()); });
    ScriptedMessages messages(mrYes);
    // The file cannot be written: the message names it and gives the reason.
    const QString cannotWrite =
        QStringLiteral("Erro ao Gerar Arquivo! Não foi possível gravar o arquivo \"%1\": %2.")
            .arg(path("nao/existe/x"), QString::fromUtf8(std::strerror(ENOENT)));
    // Both failures happen in one session with the same path. After the Excel failure there is one
    // message and no exception; after the PDF failure there is one exception and still just the
    // first message.
    run([&](TF_RelatorioExportar* d) {
        typePath(d, path("nao/existe/x"));
        salvar(d);
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(messages.Texts(), QStringList{cannotWrite});
        EXPECT_TRUE(handled.isEmpty());

        choosePdf(d);
        salvar(d);
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(handled.size(), 1);
        EXPECT_EQ(messages.Texts(), QStringList{cannotWrite});
    });
    Application().SetOnException(nullptr);
    // The missing parent folder is not created on the way to the failure.
    EXPECT_FALSE(QFileInfo::exists(path("nao")));
}

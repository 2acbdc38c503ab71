// The report dialog base: click guard, output dispatch by sender, Enter rule, texts per
// language and the preview's lifetime.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include "forms/C_Print_Form5.h"
#include "forms/U_Preview.h"
#include "platform/core/Exception.h"
#include "platform/report/Report.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Lang.h"

namespace {

// A report dialog as derived dialogs write it: one handler for the three output buttons.
struct ReportDialog : TF_Print_Form5 {
    // Filled only once the base call has returned, so a click that the guard drops leaves no entry
    // and the size counts the runs that really started.
    std::vector<QObject*> senders;
    std::vector<bool> guardFlag;  // BotaoClicado as each run saw it
    // Optional work of one test, run inside the handler. When empty it is skipped.
    std::function<void(QObject*)> body;
    // The base class is built before these initialisers, so ClientArea already exists; as their Qt
    // parent it also deletes the three controls.
    QLineEdit* first = new QLineEdit(ClientArea);
    QLineEdit* second = new QLineEdit(ClientArea);
    QPlainTextEdit* memo = new QPlainTextEdit(ClientArea);

    // Only print and export are wired here; the base already routes B_Visualiza to the virtual
    // handler. Created() comes last, when controls and handlers are in place.
    ReportDialog() {
        first->setGeometry(10, 10, 100, 20);
        second->setGeometry(10, 40, 100, 20);
        memo->setGeometry(10, 70, 200, 60);
        B_Imprime->OnClick = [this](QObject* s) { B_VisualizaClick(s); };
        B_Exportar->OnClick = [this](QObject* s) { B_VisualizaClick(s); };
        // The base leaves this button hidden, and the tests click it with the mouse.
        B_Exportar->SetVisible(true);
        Created();
    }
    // The order matters: the base call comes first so that guardFlag shows the state the handler
    // works in, and the run is recorded before body, so a body that throws still counts as a run.
    void B_VisualizaClick(QObject* Sender) override {
        TF_Print_Form5::B_VisualizaClick(Sender);
        senders.push_back(Sender);
        guardFlag.push_back(BotaoClicado);
        if (body) body(Sender);
    }
};

struct PrintFormTest : ::testing::Test {
    // Made by CreateForm and ended by DestroyForms; a test must not delete it.
    ReportDialog* dialog = nullptr;
    // Texts of the exceptions that reached the application's handler. Abort() adds nothing here.
    std::vector<QString> errors;
    void SetUp() override {
        // The message list outlives a single test, and some tests expect it to be empty.
        DialogSeam::ClearMessages();
        // Answers each message box with OK, so none waits for a user.
        DialogSeam::SetMessageResponder([](const ShownMessage&) { return int(mrOk); });
        Application().SetOnException(
            [this](const std::exception& e) { errors.push_back(QString::fromUtf8(e.what())); });
        dialog = Application().CreateForm<ReportDialog>();
        dialog->show();
        // The focus and keyboard tests need an active window. A failed assertion here keeps the
        // test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    }
    // The forms go first, while the hooks are still set. The hooks must then be cleared: the
    // exception handler holds this fixture, and a modal responder holds references to locals of
    // the test body, which are already gone.
    void TearDown() override {
        Application().DestroyForms();
        DialogSeam::SetMessageResponder(nullptr);
        DialogSeam::SetModalResponder(nullptr);
        Application().SetOnException(nullptr);
    }
    // Sends a real mouse click instead of calling the handler, so the button's own dispatch takes
    // part.
    void click(TSpeedButton* b) { QTest::mouseClick(b, Qt::LeftButton); }
};

}  // namespace

TEST_F(PrintFormTest, ToolBarAsDesigned) {
    EXPECT_EQ(dialog->Caption(), "Relatorio");
    EXPECT_TRUE(dialog->KeyPreview);
    EXPECT_EQ(dialog->B_Visualiza->Caption(), "&Visualiza");
    EXPECT_EQ(dialog->B_Visualiza->Hint(), "Exibir o relatório em vídeo");
    EXPECT_EQ(dialog->B_Imprime->Caption(), "&Imprime");
    EXPECT_EQ(dialog->B_Sair->Hint(), "Fechar a janela");
    EXPECT_FALSE(dialog->B_Envia->Visible());
    EXPECT_FALSE(dialog->BotaoClicado);
    // A bare base form, without the export button that ReportDialog makes visible or its handlers.
    TF_Print_Form5 plain;
    EXPECT_FALSE(plain.B_Exportar->Visible());
    // A dialog that overrides nothing gets buttons that do nothing: no window, message or
    // error comes up and the dialog stays open.
    plain.Created();
    plain.show();
    std::vector<QString> modals;
    // Records and closes a modal window if one does open, so a failure shows up in modals instead
    // of blocking the run.
    DialogSeam::SetModalResponder([&](QWidget* w) {
        modals.push_back(w->objectName());
        w->close();
    });
    QTest::mouseClick(plain.B_Visualiza, Qt::LeftButton);
    QTest::mouseClick(plain.B_Imprime, Qt::LeftButton);
    // Lets queued events arrive before checking that nothing came up.
    QApplication::processEvents();
    EXPECT_TRUE(modals.empty());
    EXPECT_TRUE(DialogSeam::Messages().empty());
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(plain.isVisible());
    EXPECT_FALSE(plain.BotaoClicado);
}

TEST_F(PrintFormTest, SenderSelectsTheOutputAndOnlyViewAndPrintAreGuarded) {
    click(dialog->B_Visualiza);
    click(dialog->B_Imprime);
    click(dialog->B_Exportar);
    ASSERT_EQ(dialog->senders.size(), 3u);
    EXPECT_EQ(dialog->senders[0], dialog->B_Visualiza);
    EXPECT_EQ(dialog->senders[1], dialog->B_Imprime);
    EXPECT_EQ(dialog->senders[2], dialog->B_Exportar);
    // View and print run with the flag set. The false for export also shows that the print click
    // before it had cleared the flag.
    EXPECT_EQ(dialog->guardFlag, (std::vector<bool>{true, true, false}));
    EXPECT_FALSE(dialog->BotaoClicado);
}

TEST_F(PrintFormTest, ClickDeliveredWhileTheFirstRunsIsDropped) {
    // Lets only the first view run send the nested clicks. If the guard failed, the inner run
    // would return at once instead of recursing without end.
    int nested = 0;
    dialog->body = [&](QObject* sender) {
        if (sender != dialog->B_Visualiza || nested++ > 0) return;
        // The message loop delivers more clicks while the first one still runs.
        click(dialog->B_Visualiza);
        click(dialog->B_Imprime);
        // "Exportar" is not guarded: it runs, and leaves the flag alone.
        click(dialog->B_Exportar);
        // Still set by the outer run: neither the dropped clicks nor the finished export cleared
        // it.
        EXPECT_TRUE(dialog->BotaoClicado);
    };
    click(dialog->B_Visualiza);
    // Four clicks, two runs: the outer view and the nested export.
    ASSERT_EQ(dialog->senders.size(), 2u);
    EXPECT_EQ(dialog->senders[1], dialog->B_Exportar);
    EXPECT_FALSE(dialog->BotaoClicado);
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(DialogSeam::Messages().empty());
    // Once it has finished, the next click runs.
    click(dialog->B_Imprime);
    EXPECT_EQ(dialog->senders.size(), 3u);
}

TEST_F(PrintFormTest, AbortOrErrorInTheHandlerResetsTheGuard) {
    dialog->body = [](QObject*) { Abort(); };
    click(dialog->B_Visualiza);
    EXPECT_FALSE(dialog->BotaoClicado);
    EXPECT_TRUE(errors.empty());  // silent
    dialog->body = [](QObject*) { throw Exception("ORA-00942: table or view does not exist"); };
    click(dialog->B_Imprime);
    EXPECT_FALSE(dialog->BotaoClicado);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].contains("ORA-00942"));
    dialog->body = nullptr;
    click(dialog->B_Visualiza);
    // Two bodies threw, yet all three runs are recorded. A guard left set would have dropped the
    // later clicks and kept the count lower.
    EXPECT_EQ(dialog->senders.size(), 3u);
}

TEST_F(PrintFormTest, GuardFinishesThePendingEditFirst) {
    // The focused control loses the focus (its exit handling runs) before the handler.
    dialog->first->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(dialog->first->hasFocus());
    // Starts as true so that the test also fails if the handler never runs.
    bool focusedDuringRun = true;
    dialog->body = [&](QObject*) { focusedDuringRun = dialog->first->hasFocus(); };
    click(dialog->B_Visualiza);
    EXPECT_FALSE(focusedDuringRun);
}

TEST_F(PrintFormTest, EnterMovesToTheNextControlExceptInAMemo) {
    dialog->first->setFocus();
    QApplication::processEvents();
    QTest::keyClick(dialog->first, Qt::Key_Return);
    EXPECT_TRUE(dialog->second->hasFocus());
    EXPECT_TRUE(dialog->first->text().isEmpty());
    // In the memo, Enter belongs to the text: "a", Enter, "b" must give two lines and leave the
    // focus where it is.
    dialog->memo->setFocus();
    QApplication::processEvents();
    QTest::keyClicks(dialog->memo, "a");
    QTest::keyClick(dialog->memo, Qt::Key_Return);
    QTest::keyClicks(dialog->memo, "b");
    EXPECT_TRUE(dialog->memo->hasFocus());
    EXPECT_EQ(dialog->memo->toPlainText(), "a\nb");
}

TEST_F(PrintFormTest, SairClosesTheWindow) {
    click(dialog->B_Sair);
    EXPECT_FALSE(dialog->isVisible());
}

TEST(PrintFormLanguage, TextsFollowTheDispatcher) {
    TsiLangDispatcher dispatcher;
    // Language numbers start at 1 and follow this order: 1 Portuguese, 2 Spanish, 3 English.
    dispatcher.SetLangNames({"Portuguese", "Spanish", "English"});
    TF_Print_Form5::SetSharedDispatcher(&dispatcher);
    // Clears the static pointer on any way out of the test. Locals die in reverse order: the form
    // first, then this reset, then the dispatcher, so the pointer never refers to a dead
    // dispatcher.
    struct Restore {
        ~Restore() { TF_Print_Form5::SetSharedDispatcher(nullptr); }
    } restore;
    TF_Print_Form5 form;
    struct Case {
        int language;
        const char *caption, *view, *print, *send, *exit, *viewHint, *exitHint;
    };
    // Portuguese comes last, so the loop also checks the way back from a translation to the design
    // texts.
    const Case cases[] = {
        {2, "Reporte", "&Ver", "&Imprime", "&Envia", "&Salir", "Vea el informe en video",
         "Cierre la ventana"},
        {3, "Report", "&View", "&Print", "&Send", "E&xit", "View the report on video",
         "Close the window"},
        {1, "Relatorio", "&Visualiza", "&Imprime", "&Envia", "&Sair", "Exibir o relatório em vídeo",
         "Fechar a janela"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        dispatcher.SetActiveLanguage(c.language);
        EXPECT_EQ(form.Caption(), QString::fromUtf8(c.caption));
        EXPECT_EQ(form.B_Visualiza->Caption(), QString::fromUtf8(c.view));
        EXPECT_EQ(form.B_Imprime->Caption(), QString::fromUtf8(c.print));
        EXPECT_EQ(form.B_Envia->Caption(), QString::fromUtf8(c.send));
        EXPECT_EQ(form.B_Sair->Caption(), QString::fromUtf8(c.exit));
        EXPECT_EQ(form.B_Visualiza->Hint(), QString::fromUtf8(c.viewHint));
        EXPECT_EQ(form.B_Sair->Hint(), QString::fromUtf8(c.exitHint));
        // "Exportar" has no entry and keeps its texts in every language.
        EXPECT_EQ(form.B_Exportar->Caption(), "E&xportar");
        EXPECT_EQ(form.B_Exportar->Hint(), "Exportar");
    }
}

TEST_F(PrintFormTest, PreviewShowsTheReportAndReleasesTheWindow) {
    TppReport report;
    report.DetailBand()->Height = 10;
    auto* label = report.DetailBand()->Add<TppLabel>("Texto");
    label->Caption = "Olá";
    label->Width = 20;
    int generations = 0;
    report.BeforePrint = [&] { ++generations; };
    // A QPointer turns null when its object is destroyed, which lets the test see the release
    // after the click.
    QPointer<TF_Preview> seen;
    // Runs while the preview is modal, the only time F_Preview can be examined. Escape closes the
    // window and lets Preview() return; an ASSERT that fails in here leaves just this lambda, not
    // the test.
    DialogSeam::SetModalResponder([&](QWidget* window) {
        seen = F_Preview;
        EXPECT_EQ(window, F_Preview);
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        QApplication::processEvents();
        EXPECT_TRUE(F_Preview->Executed);
        EXPECT_EQ(F_Preview->ppViewer1->PageCount(), 1);
        QTest::keyClick(window, Qt::Key_Escape);
    });
    dialog->body = [&](QObject* sender) {
        report.SetDeviceScreen();
        dialog->Preview(sender, &report);
    };
    click(dialog->B_Visualiza);
    // Showing the page in the viewer must not generate the report a second time.
    EXPECT_EQ(generations, 1);
    EXPECT_TRUE(seen.isNull());  // released
    EXPECT_EQ(F_Preview, nullptr);
    EXPECT_FALSE(dialog->BotaoClicado);
    // The report outlives the window, so it must not keep a pointer to the viewer that went with
    // it. The second part below uses the same report again.
    EXPECT_EQ(report.Viewer(), nullptr);

    // An engine error while generating reaches the error window; the preview stays open
    // until it is closed, and is released all the same.
    report.BeforePrint = [] { throw Exception("falha ao gerar"); };
    // Starts as false, so the test fails if the preview never opens or has closed by itself after
    // the error.
    bool stayedOpen = false;
    DialogSeam::SetModalResponder([&](QWidget* window) {
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        QApplication::processEvents();
        stayedOpen = window->isVisible();
        QTest::keyClick(window, Qt::Key_Escape);
    });
    click(dialog->B_Visualiza);
    EXPECT_TRUE(stayedOpen);
    // The first, successful preview added nothing, so this single entry comes from the failed
    // generation.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "falha ao gerar");
    EXPECT_EQ(F_Preview, nullptr);
}

// Application object, exception routing and message dialogs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <stdexcept>

#include "platform/ui/Application.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Form.h"

namespace {

// Drives error handling and message dialogs through the shared Application object, mostly without
// opening a message box. Failures are raised inside Guard, Guarded or a button's click handler,
// pass to the handler set by SetOnException, and become an error message when there is none or it
// throws. DialogSeam records each message and lets a responder answer it. The handler, responders
// and forms are global state, so they are reset around each fixture test. The last two tests
// remove the responder and operate real boxes from a timer.
struct SeamFixture : ::testing::Test {
    void SetUp() override {
        DialogSeam::ClearMessages();
        // Answers OK to every message, so that no test blocks on a real modal box by accident.
        DialogSeam::SetMessageResponder([](const ShownMessage&) { return int(mrOk); });
        Application().SetOnException(nullptr);
    }
    void TearDown() override {
        DialogSeam::SetMessageResponder(nullptr);
        DialogSeam::SetModalResponder(nullptr);
        Application().SetOnException(nullptr);
        // Forms belong to the application, not to the test that created them, so leftovers would
        // otherwise be counted by the next test.
        Application().DestroyForms();
    }
};

using ApplicationTest = SeamFixture;

// A window with one button whose click throws what the test asks for.
struct ThrowingForm : TForm {
    TSpeedButton* button = new TSpeedButton(this, QStringLiteral("&Vai"));
    std::function<void()> action;
    ThrowingForm() {
        button->move(10, 10);
        // Reads action at the moment of the click, so a test can swap it between clicks. It must
        // be set before the first one, since calling an empty std::function throws.
        button->OnClick = [this](QObject*) { action(); };
        Created();
    }
};

TEST_F(ApplicationTest, ExceptionsFromClicksReachTheHandlerButSilentAbortNever) {
    std::vector<QString> seen;
    Application().SetOnException(
        [&](const std::exception& e) { seen.push_back(QString::fromUtf8(e.what())); });
    auto* form = Application().CreateForm<ThrowingForm>();
    form->show();
    // The simulated clicks need a window that is really on screen, so there is no point in going
    // on without it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));

    form->action = [] { throw Exception(QStringLiteral("ORA-00942: tabela não existe")); };
    QTest::mouseClick(form->button, Qt::LeftButton);
    // Abort raises an exception that is dropped silently, which is why four clicks leave only
    // three entries in seen.
    form->action = [] { Abort(); };
    QTest::mouseClick(form->button, Qt::LeftButton);
    form->action = [] { throw std::runtime_error("plain std"); };
    QTest::mouseClick(form->button, Qt::LeftButton);
    // An int is not a std::exception, so the handler is given a substitute with a fixed text.
    form->action = [] { throw 42; };
    QTest::mouseClick(form->button, Qt::LeftButton);

    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], QStringLiteral("ORA-00942: tabela não existe"));
    EXPECT_EQ(seen[1], QStringLiteral("plain std"));
    EXPECT_EQ(seen[2], QStringLiteral("Erro desconhecido"));
    EXPECT_TRUE(DialogSeam::Messages().empty());
}

TEST_F(ApplicationTest, WithoutHandlerTheMessageIsShownAsAnErrorBox) {
    Guard([] { throw Exception(QStringLiteral("Falhou a consulta")); });
    // An abort stays silent without a handler too: two guarded calls, one message.
    Guard([] { Abort(); });
    ASSERT_EQ(DialogSeam::Messages().size(), 1u);
    EXPECT_EQ(DialogSeam::Messages()[0].text, QStringLiteral("Falhou a consulta"));
    EXPECT_EQ(DialogSeam::Messages()[0].type, mtError);
    EXPECT_EQ(DialogSeam::Messages()[0].buttons, mbOK);
}

TEST_F(ApplicationTest, AHandlerThatThrowsFallsBackToTheMessageBox) {
    Application().SetOnException(
        [](const std::exception&) { throw Exception(QStringLiteral("janela de erro falhou")); });
    // The handler receives "original" and fails itself. The box then shows the text of the second
    // failure, and the first is not shown.
    Guard([] { throw Exception(QStringLiteral("original")); });
    ASSERT_EQ(DialogSeam::Messages().size(), 1u);
    EXPECT_EQ(DialogSeam::Messages()[0].text, QStringLiteral("janela de erro falhou"));
    // An abort raised by the handler stays silent.
    Application().SetOnException([](const std::exception&) { Abort(); });
    // The message list is not cleared in between, so a count still at 1 means this call added
    // nothing.
    Guard([] { throw Exception(QStringLiteral("outra")); });
    EXPECT_EQ(DialogSeam::Messages().size(), 1u);
}

TEST_F(ApplicationTest, GuardedSlotRunsThroughTheHandler) {
    int handled = 0;
    Application().SetOnException([&](const std::exception&) { ++handled; });
    QPushButton b;
    int calls = 0;
    // The exception must be caught inside the slot, because Qt does not support exceptions passing
    // through signal delivery. The wrapper also forwards the bool argument of clicked.
    QObject::connect(&b, &QPushButton::clicked, Guarded([&](bool) {
        ++calls;
        throw Exception(QStringLiteral("x"));
    }));
    b.click();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(handled, 1);
}

TEST_F(ApplicationTest, FormsAreOwnedByTheHiddenMainWindowAndFreedInReverseOrder) {
    std::vector<QString> destroyed;
    // Writes its name to the shared log from FormDestroy, so the log shows the order in which
    // forms are freed.
    struct Tracked : TForm {
        std::vector<QString>* log;
        QString name;
        Tracked(std::vector<QString>* l, QString n) : log(l), name(std::move(n)) { Created(); }
        void FormDestroy() override { log->push_back(name); }
    };
    auto* a = Application().CreateForm<Tracked>(&destroyed, QStringLiteral("a"));
    auto* b = Application().CreateForm<Tracked>(&destroyed, QStringLiteral("b"));
    // The form has a parent and yet remains a top-level window, so it can be shown while the main
    // window stays hidden.
    EXPECT_EQ(a->parentWidget(), Application().MainWindow());
    EXPECT_FALSE(Application().MainWindow()->isVisible());
    EXPECT_TRUE(a->isWindow());
    EXPECT_EQ(Application().FormCount(), 2);
    // Freeing b out of turn takes it off the list at once. With c created afterwards, the
    // remaining forms are a and c, and reverse order gives b, c, a in the log.
    Application().ReleaseForm(b);
    EXPECT_EQ(destroyed, (std::vector<QString>{"b"}));
    auto* c = Application().CreateForm<Tracked>(&destroyed, QStringLiteral("c"));
    Q_UNUSED(c);
    // Called here and not left to TearDown, because the log is a local vector that is gone by
    // then.
    Application().DestroyForms();
    EXPECT_EQ(destroyed, (std::vector<QString>{"b", "c", "a"}));
    EXPECT_EQ(Application().FormCount(), 0);
}

TEST_F(ApplicationTest, MessageDlgThroughTheSeamRecordsAndAnswers) {
    // Replaces the fixture's responder with one that answers No to confirmations, which shows that
    // the result of MessageDlg comes from the responder.
    DialogSeam::SetMessageResponder(
        [](const ShownMessage& m) { return m.type == mtConfirmation ? int(mrNo) : int(mrOk); });
    EXPECT_EQ(MessageDlg(QStringLiteral("Confirma a exclusão?"), mtConfirmation, mbYes | mbNo),
              mrNo);
    EXPECT_EQ(MessageDlg(QStringLiteral("É necessário informar a filial!"), mtError, mbOK), mrOk);
    // ShowMessage goes through the same seam and is recorded as the third message, with a single
    // OK button.
    ShowMessage(QStringLiteral("pronto"));
    ASSERT_EQ(DialogSeam::Messages().size(), 3u);
    const ShownMessage& first = DialogSeam::Messages()[0];
    EXPECT_EQ(first.text, QStringLiteral("Confirma a exclusão?"));
    EXPECT_EQ(first.type, mtConfirmation);
    EXPECT_EQ(first.buttons, mbYes | mbNo);
    EXPECT_EQ(DialogSeam::Messages()[1].type, mtError);
    EXPECT_EQ(DialogSeam::Messages()[2].buttons, mbOK);
    // No window was opened.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// Without a responder a real message box opens: caption by type, Portuguese buttons.
TEST(MessageBoxTest, RealBoxHasPortugueseCaptionAndButtons) {
    DialogSeam::SetMessageResponder(nullptr);
    struct Case {
        TMsgDlgType type;
        TMsgDlgButtons buttons;
        const char* caption;
        QStringList texts;
        const char* click;
        int expected;
    };
    const Case cases[] = {
        {mtWarning, mbOK, "Aviso", {"OK"}, "OK", mrOk},
        {mtError, mbOK, "Erro", {"OK"}, "OK", mrOk},
        {mtInformation, mbOK | mbCancel, "Informação", {"OK", "Cancelar"}, "Cancelar", mrCancel},
        {mtConfirmation,
         mbYes | mbNo | mbCancel,
         "Confirmação",
         {"Sim", "Não", "Cancelar"},
         "Não",
         mrNo},
    };
    for (const Case& c : cases) {
        QString caption;
        QStringList texts;
        QString body;
        // Queued before MessageDlg because that call blocks until the box closes. The timer fires
        // inside the box's own event loop, while the captured locals are still alive.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            caption = box->windowTitle();
            body = box->text();
            for (QAbstractButton* b : box->buttons()) texts << b->text();
            // A second pass, so that all the captions are collected before a click closes the box.
            for (QAbstractButton* b : box->buttons())
                if (b->text() == QString::fromUtf8(c.click)) b->click();
        });
        const int result = MessageDlg(QStringLiteral("Mensagem"), c.type, c.buttons);
        EXPECT_EQ(caption, QString::fromUtf8(c.caption));
        EXPECT_EQ(body, QStringLiteral("Mensagem"));
        // The order of buttons in a message box depends on the platform style, so both lists are
        // sorted before they are compared.
        texts.sort();
        QStringList want = c.texts;
        want.sort();
        EXPECT_EQ(texts, want) << c.caption;
        EXPECT_EQ(result, c.expected) << c.caption;
    }
}

TEST(MessageBoxTest, EscapeOnARealYesNoBoxAnswersNo) {
    DialogSeam::SetMessageResponder(nullptr);
    QTimer::singleShot(0, [] {
        // The box has no Cancel button, so Escape has to map to one of the two answers, and No is
        // the one that confirms nothing.
        if (QWidget* box = QApplication::activeModalWidget()) QTest::keyClick(box, Qt::Key_Escape);
    });
    EXPECT_EQ(MessageDlg(QStringLiteral("Continua?"), mtConfirmation, mbYes | mbNo), mrNo);
}

}  // namespace

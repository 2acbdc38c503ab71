// TForm events, key preview, modal show, focus, pop-up menu shortcuts and speed buttons.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "platform/ui/Application.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Form.h"

namespace {

// Exercises a form's life cycle, key preview, modal run and focus, then pop-up menu shortcuts and
// speed buttons. The test forms record what happens to them in counters, a string of seen
// characters or a log, and the tests compare those records after sending real key and mouse
// events. Forms are made through Application() and destroyed through it, so a test holds a plain
// pointer it does not own. Typing tests first make the window active, because keyboard focus
// depends on it.
struct PreviewForm : TForm {
    QLineEdit* first = new QLineEdit(this);
    QLineEdit* second = new QLineEdit(this);
    QLineEdit* third = new QLineEdit(this);
    QString seen;  // every character FormKeyPress saw
    std::function<void(QChar&)> onKey;
    int creates = 0, shows = 0, destroys = 0;
    // Points to a counter outside the form, which can still be read after the form and its own
    // counters are gone.
    int* destroyCounter = nullptr;
    PreviewForm() {
        KeyPreview = true;
        first->setGeometry(10, 10, 100, 20);
        second->setGeometry(10, 40, 100, 20);
        third->setGeometry(10, 70, 100, 20);
        // Tab order is not creation order: first, third, second.
        setTabOrder(first, third);
        // setTabOrder links just two widgets per call, so the chain has to be built in sequence:
        // first to third, then third to second.
        setTabOrder(third, second);
        SetClientSize(300, 200);
        // Comes last, when the controls exist. A call made from the TForm constructor could not
        // reach the overrides of this class, since the derived part would not exist yet.
        Created();
    }
    void FormCreate() override { ++creates; }
    void FormShow() override { ++shows; }
    void FormDestroy() override {
        ++destroys;
        if (destroyCounter) ++*destroyCounter;
    }
    // The character is passed by reference: whatever onKey leaves in it is what the control
    // receives. It is logged first, so seen keeps the typed character even when it is replaced.
    void FormKeyPress(QChar& key) override {
        seen += key;
        if (onKey) onKey(key);
    }
};

struct FormTest : ::testing::Test {
    PreviewForm* form = nullptr;
    void SetUp() override {
        DialogSeam::ClearMessages();
        DialogSeam::SetMessageResponder([](const ShownMessage&) { return int(mrOk); });
        form = Application().CreateForm<PreviewForm>();
    }
    // Forms go first, while the responders are still installed, so a message raised during their
    // destruction is still answered. The modal responder and exception handler are cleared here
    // for the tests that set them; their lambdas capture locals that have died by now.
    void TearDown() override {
        Application().DestroyForms();
        DialogSeam::SetMessageResponder(nullptr);
        DialogSeam::SetModalResponder(nullptr);
        Application().SetOnException(nullptr);
    }
    // Must return void, because ASSERT_TRUE leaves the function with a plain return.
    void showActive() {
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    }
};

TEST_F(FormTest, CreateShowAndDestroyEvents) {
    EXPECT_EQ(form->creates, 1);
    form->show();
    form->hide();
    form->show();
    // FormShow runs at each change from hidden to visible, not once per form: show, hide, show
    // gives 2.
    EXPECT_EQ(form->shows, 2);
    int destroyed = 0;
    form->destroyCounter = &destroyed;
    Application().ReleaseForm(form);
    // The counter is already 1 on return from ReleaseForm, with no event loop run in between.
    EXPECT_EQ(destroyed, 1);
    form = nullptr;
}

TEST_F(FormTest, KeyPreviewSeesCharactersBeforeTheControlAndCanSwallowOrReplace) {
    showActive();
    form->first->setFocus();
    // A null character swallows the key and another character replaces it.
    form->onKey = [](QChar& k) {
        if (k == QLatin1Char('x'))
            k = QChar();
        else if (k == QLatin1Char('a'))
            k = QLatin1Char('b');
    };
    // Traced: 1 passes, x is dropped, 2 passes and a turns into b, which leaves 12b in the edit.
    QTest::keyClicks(form->first, QStringLiteral("1x2a"));
    EXPECT_EQ(form->first->text(), QStringLiteral("12b"));
    EXPECT_EQ(form->seen, QStringLiteral("1x2a"));
    // Keys without a character (arrows) never reach FormKeyPress.
    QTest::keyClick(form->first, Qt::Key_Left);
    EXPECT_EQ(form->seen, QStringLiteral("1x2a"));
}

TEST_F(FormTest, KeyPreviewOffLeavesKeysAlone) {
    form->KeyPreview = false;
    showActive();
    form->first->setFocus();
    QTest::keyClicks(form->first, QStringLiteral("ab"));
    EXPECT_TRUE(form->seen.isEmpty());
    EXPECT_EQ(form->first->text(), QStringLiteral("ab"));
}

TEST_F(FormTest, ControlsAddedLaterArePreviewedAndAKeyIsSeenOnce) {
    // Made after the form's constructor has finished, so preview cannot depend on a list of
    // children taken at creation.
    auto* late = new QPlainTextEdit(form);
    late->setGeometry(10, 100, 100, 50);
    late->show();
    showActive();
    late->setFocus();
    // Enter in a line edit is ignored by it and travels up to the form: still one call.
    QTest::keyClick(late, Qt::Key_A);
    form->first->setFocus();
    QTest::keyClick(form->first, Qt::Key_Return);
    // Enter arrives as a carriage return; a second call on its way up to the form would show as a
    // second \r.
    EXPECT_EQ(form->seen, QStringLiteral("a\r"));
    EXPECT_EQ(late->toPlainText(), QStringLiteral("a"));
}

TEST_F(FormTest, AnExceptionInFormKeyPressGoesToTheHandlerAndDropsTheKey) {
    int handled = 0;
    Application().SetOnException([&](const std::exception&) { ++handled; });
    showActive();
    form->first->setFocus();
    form->onKey = [](QChar& k) {
        // Two ways to break off: an ordinary exception is reported to the handler, while Abort
        // ends the action silently. Both drop the key.
        if (k == QLatin1Char('9')) throw Exception(QStringLiteral("falha"));
        if (k == QLatin1Char('8')) Abort();
    };
    // Of 19283, the 9 throws and the 8 aborts, so 123 remains and the handler has counted one.
    QTest::keyClicks(form->first, QStringLiteral("19283"));
    EXPECT_EQ(form->first->text(), QStringLiteral("123"));
    EXPECT_EQ(handled, 1);
}

TEST_F(FormTest, SelectNextFollowsTabOrderAndActiveControlIsTheFocusedChild) {
    showActive();
    form->first->setFocus();
    // Walks the order set in the constructor, first, third, second; passing false steps back.
    form->SelectNext();
    EXPECT_EQ(form->ActiveControl(), form->third);
    form->SelectNext();
    EXPECT_EQ(form->ActiveControl(), form->second);
    form->SelectNext(false);
    EXPECT_EQ(form->ActiveControl(), form->third);
}

TEST_F(FormTest, ClearingTheActiveControlRunsTheExitOfTheFocusedControl) {
    showActive();
    form->second->setFocus();
    // QLineEdit emits editingFinished when it loses focus, so the spy shows that clearing the
    // active control really took the focus away.
    QSignalSpy finished(form->second, &QLineEdit::editingFinished);
    QTest::keyClicks(form->second, QStringLiteral("7"));
    form->SetActiveControl(nullptr);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_FALSE(form->second->hasFocus());
    form->SetActiveControl(form->first);
    EXPECT_TRUE(form->first->hasFocus());
}

TEST_F(FormTest, ShowModalThroughTheResponderReturnsTheModalResult) {
    QWidget* shown = nullptr;
    // The responder takes the place of the nested event loop: it gets the form already visible and
    // in its modal state, plays the user, and ShowModal returns once it is done.
    DialogSeam::SetModalResponder([&](QWidget* w) {
        shown = w;
        EXPECT_TRUE(w->isVisible());
        EXPECT_TRUE(form->InModal());
        QTest::keyClicks(form->first, QStringLiteral("ok"));
        form->SetModalResult(mrOk);
    });
    // The result set inside the responder becomes the return value, and by then the form is hidden
    // and no longer modal.
    EXPECT_EQ(form->ShowModal(), mrOk);
    EXPECT_EQ(shown, form);
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(form->InModal());
    EXPECT_EQ(form->first->text(), QStringLiteral("ok"));
    // Close while modal is a cancel.
    DialogSeam::SetModalResponder([&](QWidget*) { form->Close(); });
    EXPECT_EQ(form->ShowModal(), mrCancel);
}

TEST_F(FormTest, ShowModalForRealRunsANestedLoop) {
    // Queued before ShowModal, which blocks; the timer can fire just inside the nested loop. With
    // no modal responder installed, that loop is a real one.
    QTimer::singleShot(0, [&] {
        EXPECT_EQ(QApplication::activeModalWidget(), form);
        form->SetModalResult(mrYes);
    });
    EXPECT_EQ(form->ShowModal(), mrYes);
    EXPECT_EQ(form->shows, 1);
}

TEST_F(FormTest, EnterAndEscapeNeitherCloseTheWindowByThemselves) {
    // Preview is off so that no key handler of the form has a part in the outcome.
    form->KeyPreview = false;
    showActive();
    form->first->setFocus();
    QTest::keyClick(form->first, Qt::Key_Return);
    QTest::keyClick(form->first, Qt::Key_Escape);
    EXPECT_TRUE(form->isVisible());
}

// Tool bar controls: Esc through a closed pop-up menu, Alt accelerators of speed buttons.
struct MenuForm : TForm {
    QLineEdit* edit = new QLineEdit(this);
    TSpeedButton* button = new TSpeedButton(this, QStringLiteral("&Sair"));
    TPopupMenu* menu = new TPopupMenu(this);
    // Uses menu, so it has to stay declared below it: members are initialised in order of
    // declaration.
    TMenuItem* item = menu->Add(QStringLiteral("&Sair"), QKeySequence(Qt::Key_Escape));
    QStringList log;
    MenuForm() {
        button->move(0, 0);
        edit->setGeometry(10, 40, 100, 20);
        // Logs the class of the sender, which reveals whether the handler was given the button or
        // the menu item.
        button->OnClick = [this](QObject* s) {
            log << QStringLiteral("button:") + s->metaObject()->className();
        };
        // Goes through the button and does not copy its handler, so a handler assigned later is
        // picked up as well.
        item->OnClick = [this](QObject*) { button->Click(); };
        Created();
    }
};

TEST(ControlsTest, EscapeRunsTheMenuItemAndAltLetterClicksTheButtonWithoutStealingFocus) {
    auto* form = Application().CreateForm<MenuForm>();
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    form->edit->setFocus();
    QTest::keyClick(form->edit, Qt::Key_Escape);
    // The entry names TSpeedButton although Esc belongs to the menu item: Click hands over the
    // button as sender.
    EXPECT_EQ(form->log, QStringList{QStringLiteral("button:TSpeedButton")});
    QTest::keyClick(form->edit, Qt::Key_S, Qt::AltModifier);
    EXPECT_EQ(form->log.size(), 2);
    // The accelerator must not pull focus out of the edit, or a user would lose their place while
    // typing.
    EXPECT_TRUE(form->edit->hasFocus());
    // Rebinding the button at run time changes what Esc does.
    form->button->OnClick = [form](QObject*) { form->log << QStringLiteral("rebound"); };
    QTest::keyClick(form->edit, Qt::Key_Escape);
    EXPECT_EQ(form->log.last(), QStringLiteral("rebound"));
    // A mouse click runs it too; a hidden button's accelerator does nothing.
    QTest::mouseClick(form->button, Qt::LeftButton);
    // Four entries so far: Esc, Alt+S, Esc after rebinding, and the mouse click.
    EXPECT_EQ(form->log.size(), 4);
    form->button->hide();
    QTest::keyClick(form->edit, Qt::Key_S, Qt::AltModifier);
    EXPECT_EQ(form->log.size(), 4);
    // This test has no fixture to clean up after it, so it destroys its form itself.
    Application().DestroyForms();
}

TEST(ControlsTest, SpeedButtonLook) {
    TSpeedButton b(nullptr, QStringLiteral("&Localizar"));
    EXPECT_EQ(b.size(), QSize(65, 26));
    EXPECT_TRUE(b.autoRaise());
    EXPECT_EQ(b.focusPolicy(), Qt::NoFocus);
    EXPECT_TRUE(b.font().bold());
    EXPECT_EQ(b.font().family(), QStringLiteral("MS Sans Serif"));
    EXPECT_EQ(b.palette().color(QPalette::ButtonText), QColor(0, 0, 128));
    EXPECT_EQ(b.toolButtonStyle(), Qt::ToolButtonTextOnly);
    QPixmap glyph(16, 16);
    glyph.fill(Qt::red);
    b.SetGlyph(QIcon(glyph));
    // Giving the button a picture switches it from text alone to text under the icon.
    EXPECT_EQ(b.toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
}

}  // namespace

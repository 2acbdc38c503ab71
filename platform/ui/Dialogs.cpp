// Message dialogs and modal show, with the seam tests answer through.
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QEventLoop>
#include <QGridLayout>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include "platform/ui/Application.h"
#include "platform/ui/Form.h"

namespace {

// Shows message boxes and modal windows, or hands both to installed responders that answer in
// place of a user. A message goes from ShowMessage or MessageDlg, which picks the caption, to
// MessageDlgCaption, which records it and then either asks the responder or builds a QMessageBox
// from the button table. ShowModal marks a TForm as modal and then takes one of four paths:
// responder, form, plain QDialog or nested event loop. The recorded list, the language and the two
// responders are single objects shared by the whole process, so a responder stays in force until
// another replaces it.
std::vector<ShownMessage>& messages() {
    static std::vector<ShownMessage> list;
    return list;
}

// Read while a box is being built, so a change reaches the next box and not one already open.
int g_language = 1;

// Width a title bar takes besides its caption: the window icon, three buttons and margins.
constexpr int kTitleBarRoom = 120;

// Captions and buttons by their English names: Portuguese, Spanish.
struct DialogText {
    // The lookup key, compared exactly, ampersand included: "&Abort" is found, "Abort" is not.
    const char* english;
    const char* portuguese;
    const char* spanish;
};

// UTF-8 text, which is why MessageDialogText decodes it with fromUtf8. A button whose English name
// has no row here shows that name as it is.
const DialogText kDialogTexts[] = {
    {"Warning", "Aviso", "Advertencia"},
    {"Error", "Erro", "Error"},
    {"Information", "Informação", "Información"},
    {"Confirm", "Confirmação", "Confirmar"},
    {"Yes", "Sim", "&Sí"},
    {"No", "Não", "&No"},
    {"OK", "OK", "OK"},
    {"Cancel", "Cancelar", "Cancelar"},
    {"&Abort", "Abortar", "&Abortar"},
    {"&Retry", "Repetir", "&Reintentar"},
    {"&Ignore", "Ignorar", "&Ignorar"},
    {"&All", "Todos", "&Todos"},
    {"N&o to All", "Não para todos", "N&o a todos"},
    {"Yes to &All", "Sim para todos", "Sí a &todos"},
    {"&Help", "Ajuda", "A&yuda"},
};

// An empty result means the type has no caption of its own; captionOf tests for that and uses the
// application's name.
QString englishOf(TMsgDlgType type) {
    switch (type) {
        case mtWarning:
            return QStringLiteral("Warning");
        case mtError:
            return QStringLiteral("Error");
        case mtInformation:
            return QStringLiteral("Information");
        case mtConfirmation:
            return QStringLiteral("Confirm");
        case mtCustom:
            break;
    }
    return {};
}

QString captionOf(TMsgDlgType type) {
    const QString english = englishOf(type);
    return english.isEmpty() ? QCoreApplication::applicationName()
                             : MessageDialogText(english, g_language);
}

QMessageBox::Icon iconOf(TMsgDlgType type) {
    switch (type) {
        case mtWarning:
            return QMessageBox::Warning;
        case mtError:
            return QMessageBox::Critical;
        case mtInformation:
            return QMessageBox::Information;
        case mtConfirmation:
            return QMessageBox::Question;
        case mtCustom:
            break;
    }
    return QMessageBox::NoIcon;
}

// Ties a bit of the button mask to its role, its key in the text table and the modal result its
// click returns.
struct ButtonSpec {
    TMsgDlgBtn bit;
    QMessageBox::ButtonRole role;
    const char* english;
    int result;
};

// In the order the buttons stand in the box.
const ButtonSpec kButtons[] = {
    {mbYes, QMessageBox::YesRole, "Yes", mrYes},
    {mbNo, QMessageBox::NoRole, "No", mrNo},
    {mbOK, QMessageBox::AcceptRole, "OK", mrOk},
    {mbCancel, QMessageBox::RejectRole, "Cancel", mrCancel},
    {mbAbort, QMessageBox::RejectRole, "&Abort", mrAbort},
    {mbRetry, QMessageBox::AcceptRole, "&Retry", mrRetry},
    {mbIgnore, QMessageBox::AcceptRole, "&Ignore", mrIgnore},
};

// The active modal window comes first, so that a box raised from a modal dialog belongs to that
// dialog and not to a window it blocks. The main window serves when no window of the application
// is active.
QWidget* dialogParent() {
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    if (QWidget* active = QApplication::activeWindow()) return active;
    return Application().MainWindow();
}

// Runs a nested loop until a non-dialog window is hidden or destroyed.
int execWidget(QWidget* window) {
    // The window may be deleted while the loop runs; the guard then reads null and the clean-up
    // after the loop is skipped.
    QPointer<QWidget> guard(window);
    window->setWindowModality(Qt::ApplicationModal);
    window->show();
    QEventLoop loop;
    class HideWatcher : public QObject {
      public:
        explicit HideWatcher(QEventLoop* l) : m_loop(l) {}
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Hide || e->type() == QEvent::Close) m_loop->quit();
            // False lets the event go on to the window, so watching does not change how it hides
            // or closes.
            return false;
        }
        QEventLoop* m_loop;
    } watcher(&loop);
    window->installEventFilter(&watcher);
    // A window that is destroyed must also end the loop, or the caller would never get control
    // back.
    QObject::connect(window, &QObject::destroyed, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::DialogExec);
    if (guard) {
        guard->removeEventFilter(&watcher);
        guard->setWindowModality(Qt::NonModal);
    }
    return 0;
}

}  // namespace

void DialogSeam::SetMessageResponder(MessageResponder responder) {
    messageResponder() = std::move(responder);
}
void DialogSeam::SetModalResponder(ModalResponder responder) {
    modalResponder() = std::move(responder);
}
// A reference to the live list, not a copy: ClearMessages empties it under the holder, and a later
// Record may move its elements.
const std::vector<ShownMessage>& DialogSeam::Messages() { return messages(); }
void DialogSeam::ClearMessages() { messages().clear(); }
void DialogSeam::Record(const ShownMessage& message) { messages().push_back(message); }

// Returned by reference, so the setter and MessageDlgCaption work on the same object. An empty
// function tests false, which selects the real box.
DialogSeam::MessageResponder& DialogSeam::messageResponder() {
    static MessageResponder r;
    return r;
}

DialogSeam::ModalResponder& DialogSeam::modalResponder() {
    static ModalResponder r;
    return r;
}

// Only 2 and 3 are told apart and the rest reads the Portuguese column: "Yes" gives "&Sí" for 2,
// "Yes" for 3 and "Sim" for 1.
QString MessageDialogText(const QString& english, int language) {
    if (language == 3) return english;
    for (const DialogText& t : kDialogTexts)
        if (english == QLatin1String(t.english))
            return QString::fromUtf8(language == 2 ? t.spanish : t.portuguese);
    return english;
}

void SetMessageDialogLanguage(int language) { g_language = language; }
int MessageDialogLanguage() { return g_language; }

int MessageDlgCaption(const QString& message, const QString& caption, TMsgDlgType type,
                      TMsgDlgButtons buttons) {
    const ShownMessage shown{message, type, buttons};
    // Recorded before the responder is asked, so the message is already in the list while the
    // responder runs; boxes shown for real are recorded too.
    DialogSeam::Record(shown);
    if (DialogSeam::messageResponder()) return DialogSeam::messageResponder()(shown);

    QMessageBox box(iconOf(type), caption, message, QMessageBox::NoButton, dialogParent());
    QAbstractButton* escape = nullptr;
    QAbstractButton* fallbackEscape = nullptr;
    // Pairs each button with its result, because custom buttons are recognised after exec by their
    // pointer.
    std::vector<std::pair<QAbstractButton*, int>> results;
    for (const ButtonSpec& spec : kButtons) {
        // The mask picks the rows: mbYes | mbCancel is 1 + 8 = 9, so only the rows for bits 1 and
        // 8 add a button.
        if (!(buttons & spec.bit)) continue;
        QPushButton* b = box.addButton(
            MessageDialogText(QString::fromLatin1(spec.english), g_language), spec.role);
        results.emplace_back(b, spec.result);
        if (spec.bit == mbCancel) escape = b;
        // Without Cancel, Esc acts as the first No or OK in table order. For Yes and No, Esc
        // clicks No and the call returns mrNo.
        if ((spec.bit == mbNo || spec.bit == mbOK) && !fallbackEscape) fallbackEscape = b;
        // The first button added becomes the default, so Enter on a Yes/No box means Yes.
        if (results.size() == 1) box.setDefaultButton(b);
    }
    // A mask with no known bit still gets an OK button, so that the user has a way to close the
    // box.
    if (results.empty()) {
        QPushButton* b = box.addButton(MessageDialogText(QStringLiteral("OK"), g_language),
                                       QMessageBox::AcceptRole);
        results.emplace_back(b, mrOk);
        box.setDefaultButton(b);
    }
    box.setEscapeButton(escape ? escape : fallbackEscape);
    // The title bar holds the caption, its icon and three buttons: the box is made at least
    // that wide, so that the window manager never cuts the caption.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        QFont titleFont = box.font();
        titleFont.setBold(true);
        const int needed = QFontMetrics(titleFont).horizontalAdvance(caption) + kTitleBarRoom;
        // The width goes in as an empty spacer in a new last row across all columns, since
        // QMessageBox sizes itself from its layout. A caption of 200 pixels asks for 200 + 120 =
        // 320.
        grid->addItem(new QSpacerItem(needed, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    for (const auto& [b, result] : results)
        if (b == clicked) return result;
    // Reached when the clicked button is not among those added here, for instance when none was
    // clicked.
    return escape ? mrCancel : mrNone;
}

int MessageDlg(const QString& message, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext) {
    Q_UNUSED(helpContext);
    return MessageDlgCaption(message, captionOf(type), type, buttons);
}

void ShowMessage(const QString& message) { MessageDlg(message, mtCustom, mbOK); }

int ShowModal(QWidget* window) {
    if (!window) return mrNone;
    auto* form = qobject_cast<TForm*>(window);
    auto* dialog = qobject_cast<QDialog*>(window);
    if (form) {
        // Clears the result of an earlier showing, which would otherwise be returned again. The
        // modal flag lets TForm::Close turn a result still at 0 into mrCancel.
        form->m_modalResult = mrNone;
        form->m_inModal = true;
    }
    // Clears the flag on every return path below; the QPointer covers a form deleted while it was
    // shown.
    struct ModalFlag {
        QPointer<TForm> form;
        ~ModalFlag() {
            if (form) form->m_inModal = false;
        }
    } flag{form};
    if (DialogSeam::modalResponder()) {
        QPointer<QWidget> guard(window);
        window->setWindowModality(Qt::ApplicationModal);
        window->show();
        DialogSeam::modalResponder()(window);
        // The responder may have deleted the window; nothing of it, the form's result included,
        // may be read after that.
        if (!guard) return mrNone;
        if (guard->isVisible()) guard->hide();
        guard->setWindowModality(Qt::NonModal);
        if (form) return form->ModalResult();
        return dialog ? dialog->result() : mrNone;
    }
    if (form) {
        form->exec();
        return form->ModalResult();
    }
    if (dialog) return dialog->exec();
    return execWidget(window);
}

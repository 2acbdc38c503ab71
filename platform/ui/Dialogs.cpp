// Message dialogs and modal show, with the seam tests answer through.
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include "platform/ui/Application.h"
#include "platform/ui/Form.h"

namespace {

std::vector<ShownMessage>& messages() {
    static std::vector<ShownMessage> list;
    return list;
}

QString captionOf(TMsgDlgType type) {
    switch (type) {
        case mtWarning:
            return QStringLiteral("Aviso");
        case mtError:
            return QStringLiteral("Erro");
        case mtInformation:
            return QStringLiteral("Informação");
        case mtConfirmation:
            return QStringLiteral("Confirmação");
        case mtCustom:
            break;
    }
    return QCoreApplication::applicationName();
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

struct ButtonSpec {
    TMsgDlgBtn bit;
    QMessageBox::ButtonRole role;
    const char* text;
    int result;
};

// In the order the buttons stand in the box.
const ButtonSpec kButtons[] = {
    {mbYes, QMessageBox::YesRole, "Sim", mrYes},
    {mbNo, QMessageBox::NoRole, "Não", mrNo},
    {mbOK, QMessageBox::AcceptRole, "OK", mrOk},
    {mbCancel, QMessageBox::RejectRole, "Cancelar", mrCancel},
    {mbAbort, QMessageBox::RejectRole, "Abortar", mrAbort},
    {mbRetry, QMessageBox::AcceptRole, "Repetir", mrRetry},
    {mbIgnore, QMessageBox::AcceptRole, "Ignorar", mrIgnore},
};

QWidget* dialogParent() {
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    if (QWidget* active = QApplication::activeWindow()) return active;
    return Application().MainWindow();
}

// Runs a nested loop until a non-dialog window is hidden or destroyed.
int execWidget(QWidget* window) {
    QPointer<QWidget> guard(window);
    window->setWindowModality(Qt::ApplicationModal);
    window->show();
    QEventLoop loop;
    class HideWatcher : public QObject {
      public:
        explicit HideWatcher(QEventLoop* l) : m_loop(l) {}
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Hide || e->type() == QEvent::Close) m_loop->quit();
            return false;
        }
        QEventLoop* m_loop;
    } watcher(&loop);
    window->installEventFilter(&watcher);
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
const std::vector<ShownMessage>& DialogSeam::Messages() { return messages(); }
void DialogSeam::ClearMessages() { messages().clear(); }
void DialogSeam::Record(const ShownMessage& message) { messages().push_back(message); }

DialogSeam::MessageResponder& DialogSeam::messageResponder() {
    static MessageResponder r;
    return r;
}

DialogSeam::ModalResponder& DialogSeam::modalResponder() {
    static ModalResponder r;
    return r;
}

int MessageDlg(const QString& message, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext) {
    Q_UNUSED(helpContext);
    const ShownMessage shown{message, type, buttons};
    DialogSeam::Record(shown);
    if (DialogSeam::messageResponder()) return DialogSeam::messageResponder()(shown);

    QMessageBox box(iconOf(type), captionOf(type), message, QMessageBox::NoButton, dialogParent());
    QAbstractButton* escape = nullptr;
    QAbstractButton* fallbackEscape = nullptr;
    std::vector<std::pair<QAbstractButton*, int>> results;
    for (const ButtonSpec& spec : kButtons) {
        if (!(buttons & spec.bit)) continue;
        QPushButton* b = box.addButton(QString::fromUtf8(spec.text), spec.role);
        results.emplace_back(b, spec.result);
        if (spec.bit == mbCancel) escape = b;
        if ((spec.bit == mbNo || spec.bit == mbOK) && !fallbackEscape) fallbackEscape = b;
        if (results.size() == 1) box.setDefaultButton(b);
    }
    if (results.empty()) {
        QPushButton* b = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
        results.emplace_back(b, mrOk);
        box.setDefaultButton(b);
    }
    box.setEscapeButton(escape ? escape : fallbackEscape);
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    for (const auto& [b, result] : results)
        if (b == clicked) return result;
    return escape ? mrCancel : mrNone;
}

void ShowMessage(const QString& message) { MessageDlg(message, mtCustom, mbOK); }

int ShowModal(QWidget* window) {
    if (!window) return mrNone;
    auto* form = qobject_cast<TForm*>(window);
    auto* dialog = qobject_cast<QDialog*>(window);
    if (form) {
        form->m_modalResult = mrNone;
        form->m_inModal = true;
    }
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

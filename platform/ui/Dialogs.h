// Message dialogs and modal show, through one seam that tests answer and read.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn {
    mbYes = 1,
    mbNo = 2,
    mbOK = 4,
    mbCancel = 8,
    mbAbort = 16,
    mbRetry = 32,
    mbIgnore = 64
};
using TMsgDlgButtons = int;  // bits of TMsgDlgBtn

enum TModalResult {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7
};

// Shows a message box with the type's icon and caption ("Aviso", "Erro", "Informação",
// "Confirmação") and the buttons; returns the modal result of the button clicked.
int MessageDlg(const QString& message, TMsgDlgType type, TMsgDlgButtons buttons,
               int helpContext = 0);
void ShowMessage(const QString& message);

// Shows a window modally and returns its modal result (QDialog::exec result, or the
// value a form sets with SetModalResult).
int ShowModal(QWidget* window);

// The seam. With a responder installed, MessageDlg records the message and returns the
// responder's answer without showing anything; ShowModal hands the window to the modal
// responder (which may drive it with key events and must close it) instead of a nested loop
// when one is installed. Without responders everything is shown for real.
struct ShownMessage {
    QString text;
    TMsgDlgType type;
    TMsgDlgButtons buttons;
};

class DialogSeam {
  public:
    using MessageResponder = std::function<int(const ShownMessage&)>;
    using ModalResponder = std::function<void(QWidget* window)>;
    static void SetMessageResponder(MessageResponder responder);  // nullptr: show for real
    static void SetModalResponder(ModalResponder responder);      // nullptr: nested loop
    static const std::vector<ShownMessage>& Messages();           // every message shown
    static void ClearMessages();
    static void Record(const ShownMessage& message);
    static MessageResponder& messageResponder();
    static ModalResponder& modalResponder();
};

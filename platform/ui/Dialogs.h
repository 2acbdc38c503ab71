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
// "Confirmação") and the buttons; returns the modal result of the button clicked. The
// caption and the buttons are in the module's language (MessageDialogLanguage).
int MessageDlg(const QString& message, TMsgDlgType type, TMsgDlgButtons buttons,
               int helpContext = 0);
// The same with a caption of its own; the box is wide enough to show the caption whole.
int MessageDlgCaption(const QString& message, const QString& caption, TMsgDlgType type,
                      TMsgDlgButtons buttons);
void ShowMessage(const QString& message);

// The language of the message boxes' captions and buttons: 1 Portuguese, 2 Spanish,
// 3 English; by default (and for any other number) Portuguese.
void SetMessageDialogLanguage(int language);
int MessageDialogLanguage();
// A caption or button of the message boxes, named by its English text ("Warning",
// "Confirm", "Yes", "Cancel", ...), in a language; a name not in the tables comes back
// unchanged.
QString MessageDialogText(const QString& english, int language);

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

// The module's error window F_Erro and Translate, the exception handler DBSync installs.
// Translate shows the user-facing text the database gives for an error's raw message (the
// raw message stays available as technical information for the clipboard), or, for an
// error of the server's on-line posting routines ("CTB_ONLINE" in the message), has the
// server record the posting inconsistencies, lists them and has the server clear them
// (with nothing recorded, the error is shown as any other: every error shows words).
// Errors that arrive while one of these windows is showing wait and are shown after it.
// Exported: TF_Erro, F_Erro.
#pragma once

#include <QString>
#include <deque>
#include <exception>
#include <utility>

#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"

class QLabel;
class QPlainTextEdit;

class TF_Erro : public TForm {
    Q_OBJECT
  public:
    explicit TF_Erro(QWidget* owner = nullptr);
    ~TF_Erro() override;

    QLabel* Image1;                      // background picture over the whole window
    TSpeedButton* SpeedButton1;          // "&OK"
    QLabel* Image2;                      // the icon above the text
    QPlainTextEdit* Memo1;               // the user-facing text, read-only
    TPopupMenu* PopupMenu1;              // pop-up menu of Memo1
    TMenuItem* Copiarinformaestcnicas1;  // "Copiar informações técnicas"
    TMenuItem* Fechar1;                  // "Fechar", shortcut Enter

    // The application's exception handler (Sender may be null). Never called for a silent
    // abort. Errors of the recording and clearing blocks and of the inconsistency window
    // leave it, after the clearing block has run when the window was reached.
    void Translate(QObject* Sender, const std::exception& E);
    // Closes the window with the modal result OK.
    void SpeedButton1Click(QObject* Sender);
    // Puts the shown text and the technical message on the system clipboard.
    void Copiarinformaestcnicas1Click(QObject* Sender);

    // The clipboard text: the shown text and the raw message under their headings, every
    // line ended by CR LF.
    QString TechnicalInformation() const;
    // The raw message of the last error shown on the message path.
    const QString& MensagemTecnica() const { return sMensagemTecnica; }

  private:
    // Shows the user-facing text of MESSAGE, after FIELD (the field it concerns) when given.
    void mensagemPath(const QString& message, const QString& field = QString());
    // Lists the recorded inconsistencies; returns false when there were none to list.
    bool inconsistenciaPath();
    int showModalCounted(TForm* window);
    void showPending();

    QString sMensagemTecnica;
    int m_showing = 0;  // windows of Translate showing modally now
    // Messages (with the field they concern) that arrived while one was showing.
    std::deque<std::pair<QString, QString>> m_pending;
};

// The shared error window, created when the library loads and freed by LibExit.
extern TF_Erro* F_Erro;

// The text an exception carries (Exception::Message, or what() read as UTF-8).
QString ExceptionMessage(const std::exception& E);

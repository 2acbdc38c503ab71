// TF_Preview: the modal, maximised window that shows a report on screen before it is
// printed: the page viewer with a tool bar (close, print), paging buttons, a page box, a
// zoom list, a status line, keyboard paging in the page box and a pop-up menu whose
// shortcuts work anywhere in the window. The report is generated once per showing, when
// the page box first takes the focus.
#pragma once

#include <QComboBox>
#include <QLabel>

#include "platform/report/Viewer.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"

class TNumEdit;
class TppReport;
class QKeyEvent;

class TF_Preview : public TForm {
    Q_OBJECT
  public:
    explicit TF_Preview(QWidget* owner = nullptr);
    ~TF_Preview() override;

    // Binds the viewer to the report, then shows the window modally; returns when the
    // window closes. The caller has set the report's "Screen" device.
    void Execute(TppReport* Report);

    TToolBar* ToolBar1;
    TSpeedButton* B_Sair;
    TSpeedButton* B_Imprime;
    QWidget* ToolButton7;
    TPanel* Panel4;
    TPanel* Panel2;
    QLabel* Label2;
    TSpeedButton* SpeedButton3;  // first page
    TSpeedButton* SpeedButton4;  // prior page
    TNumEdit* NumEdit1;          // the page box
    TSpeedButton* SpeedButton5;  // next page
    TSpeedButton* SpeedButton6;  // last page
    TPanel* Panel3;
    QLabel* Label3;
    QComboBox* AdrockComboBox1;  // zoom list
    TppViewer* ppViewer1;
    TPanel* Panel1;
    QLabel* L_Status;
    TPopupMenu* PopupMenu1;
    TMenuItem* Imprime1;
    TMenuItem* Irparapgina1;
    TMenuItem* Zoom1;
    TMenuItem* Sair1;

    // The report has been generated into the viewer during the current showing.
    bool Executed = false;

    void FormShow() override;
    void NumEdit1Enter(QObject* Sender);
    void NumEdit1Exit(QObject* Sender);
    void NumEdit1KeyDown(QObject* Sender, int Key, Qt::KeyboardModifiers Shift);
    void ppViewer1PageChange(QObject* Sender);
    void ppViewer1StatusChange(QObject* Sender);
    void SpeedButton3Click(QObject* Sender);
    void SpeedButton4Click(QObject* Sender);
    void SpeedButton5Click(QObject* Sender);
    void SpeedButton6Click(QObject* Sender);
    void AdrockComboBox1Change(QObject* Sender);
    void B_ImprimeClick(QObject* Sender);
    void B_SairClick(QObject* Sender);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool m_generationFailed = false;  // the last generation of this showing raised
    Qt::FocusReason m_pageBoxFocusReason = Qt::OtherFocusReason;  // of the last entry
};

// The preview window of the current Preview call; nullptr between calls.
extern TF_Preview* F_Preview;

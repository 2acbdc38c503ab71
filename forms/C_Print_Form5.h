// TF_Print_Form5: the base window of report dialogs. A small fixed window with a tool bar
// of output buttons ("Visualiza", "Imprime", "Exportar", "Envia", "Sair") above an empty
// client area where a derived dialog places its parameter controls. It supplies the click
// guard that stops a second "Visualiza" or "Imprime" from starting while the first runs,
// the preview of a report (Preview), the export engines (TPrintExportEngines) and the
// Enter-key rule.
//
// A derived dialog overrides B_VisualizaClick (calling the inherited one first), binds
// B_Imprime and B_Exportar to it in its constructor, and calls Created() at the end of its
// constructor: FormCreate then wraps the bound handlers in the guard.
#pragma once

#include <QPointer>
#include <QString>

#include "forms/C_Print_Form5_Export.h"
#include "forms/WindowParts.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"

class QPrinter;
class TsiLang;
class TsiLangDispatcher;
class TppReport;

class TF_Print_Form5 : public TForm, public TToolBarPanel, public TPrintExportEngines {
    Q_OBJECT
  public:
    explicit TF_Print_Form5(QWidget* owner = nullptr);
    ~TF_Print_Form5() override;

    // Components besides the tool bar panel's.
    TSpeedButton* B_Visualiza;
    TSpeedButton* B_Imprime;
    TSpeedButton* B_Exportar;  // hidden; a derived dialog shows it and binds it
    TSpeedButton* B_Envia;     // hidden; no e-mail sending exists
    TSpeedButton* B_Sair;
    QWidget* ToolButton1;
    QWidget* ClientArea;     // where a derived dialog places its controls
    QPrinter* PrintDialog1;  // the printer B_ConfiguraClick asks for

    // A guarded "Visualiza" or "Imprime" click is running.
    bool BotaoClicado = false;
    // The handlers bound to B_Visualiza and B_Imprime when the window was created.
    TNotifyEvent EventoVisualizaFilho;
    TNotifyEvent EventoImprimeFilho;

    // Form events.
    void FormCreate() override;  // installs the click guard
    void FormShow() override {}
    void FormKeyPress(QChar& key) override;  // the Enter rule

    // Published handlers; derived dialogs override and call the inherited one first.
    virtual void B_VisualizaClick(QObject* Sender);
    virtual void B_ImprimeClick(QObject* Sender);
    virtual void B_SairClick(QObject* Sender);
    virtual void ToolButton6Click(QObject* Sender);
    virtual void B_ConfiguraClick(QObject* Sender);

    // The guards bound to B_Visualiza and B_Imprime by FormCreate: clear the active control,
    // drop the click silently while another guarded click runs, else run the saved handler
    // with BotaoClicado set (reset afterwards, also when the handler raises).
    void B_VisualizaClickPai(QObject* Sender);
    void B_ImprimeClickPai(QObject* Sender);

    // Shows the report in a new preview window, modally; the window is released when it
    // returns or when anything on the way raises. The caller sets the "Screen" device.
    void Preview(QObject* Sender, TppReport* Report);

    // The window's texts in Portuguese, Spanish and English ("E&xportar" has no entry and
    // stays in every language), attached to the shared language dispatcher.
    TsiLang* siLang_F_Print_Form5;
    // The module's language dispatcher (the data module's); windows created afterwards
    // attach their translation component to it.
    static void SetSharedDispatcher(TsiLangDispatcher* dispatcher);
    static TsiLangDispatcher* SharedDispatcher();

  private:
    void guarded(const TNotifyEvent& handler, QObject* Sender);
};

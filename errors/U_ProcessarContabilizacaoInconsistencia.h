// The accounting inconsistency list: the rows the server recorded in
// VELOR_FIS.INCONSISTENCIA_CONTABILIZACAO for this connection, in a grid with a count in
// its footer, and printed as a report with one line per inconsistency under the current
// company and the day. Created, shown and released by TF_Erro::Translate only.
// Exported: TF_ProcessarContabilizacaoInconsistencia.
#pragma once

#include <QString>

#include "forms/C_Form5.h"
#include "platform/db/DB.h"
#include "platform/report/Report.h"

class QLabel;
class TDBGrid;

class TF_ProcessarContabilizacaoInconsistencia : public TF_Single_Form5 {
    Q_OBJECT
  public:
    // Builds the window and the report and opens Q_Inconsistencia (errors propagate).
    explicit TF_ProcessarContabilizacaoInconsistencia(QWidget* owner = nullptr);
    ~TF_ProcessarContabilizacaoInconsistencia() override;

    TQuery Q_Inconsistencia;
    TDataSource DS_Inconsistencia;

    QWidget* ToolButton1;     // divider after B_Sair
    TSpeedButton* B_Imprime;  // "&Imprime"
    TDBGrid* cxGrid1;         // the inconsistencies, one row each
    QLabel* cxGrid1Footer;    // the count under the "Empresa" column

    TppReport Relatorio;
    TppDBPipeline Q_Relatorio;
    TppLabel* pplbEmpresa = nullptr;
    TppLabel* pplbPeriodo = nullptr;

    QString sEmpresaContabil;  // report header: the current company
    QString sPeriodoContabil;  // report header: "dd/mm/yyyy a dd/mm/yyyy" of the server's day

    // Published handlers.
    void FormCreate() override;                          // the base's, then the header texts
    void FormShow() override;                            // the base's
    virtual void B_ImprimeClick(QObject* Sender);        // prints through the print dialog
    virtual void RelatorioBeforePrint(QObject* Sender);  // header texts into the report

    // The footer's text for COUNT rows: "Total:" and the count with thousands separators.
    static QString FooterText(int count);

  private:
    void buildReport();
    void updateFooter();
    int m_listener = -1;
};

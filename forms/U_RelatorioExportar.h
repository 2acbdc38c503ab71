// The export destination dialog: the user picks the format ("Excel" or "PDF") and the
// path, and "Salvar" runs the matching export engine; the dialog stays open for another
// export until closed.
//
// Exports: TF_RelatorioExportar, its instance F_RelatorioExportar (alive only during
// TPrintExportEngines::exportar_relatorio, which creates, shows and releases it).
#pragma once

#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>

#include "forms/C_Consult_Form5.h"
#include "forms/C_Print_Form5_Export.h"

class TDataSet;
class TQuery;
class TppReport;

class TF_RelatorioExportar : public TF_Consult_Form5 {
    Q_OBJECT
  public:
    explicit TF_RelatorioExportar(QWidget* owner = nullptr);
    ~TF_RelatorioExportar() override;

    QLabel* Label1;
    QComboBox* cxComboFormaExportar;  // "Excel", "PDF"
    QLabel* Label11;
    QLineEdit* caminho;        // the target path, exactly as typed or chosen
    TSpeedButton* b_arquivo;   // runs SaveDialog1
    QFileDialog* SaveDialog1;  // default extension "xlsx", no filter

    // Set by the caller before the dialog is shown; borrowed, never owned.
    TDataSet* Q_Registro = nullptr;    // exported by "Excel"
    TppReport* ppRelatorio = nullptr;  // exported by "PDF"
    int NumeroTotalColunas = 0;        // kept, used by neither format

    // The export engine, built by FormCreate and released by FormDestroy; never shown.
    TPrintExportEngines* F_Print_Form5 = nullptr;

    void FormCreate() override;
    void FormShow() override;
    void FormDestroy() override;
    void b_arquivoClick(QObject* Sender);
    void B_LocalizaClick(QObject* Sender) override;
};

extern TF_RelatorioExportar* F_RelatorioExportar;

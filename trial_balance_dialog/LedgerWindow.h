// The ledger window: an account's ledger behind a trial balance line, as a tool window of
// the module (tool bar, grid, Esc closes, the Enter rule), with the account, company,
// branches and period above the grid and the check against the trial balance below it,
// red when they disagree. "Imprime" previews the printed ledger, "Exportar" opens the
// export dialog (workbook of the lines, or PDF of the pages); a double click or Enter on
// an item's line, or "Lançamento", opens the whole entry in the entry window.
// Exported: LedgerWindow, LedgerEntryWindow, OpenLedgerWindow.
#pragma once

#include <QLabel>

#include "forms/C_Form5.h"
#include "forms/C_Print_Form5_Export.h"
#include "platform/ui/DBGrid.h"
#include "trial_balance/LedgerDataSet.h"
#include "trial_balance_dialog/LedgerReport.h"

class LedgerWindow : public TF_Single_Form5 {
    Q_OBJECT
  public:
    explicit LedgerWindow(QWidget* owner = nullptr);
    ~LedgerWindow() override;

    // Shows RESULT (the window stays hidden until ShowModal).
    void SetLedger(trial_balance::LedgerResult result);

    TSpeedButton* B_Imprime;
    TSpeedButton* B_Exportar;
    TSpeedButton* B_Lancamento;
    QLabel* L_Conta;
    QLabel* L_Empresa;
    QLabel* L_Periodo;
    QLabel* L_Conferencia;
    TDBGrid* Grid;
    trial_balance::LedgerDataSet Linhas;
    TDataSource DS_Linhas;
    LedgerReport Relatorio;
    TPrintExportEngines Exportacao;

    void B_ImprimeClick(QObject* Sender);
    void B_ExportarClick(QObject* Sender);
    // Opens the entry of the grid's current line; nothing on a line that is not an item.
    void B_LancamentoClick(QObject* Sender);
    // Enter on the grid opens the entry; elsewhere the Enter rule.
    void FormKeyPress(QChar& key) override;
};

// The whole entry of a ledger line: every item, both sides, and their totals.
class LedgerEntryWindow : public TF_Single_Form5 {
    Q_OBJECT
  public:
    explicit LedgerEntryWindow(QWidget* owner = nullptr);
    ~LedgerEntryWindow() override;
    void SetEntry(trial_balance::LedgerEntry entry);

    QLabel* L_Lancamento;
    QLabel* L_Historico;
    TDBGrid* Grid;
    trial_balance::LedgerEntryDataSet Itens;
    TDataSource DS_Itens;
};

// Runs the ledger of REQUEST and shows it in a modal ledger window owned by OWNER.
// ETrialBalanceInput and database errors propagate to the caller's handler.
void OpenLedgerWindow(QWidget* owner, const trial_balance::LedgerRequest& request);

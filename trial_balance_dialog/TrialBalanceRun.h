// One run of a trial balance, the same for the dialog and the command line: the request
// runs through RunTrialBalance, the report is prepared for the result (page offset and
// signatures from the fiscal-year configuration, company line, opening columns, warning)
// and handed to an output.
//
// Exported: TrialBalanceRunOptions, RunTrialBalanceReport, TrialBalanceOutput (the run
// without the dialog, for the command line and the benchmark).
#pragma once

#include <QString>
#include <functional>

#include "platform/db/DB.h"
#include "trial_balance/TrialBalanceStatements.h"
#include "trial_balance_dialog/TrialBalanceReport.h"

// Where a run sends its prepared report (with the result of the request).
using TrialBalanceOutputFn =
    std::function<void(TppReport&, const trial_balance::TrialBalanceResult&)>;

// What a run needs besides the request.
struct TrialBalanceRunOptions {
    QString empresaTexto;      // the header's company line
    bool assinaturas = false;  // print the signature block of the configuration row
    bool numeracao = false;    // continue the page numbers from its last used page
};

// Runs REQUEST into STATEMENTS, prepares REPORT for the result and sends it to OUTPUT when
// one is given. CONFIGURACAO is the fiscal-year configuration of the company and month,
// read at its current row (no row when it is closed or empty: no signatures, pages from
// 1). Throws what RunTrialBalance throws; nothing is sent then.
trial_balance::TrialBalanceResult RunTrialBalanceReport(
    trial_balance::TrialBalanceStatements& statements, TrialBalanceReport& report,
    TDataSet& configuracao, const trial_balance::TrialBalanceRequest& request,
    const TrialBalanceRunOptions& options, const TrialBalanceOutputFn& output = nullptr);

// A trial balance and its report without the dialog: the company register is positioned
// on the chosen company, the configuration row of the month is read, and the run is
// RunTrialBalanceReport's.
class TrialBalanceOutput {
  public:
    TrialBalanceOutput();
    // Runs the request and sends the report to OUTPUT when one is given. ASSINATURAS
    // prints the signature block of the fiscal-year configuration; NUMERACAO continues the
    // page numbers from its last used page. Throws what RunTrialBalance throws, and
    // Exception when the company is not one the user may choose.
    void Run(const trial_balance::TrialBalanceRequest& request, bool assinaturas = false,
             bool numeracao = false, const TrialBalanceOutputFn& output = nullptr);

    trial_balance::TrialBalanceStatements Statements;
    TQuery Q_Empresa;
    TQuery Q_Impressao;
    TrialBalanceReport Layout;
    trial_balance::TrialBalanceResult Result;
    bool Abertura = false;
    bool ApenasPrimeiraFolha = true;
};

// The ledgers behind a whole trial balance, for `report --razao`: the ledger of every
// analytic account with movement in the month (or in the comparative's range of months),
// each checked against its row of the trial balance the run read; printed after the trial
// balance's pages in one PDF file, or as the workbook's sheet "Razão" with a hyperlink from
// each account's row of the first sheet to its block.
// Exported: RunEveryLedger, WriteTrialBalanceWithLedgers, AddLedgerSheet.
#pragma once

#include <QString>
#include <vector>

#include "forms/C_Print_Form5_Export.h"
#include "platform/report/Report.h"
#include "trial_balance/Ledger.h"
#include "trial_balance/YearStatement.h"

// The ledgers of REQUEST's month for every analytic account with an item in it, in
// classification order; each one's check compares it with its rows of ROWS (the open
// Q_Relatorio of the same request, left on its first row).
std::vector<trial_balance::LedgerResult> RunEveryLedger(
    const trial_balance::TrialBalanceRequest& request, TDataSet& rows);

// The same for the range of REQUEST, each ledger checked against its rows of YEAR (the
// comparative of the same request): the opening of the first month, the months' debits
// and credits, the closing of the last month.
std::vector<trial_balance::LedgerResult> RunEveryLedger(const trial_balance::YearRequest& request,
                                                        const trial_balance::YearResult& year);

// Writes the pages of TRIAL_BALANCE (generated) followed by those of LEDGERS (generated
// here, numbered on from the trial balance's) to the PDF file FILE, each page on its own
// report's paper and orientation. Returns the page count.
// Throws Exception when the file cannot be written.
int WriteTrialBalanceWithLedgers(TppReport& trialBalance, TppReport& ledgers, const QString& file);

// Adds the sheet "Razão" to XLS: per ledger its heading, its lines and totals, blocks one
// after the other; and links each account's CLASSIFICACAO cell of sheet 0 (the rows of ROWS
// from its second row on) to the first line of its block.
void AddLedgerSheet(TSpreadsheetWriter& xls, TDataSet& rows,
                    const std::vector<trial_balance::LedgerResult>& ledgers);
// The same with sheet 0's rows given as the classification of each row from the second on,
// in column COLUMN.
void AddLedgerSheet(TSpreadsheetWriter& xls, const QStringList& rowAccounts, int column,
                    const std::vector<trial_balance::LedgerResult>& ledgers);

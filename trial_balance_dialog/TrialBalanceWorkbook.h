// The workbook an accountant can fold: the decoration turns the plain export of the rows
// of a trial balance (sheet "Relatório", its header and values untouched) into an outlined
// sheet (rows grouped by NIVEL, summaries above), with the header frozen and filtered,
// amounts with thousands and two decimals and columns wide enough, and adds the sheet
// "Conferência" with the check and the run's parameters.
//
// Exported: DecorateTrialBalanceWorkbook.
#pragma once

#include <QDateTime>

#include "trial_balance/TrialBalanceStatements.h"

class TDataSet;
class TSpreadsheetWriter;

namespace trial_balance {

// Decorates the workbook that exportar_excel2 has just filled from ROWS: sheet 0 holds
// the rows under a header row. Adds or refreshes the sheet "Conferência" right after it.
void DecorateTrialBalanceWorkbook(TSpreadsheetWriter& xls, TDataSet& rows,
                                  const TrialBalanceRequest& request,
                                  const TrialBalanceResult& result, const QDateTime& made);

}  // namespace trial_balance

// The comparative trial balance as a workbook: the sheet "Comparativo" with one row per row
// of the range (classification, reduced number, indented description, the opening balance,
// one column per month, the period's movement and closing balance, each amount signed
// with debit positive and followed by its letter, and the level), outlined by level with
// the summaries above, the header frozen and filtered; and the sheet "Conferência" with
// the check of each month, the continuity of the range and the run's parameters.
//
// Exported: WriteYearWorkbook.
#pragma once

#include <QDateTime>
#include <QString>

#include "trial_balance/YearStatement.h"

class TSpreadsheetWriter;

namespace trial_balance {

// Fills XLS (its first sheet renamed, a second added) from RESULT; SALDOS puts each month's
// closing balance in the month columns instead of its movement. MADE is when it was made.
// Save is the caller's.
void WriteYearWorkbook(TSpreadsheetWriter& xls, const YearResult& result,
                       const YearRequest& request, bool saldos, const QDateTime& made);

}  // namespace trial_balance

// From a line of the trial balance's preview to the account's ledger: a click selects the
// line of an account (its classification column on the page), a double click or Enter
// opens the ledger of that account for the month and branches of the run, with its
// closing mode, in the ledger window.
// Exported: LedgerLineAt, AttachLedgerDrillDown, DetachLedgerDrillDown.
#pragma once

#include <QRectF>
#include <QString>
#include <optional>

#include "platform/report/Report.h"
#include "trial_balance/Ledger.h"

class QWidget;

// The account line at a point of page PAGE of a generated trial balance (millimetres from
// the paper's corner): its classification, and in LINE the line's box across the page.
// Empty when no account line is there.
QString LedgerLineAt(const ReportDocument& document, int page, QPointF at, QRectF* line = nullptr);

// Lets the preview of REPORT open the ledger of its lines for REQUEST's month, branches and
// closing mode, in a window owned by OWNER. Errors show in the module's windows.
void AttachLedgerDrillDown(TppReport& report, const trial_balance::TrialBalanceRequest& request,
                           QWidget* owner);
void DetachLedgerDrillDown(TppReport& report);

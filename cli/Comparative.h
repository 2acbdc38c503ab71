// The comparative trial balance of the command line: a range of months side by side
// (`trial-balance --de MM/AAAA --ate MM/AAAA [--saldos]`), read from the books with the
// check of every month and the continuity of the range, and printed as a table, CSV or
// JSON. The command decides what a failed check means for its exit code.
#pragma once

#include <QString>
#include <QStringList>
#include <QTextStream>
#include <cstdint>
#include <vector>

#include "cli/Command.h"
#include "cli/Render.h"
#include "trial_balance/YearStatement.h"

namespace cli {

// The options of a range, added to those of `trial-balance` and `report`.
OptionSpecs rangeOptionSpecs();

// True when the options ask for a range (--de or --ate).
bool wantsRange(const Options& o);

// Reads the request of a range: the monthly request's options without --mes and --ano,
// --de and --ate as MM/AAAA. False with a message on the first bad or missing option.
bool readYearRequest(const Options& o, trial_balance::YearRequest& r, QString& error);

// The values of a comparative row: the opening, one per month (movement, or with SALDOS
// the closing), the period's movement and closing, in cents.
struct ComparativeValues {
    std::int64_t saldoAnterior = 0;
    std::vector<std::int64_t> meses;
    std::int64_t movimento = 0;
    std::int64_t saldoAtual = 0;
};
ComparativeValues comparativeValues(const trial_balance::YearRow& row, bool saldos);

// One comparative: the months of the range and their check.
struct Comparative {
    trial_balance::YearResult result;
    trial_balance::YearCheck check;
    // The lines of the check that do not say a month closes: each month that fails (or to
    // which the check does not apply), then the continuity of the range.
    QStringList failures() const;
};

// Reads the comparative of REQUEST from the open books (alias Data_Base) and checks it;
// DIARIO: every month is also proved against the journal, as the month's --check does.
// Throws ETrialBalanceInput for a request the books refuse, EDatabaseError for a database
// error.
Comparative runComparative(const trial_balance::YearRequest& request, bool diario = false);

// Prints C in FORMAT; SALDOS: each month's closing balance instead of its movement.
void printComparative(QTextStream& out, const Comparative& c, bool saldos, Format format);

}  // namespace cli

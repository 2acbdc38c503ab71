// The comparative trial balance of the command line: `trial-balance --de MM/AAAA --ate
// MM/AAAA [--saldos]` prints a range of months side by side (table, --csv or --json) with
// the check of every month and the continuity of the range; --check exits 1 when either
// fails.
#pragma once

#include <QString>
#include <QTextStream>
#include <functional>

#include "cli/Command.h"
#include "trial_balance/YearStatement.h"

namespace cli {

// The options of a range, added to those of `trial-balance` and `report`.
OptionSpecs rangeOptionSpecs();

// True when the options ask for a range (--de or --ate).
bool wantsRange(const Options& o);

// Reads the request of a range: the monthly request's options without --mes and --ano,
// --de and --ate as MM/AAAA. False with a message on the first bad or missing option.
bool readYearRequest(const Options& o, trial_balance::YearRequest& r, QString& error);

// One amount as the monthly CSV writes it and its letter ("D", "C" or empty).
QString amountText(std::int64_t cents);
QString amountLetter(std::int64_t cents);

// The values of a comparative row: the opening, one per month (movement, or with SALDOS
// the closing), the period's movement and closing, in cents.
struct ComparativeValues {
    std::int64_t saldoAnterior = 0;
    std::vector<std::int64_t> meses;
    std::int64_t movimento = 0;
    std::int64_t saldoAtual = 0;
};
ComparativeValues comparativeValues(const trial_balance::YearRow& row, bool saldos);

// `trial-balance` with a range; USAGE prints a usage error and returns 2.
int runComparative(const Options& o, QTextStream& out, QTextStream& err,
                   const std::function<int(const QString&)>& usage);

}  // namespace cli

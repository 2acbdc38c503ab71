// The trial balance request of the command line: the options that `trial-balance` and
// `report` share, read into the one request the dialog also builds.
#pragma once

#include <QString>

#include "cli/Command.h"
#include "trial_balance/TrialBalanceStatements.h"

namespace cli {

// The options of a trial balance request, shared by `trial-balance` and `report`.
OptionSpecs requestOptionSpecs();

// The company check of both commands: the company must be one the connected user may
// choose (the dialog's company list). False with a message when it is not, or does not
// exist. Needs an open database.
bool checkCompany(double empresa, QString& error);

// Reads an integer option within limits; false with a message when it is not one.
bool intOption(const Options& o, const char* name, int low, int high, int& out, QString& error);

// True when every non-blank line of a --filiais list is a whole number; else false with a
// message naming the option and the code.
bool branchCodes(const QStringList& lines, QString& error);

// Reads --empresa, --mes, --ano (required), --filiais, --nivel, --classificacao, --ordem,
// --sem-encerramento, --com-contas-sem-movimento and --abertura into R. False with a
// message on the first bad or missing option; R is then incomplete. Without MONTH, --mes
// and --ano are neither required nor read (a range of months gives them).
bool readTrialBalanceRequest(const Options& o, trial_balance::TrialBalanceRequest& r,
                             QString& error, bool month = true);

}  // namespace cli

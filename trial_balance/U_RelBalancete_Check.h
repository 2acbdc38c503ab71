// The self-check of a trial balance.
//
// The check reads the rows of an open trial balance: the month's total debits must equal
// its total credits, and the current and previous balances of the level-1 accounts must
// each sum to zero. It applies only to a run without a classification filter and without a
// level limit; otherwise it says so instead of raising a false alarm.
//
// Exported: TrialBalanceCheck, CheckTrialBalance, FormatSignedAmount.
#pragma once

#include <QString>
#include <cstdint>

#include "trial_balance/U_RelBalancete_Statements.h"

class TDataSet;

namespace trial_balance {

struct TrialBalanceCheck {
    bool aplica = false;                   // no filter and no level limit
    std::int64_t debitos = 0;              // month's debits, in cents
    std::int64_t creditos = 0;             // month's credits, in cents
    std::int64_t saldoAnteriorNivel1 = 0;  // sum of the level-1 previous balances, cents
    std::int64_t saldoAtualNivel1 = 0;     // sum of the level-1 current balances, cents

    std::int64_t diferenca() const { return debitos - creditos; }
    // True when the check does not apply, or when it applies and every sum closes.
    bool confere() const;
    // The one line the command line prints after the table, e.g. "Conferência: débitos =
    // créditos = 1.234.567,89; saldos de nível 1 somam 0,00"; a failure names the
    // difference.
    QString texto() const;
};

// Sums the rows of ROWS (an open Q_Relatorio) of level 1 for REQUEST. Moves the dataset
// and leaves it on its first row.
TrialBalanceCheck CheckTrialBalance(TDataSet& rows, const TrialBalanceRequest& request);

// An amount in cents as the report prints it, followed by " D" or " C" unless it is 0.
QString FormatSignedAmount(std::int64_t cents);

}  // namespace trial_balance

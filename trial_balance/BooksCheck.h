// The self-check of a trial balance.
//
// The check reads the rows of an open trial balance: the month's total debits must equal
// its total credits, and the current and previous balances of the level-1 accounts must
// each sum to zero. It applies only to a run without a classification filter and without a
// level limit; otherwise it says so instead of raising a false alarm.
//
// With --check, and in the workbook, the check also proves the balances the statement read
// (running balances before the month, the month's daily totals) against the journal.
//
// Exported: JournalDifference, TrialBalanceCheck, CheckTrialBalance, ConfereComDiario,
// ConfereMesesComDiario, FormatSignedAmount.
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "trial_balance/TrialBalanceStatements.h"

class TDataSet;

namespace trial_balance {

// One account and branch whose balances disagree with the journal.
struct JournalDifference {
    QString classificacao;
    int filial = 0;           // branch code, 0 for the head office
    QString item;             // "saldo anterior", "débitos" or "créditos"
    std::int64_t lido = 0;    // cents the trial balance reads (running or daily balances)
    std::int64_t diario = 0;  // cents the journal gives
    // "conta 1.1.01, filial 0, débitos 200,00 nos saldos ≠ 200,01 no diário"; a balance
    // before the month with its letter.
    QString texto() const;
};

struct TrialBalanceCheck {
    bool aplica = false;                   // no filter and no level limit
    std::int64_t debitos = 0;              // month's debits, in cents
    std::int64_t creditos = 0;             // month's credits, in cents
    std::int64_t saldoAnteriorNivel1 = 0;  // sum of the level-1 previous balances, cents
    std::int64_t saldoAtualNivel1 = 0;     // sum of the level-1 current balances, cents

    // Proof against the journal (ConfereComDiario): whether it ran, for which month, and
    // what disagrees.
    bool diarioConferido = false;
    int mes = 0, ano = 0;
    std::vector<JournalDifference> divergencias;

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

// Proves the balances behind the trial balance of REQUEST (whose run left its branches under
// key 1 and used the chart of MATRIZ) against the journal: the balance before the month of
// every account and branch, and the month's daily totals of both sides. Does nothing when
// the check does not apply. One statement; a database error propagates.
void ConfereComDiario(TrialBalanceCheck& check, const TrialBalanceRequest& request, int matriz);

// The same for a range: CHECKS[i] is the check of the i-th month from MES/ANO (whose run left
// its branches under key 1), proved as ConfereComDiario proves one month; the checks that do
// not apply are left alone. One statement over the journal, however many months.
void ConfereMesesComDiario(std::vector<TrialBalanceCheck>& checks, int mes, int ano, int matriz);

// An amount in cents as the report prints it, followed by " D" or " C" unless it is 0.
QString FormatSignedAmount(std::int64_t cents);

}  // namespace trial_balance

// The account's ledger ("Razão") behind a trial balance line, and the whole entry behind a
// ledger line.
//
// Contract. RunLedger takes a LedgerRequest (the trial balance's company, branch lines and
// closing mode, a month or a range of months of one fiscal year, and an account's
// classification) and returns a LedgerResult: the balance before the first month, every
// journal item of the period in date order (entry number and item as tie-breakers) with its
// running balance, and the totals. A synthetic account lists the items of every account
// whose classification begins with its own, as the trial balance sums its row; each item
// names its analytic account. With desconsiderarEncerramento the closing entries (origin 9,
// and, as the statement compares it, an entry without origin) are left out. The items are
// read by account and day through the journal's ledger index, kept by the database as
// entries are posted.
// The totals are then checked against the trial balance itself (the month's statement, or
// the range's year statement) restricted to the account: its row (both rows when the
// account is listed once per activity flag of its sub-accounts) must carry the same
// previous balance, debits, credits and current balance. LedgerCheck says whether they do
// and, when not, which amount differs.
// Amounts are whole cents, signed with debit positive.
//
// Exported: LedgerRequest, LedgerItem, LedgerCheck, LedgerResult, LedgerEntryItem,
// LedgerEntry, LedgerAccountSql, LedgerPreviousBalanceSql, LedgerItemsSql, LedgerEntrySql,
// LedgerAccountsWithMovementSql, RunLedger, RunLedgerEntry, LedgerAccountsWithMovement,
// LedgerLetter, LedgerPeriodText.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

#include "trial_balance/TrialBalanceStatements.h"

namespace trial_balance {

struct LedgerRequest {
    // Company, branch lines, closing mode; mes and ano are the (first) month. Level,
    // classification filter, order, hiding and the opening mode do not apply.
    TrialBalanceRequest pedido;
    int mesFinal = 0;  // last month of a range; 0 for the month alone
    int anoFinal = 0;
    QString classificacao;  // the account, as the chart writes it
    // Check the totals against the trial balance (the command line, the window and the
    // report do; a caller that already holds the row may skip it).
    bool conferir = true;
    // The branch header of the request's branches when they are already under key 1 (a
    // caller running many ledgers of one trial balance stores them once); else RunLedger
    // stores them. With conferir false, such a caller's range is taken as checked too.
    std::optional<TrialBalanceResult> filiais;
};

// One journal item of the ledger.
struct LedgerItem {
    QDate data;
    std::int64_t lancamento = 0;  // entry number (ID_LANCAMENTO_CONTABIL)
    std::int64_t item = 0;        // ID_ITEM_LANCAMENTO_CONTABIL
    int filial = 0;               // branch code, 0 for the head office
    QString classificacao;        // the analytic account that carries the item
    QString conta;                // its reduced number, empty when it has none
    QString descricao;            // its description
    QString historico;            // the entry's history text
    std::int64_t debito = 0;
    std::int64_t credito = 0;
    std::int64_t saldo = 0;  // running balance after the item
};

// The ledger's totals against the trial balance's row.
struct LedgerCheck {
    bool conferido = false;  // the check ran
    bool listada = false;    // the trial balance lists the account (else its amounts are 0)
    std::int64_t saldoAnterior = 0, debitos = 0, creditos = 0, saldoAtual = 0;
    // Filled by RunLedger: the ledger's own figures, for the texts.
    std::int64_t razaoSaldoAnterior = 0, razaoDebitos = 0, razaoCreditos = 0, razaoSaldoAtual = 0;
    bool confere() const;
    // "Conferência com o balancete: saldo anterior, débitos, créditos e saldo atual
    // conferem" or, per amount that differs, "... ≠ ..." with both figures.
    QString texto() const;
};

struct LedgerResult {
    TrialBalanceResult cabecalho;  // branch caption and head office (title unused)
    QString empresa;               // "Empresa: (01) ..."
    QString classificacao;         // the account
    QString conta;                 // its reduced number, empty for a synthetic account
    QString descricao;             // its description
    bool analitica = true;         // an account without sub-accounts
    QString periodo;               // "Março de 2024", "Janeiro a Março de 2024"
    int mes = 0, ano = 0, mesFinal = 0, anoFinal = 0;
    bool semEncerramento = false;
    std::int64_t saldoAnterior = 0;
    std::vector<LedgerItem> itens;
    std::int64_t debitos = 0;
    std::int64_t creditos = 0;
    LedgerCheck conferencia;
    std::int64_t saldoAtual() const { return saldoAnterior + debitos - creditos; }
    // "Razão da conta 1.1.01 - Caixa Geral" (with the reduced number when it has one).
    QString titulo() const;
};

// One item of a whole entry.
struct LedgerEntryItem {
    std::int64_t item = 0;
    int filial = 0;
    QString classificacao, conta, descricao;
    std::int64_t debito = 0, credito = 0;
};

struct LedgerEntry {
    std::int64_t lancamento = 0;
    QDate data;
    QString historico;
    QString origem;  // the origin number, empty when the entry has none
    std::vector<LedgerEntryItem> itens;
    std::int64_t debitos = 0, creditos = 0;
};

// ---- Statements; every one runs on the alias Data_Base. ----

// The account (P_CODIGO_EMPRESA_MATRIZ, P_CLASSIFICACAO): CODIGO_CONTA_CONTABIL, CONTA,
// DESCRICAO, POSSUI_FILHOS; and, in column OUTRA_EMPRESA, 1 when the classification
// exists only in another company's chart. At most one row; none when it exists nowhere.
QStringList LedgerAccountSql();
// SALDO_ANTERIOR: the balance before P_DATA_INICIAL of the account's sub-tree
// (P_CLASSIFICACAO) over the branches of key 1, as the trial balance adds it.
QStringList LedgerPreviousBalanceSql();
// The items of the sub-tree from P_DATA_INICIAL to the last day of P_DATA_FINAL's month,
// branches of key 1, without origin 9 when P_ENCERRAMENTO is "S"; in date, entry and item
// order: DATA, LANCAMENTO, ITEM, FILIAL, CLASSIFICACAO, CONTA, DESCRICAO, HISTORICO,
// DEBITO, CREDITO.
QStringList LedgerItemsSql();
// The entry P_LANCAMENTO: its date, history and origin on every row, and per item ITEM,
// FILIAL, CLASSIFICACAO, CONTA, DESCRICAO, DEBITO, CREDITO, debits first.
QStringList LedgerEntrySql();
// The analytic accounts of the head office's chart with an item from P_DATA_INICIAL to the
// last day of P_DATA_FINAL's month in a branch of key 1 (without origin 9 when
// P_ENCERRAMENTO is "S"), in classification order: CLASSIFICACAO.
QStringList LedgerAccountsWithMovementSql();

// Runs the ledger. Throws ETrialBalanceInput for an account the chart does not have
// ("Conta <c> não cadastrada no plano de contas."), one of another company's chart
// ("A conta <c> não pertence ao plano de contas da empresa <n>."), a range that runs
// backwards, spans more than twelve months or leaves the fiscal year of its first month,
// and for the branch lines as RunTrialBalance does; EDatabaseError for a database error;
// Exception for a month or year that gives no valid date.
LedgerResult RunLedger(const LedgerRequest& request);

// The whole entry of a ledger line. Throws ETrialBalanceInput when it does not exist.
LedgerEntry RunLedgerEntry(std::int64_t lancamento);

// The classifications of the analytic accounts with movement in the period of REQUEST
// (its classificacao is not used), for the report of every ledger. Stores the branches of
// the request under key 1 as RunTrialBalance does and, when HEADER is given, puts their
// header there.
QStringList LedgerAccountsWithMovement(const LedgerRequest& request,
                                       TrialBalanceResult* header = nullptr);

// "D", "C" or empty, as the trial balance writes the side of an amount.
QString LedgerLetter(std::int64_t cents);

}  // namespace trial_balance

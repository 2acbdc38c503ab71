// The year in one pass: the trial balance of every month of a range (at most one fiscal
// year) from one statement, and the checks of the range.
//
// Contract. RunYearStatement takes a YearRequest (the monthly request's choices: company,
// branch lines, level, classification filter, order, closing mode, hiding of accounts
// without movement; plus the last month) and returns a YearResult with, per row of the
// monthly trial balance (an account, or an account's group of inactive sub-accounts), for
// every month of the range: the balance before the month, the month's debits and credits
// as the month's own trial balance takes them (without the closing entries when
// desconsiderarEncerramento is set), and the month's debits and credits with the closing
// entries, the closing entries themselves (origin 9), so the balance before them
// (YearAmounts::saldoAntesDoEncerramento), and the same for the account's own postings
// beside its sub-tree's. The database rolls them up (one statement, YearStatementSql); the
// rows stream into the result, which holds what is printed. Each month's figures
// are the month's trial balance's: the balance before the month is the server's previous
// balance at that month's first day, never the previous month's closing carried over; a
// row the month's trial balance lists has the same amounts (YearRow::listadaNoMes).
// Amounts are whole cents. Rows come in the order of the monthly statement; each carries
// its account's classification, reduced number, description (indented and plain), level,
// analytic flag and the classification of its parent. YearResult::plano lists every
// account of the chart, listed or not, with the same attributes.
// The statement reads the branches from key 1 of the key list, as the monthly one does:
// the branch lines are checked and stored as RunTrialBalance does, or, with idsFiliais,
// the given branch ids are stored unchecked (closed branches included).
// CheckYear proves the range: each month's check of the monthly trial balance, and that
// each month opens, row by row, with the previous month's closing (closing entries
// included).
//
// Exported: YearRequest, YearAmounts, YearRow, ChartAccount, YearResult, YearStatementSql,
// PlanoDeContasSql, RunYearStatement, ContinuityBreak, YearCheck, CheckYear.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

#include "trial_balance/BooksCheck.h"
#include "trial_balance/TrialBalanceStatements.h"

namespace trial_balance {

struct YearRequest {
    // Company, branches, level, filter, order, closing mode and hiding; mes and ano are the
    // first month of the range. abertura and its text do not apply.
    TrialBalanceRequest pedido;
    int mesFinal = 0;  // last month of the range, 1 to 12
    int anoFinal = 0;  // its year
    // Branch ids stored under key 1 as they are, instead of checking the branch lines.
    std::optional<std::vector<double>> idsFiliais;
    // Every row of the statement, also those no month of the range lists.
    bool todasAsLinhas = false;
};

// One month of one row, in cents, signed with debit positive.
struct YearAmounts {
    std::int64_t saldoAnterior = 0;  // balance before the month
    std::int64_t debito = 0;         // the month's debits as its trial balance takes them
    std::int64_t credito = 0;        // the month's credits as its trial balance takes them
    std::int64_t debitoTotal = 0;    // the month's debits, closing entries included
    std::int64_t creditoTotal = 0;   // the month's credits, closing entries included
    // The month's closing entries (origin 9).
    std::int64_t debitoEncerramento = 0;
    std::int64_t creditoEncerramento = 0;
    // The same for the row's account alone (its own postings; 0 on the row of the other
    // activity flag, and for an account outside the classification filter).
    std::int64_t saldoAnteriorProprio = 0;
    std::int64_t debitoProprio = 0;   // closing entries included
    std::int64_t creditoProprio = 0;  // closing entries included
    std::int64_t debitoEncerramentoProprio = 0;
    std::int64_t creditoEncerramentoProprio = 0;

    std::int64_t movimento() const { return debito - credito; }
    // The month's trial balance's current balance.
    std::int64_t saldoAtual() const { return saldoAnterior + debito - credito; }
    // The balance at the end of the month, closing entries included.
    std::int64_t saldoFinal() const { return saldoAnterior + debitoTotal - creditoTotal; }
    // The balance at the end of the month before its closing entries.
    std::int64_t saldoAntesDoEncerramento() const {
        return saldoFinal() - debitoEncerramento + creditoEncerramento;
    }
    // The account's own balance at the end of the month, and before its closing entries.
    std::int64_t saldoFinalProprio() const {
        return saldoAnteriorProprio + debitoProprio - creditoProprio;
    }
    std::int64_t saldoAntesDoEncerramentoProprio() const {
        return saldoFinalProprio() - debitoEncerramentoProprio + creditoEncerramentoProprio;
    }
};

struct YearRow {
    QString classificacao;
    QString conta;           // reduced number of an analytic account, else empty
    QString descricao;       // indented by level and cut to 90 characters, as printed
    QString descricaoConta;  // the account's own description
    // The parent's classification: the longest of the chart that begins this one and has a
    // lower level; empty at the top.
    QString classificacaoPai;
    std::int64_t codigo = 0;  // CODIGO_CONTA_CONTABIL
    int nivel = 0;
    bool analitica = false;          // an account without sub-accounts
    bool contaAtiva = false;         // the account itself is active
    bool subcontasAtivas = false;    // the group of active sub-accounts (else the inactive ones)
    std::vector<YearAmounts> meses;  // one per month of the range
    // True when the month's own trial balance lists this row (with OCULTAR its hiding).
    bool listadaNoMes(size_t mes, bool ocultarSemMovimento) const;
};

// One account of the chart.
struct ChartAccount {
    QString classificacao, conta, descricao, classificacaoPai;
    std::int64_t codigo = 0;
    int nivel = 0;
    bool analitica = false;
    bool ativa = false;
};

struct YearResult {
    TrialBalanceResult cabecalho;     // branch caption, title, reference of the range, warning
    QString empresa;                  // "Empresa: (01) ...", as P_EMPRESA
    QString cnpj;                     // as P_CNPJ
    QString inscricaoEstadual;        // as P_INSCRICAO_ESTADUAL
    std::vector<int> mes;             // month of each column, 1 to 12
    std::vector<int> ano;             // year of each column
    std::vector<YearRow> linhas;      // the listed rows, in the order of the monthly statement
    std::vector<ChartAccount> plano;  // the company's chart, in classification order

    size_t meses() const { return mes.size(); }
    // "AAAA_MM" of a column.
    QString rotuloMes(size_t i) const;
};

// The statement of the range: the database's routine SALDOS_MESES (an engine function on a
// file, a server function on a server), over the branches of key 1 of the key list, rolls the
// range up the chart where the data is and returns one row per listed row of the monthly
// trial balance and month (LINHA in the monthly order, MES from 0), with the month's
// SALDO_ANTERIOR, DEBITO and CREDITO as its trial balance takes them, DEBITO_TOTAL and
// CREDITO_TOTAL (closing entries included), DEBITO_ENCERRAMENTO and CREDITO_ENCERRAMENTO (origin
// 9), and the same for the account's own postings (*_PROPRIO). Parameters: P_DATA_INICIAL,
// P_DATA_FINAL (the last month's first day), P_CODIGO_EMPRESA_MATRIZ, classificacao, P_NIVEL,
// P_ENCERRAMENTO, P_SEM_MOVIMENTO, P_ORDEM and P_TODAS ("S": every row, listed or not).
QStringList YearStatementSql();
// The head office's chart (P_CODIGO_EMPRESA_MATRIZ) with CONTA, the indented DESCRICAO,
// DESCRICAO_CONTA, ATIVA, NIVEL and POSSUI_FILHOS, in classification order.
QStringList PlanoDeContasSql();

// Runs the range. Throws ETrialBalanceInput for a range that runs backwards, spans more than
// twelve months or leaves the fiscal year of its first month, and for the branch lines as
// RunTrialBalance does; EDatabaseError for a database error; Exception for a month or year
// that gives no valid date.
YearResult RunYearStatement(const YearRequest& request);

// A row whose month does not open with the previous month's closing.
struct ContinuityBreak {
    size_t linha = 0;                     // index into YearResult::linhas
    size_t mes = 0;                       // the month that opens differently (1 or later)
    std::int64_t fechamentoAnterior = 0;  // the previous month's closing
    std::int64_t abertura = 0;            // this month's opening
};

struct YearCheck {
    std::vector<TrialBalanceCheck> meses;  // each month's check, as its trial balance's
    std::vector<ContinuityBreak> quebras;  // every break, by row and month
    bool confere() const;
    // The lines the command line prints: one per month, then the continuity line and one
    // line per break (account, month and the two amounts).
    QStringList texto(const YearResult& result) const;
};

// Checks the range: each month as CheckTrialBalance does, and continuity row by row.
YearCheck CheckYear(const YearResult& result, const YearRequest& request);

}  // namespace trial_balance

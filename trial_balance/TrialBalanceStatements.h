// Statements of the trial balance dialog and the run that evaluates a trial balance.
//
// Owns the text of every statement the dialog runs (companies, default branches,
// fiscal-year configuration, affiliation test, default company, branch count, branch
// check, month name, the trial balance itself and the closing-release check) and the one
// function that turns a request into an open trial balance: it validates the branch
// lines, fills key 1 of the key list, binds the parameters and opens Q_Relatorio.
// The dialog, the command line and the tests all drive RunTrialBalance.
//
// Exported: the *Sql() text functions, TrialBalanceRequest, TrialBalanceResult,
// ETrialBalanceInput, PrimeiroDiaDoMes, TrialBalanceStatements, StoreTrialBalanceBranches,
// RunTrialBalance, FormatTrialBalanceAmount, FormatTrialBalanceCents.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdint>
#include <optional>

#include "platform/core/Exception.h"
#include "platform/db/DB.h"

namespace trial_balance {

// ---- Statement texts, one line per element; every one runs on the alias Data_Base. ----

// Companies the user may choose (plain branches of another company left out), ordered
// by name. Columns CODIGO_EMPRESA, RAZAO_SOCIAL, EMPRESA, CGC, INSCRICAO_ESTADUAL.
QStringList EmpresaSql();
// Default branches of a company (parameter CODIGO_EMPRESA) plus the head office row,
// ordered by CODIGO_FILIAL.
QStringList FilialSql();
// Fiscal-year configuration of a company (EMPRESA) covering a date (DATA); DATA_INICIO
// with CODIGO_EMPRESA is the key of the row, for writing its last page back.
QStringList ImpressaoSql();
// One row when the company (codigo_empresa) is an affiliated company of a group.
QStringList ColigadaSql();
// The company a dialog opens on for a given company (CODIGO_EMPRESA): the owner of a
// plain branch, else the company itself; at most one row.
QStringList EmpresaPadraoSql();
// QTDE: active branches of a company (CODIGO_EMPRESA) plus one for the head office.
QStringList QuantidadeFiliaisSql();
// Q_Id: ID_FILIAL and RAZAO_FILIAL of an active branch code (codigo_filial, as typed)
// of a head office (codigo_empresa); the head office itself for the code 0.
QStringList IdFilialSql();
// The Portuguese month name (column MES, blank-padded) of a month and year.
QStringList NomeMesSql(int month, int year);
// Q_Relatorio: the trial balance, one row per account, in the order of ORDEM.
QStringList RelatorioSql();
// The books behind a trial balance against the journal (every origin), for each account of
// the chart (P_CODIGO_EMPRESA_MATRIZ) and each branch of key 1: the balance before the month
// (P_DATA_INICIAL) that SALDO_ANTERIOR gives against the journal's, and the month's daily
// totals against the journal's debits and credits. Only the rows that disagree, by
// classification and branch code: the database's routine CONFERE_DIARIO compares them.
QStringList ConferenciaDiarioSql();
// The same for every month from P_DATA_INICIAL to P_DATA_FINAL (the last month's first day):
// the rows that disagree with their month (MES, from 0), by month, classification and
// branch code.
QStringList ConferenciaDiarioMesesSql();
// Q_Liberacao: DATAS, the days with closing releases not yet reprocessed, or NULL.
QStringList LiberacaoSql();

// ---- The run ----

// What the user asked for. Field names follow the dialog's choices.
struct TrialBalanceRequest {
    double empresa = 0;                      // chosen company code (not its head office)
    QStringList filiais;                     // branch lines exactly as typed, one code each
    int mes = 0;                             // month, 1 to 12
    int ano = 0;                             // year
    std::optional<int> nivel;                // deepest level listed; none for every level
    std::optional<QString> classificacao;    // classification prefix, taken literally; none for all
    QChar ordem = QLatin1Char('C');          // 'C' classification order, 'A' alphabetical
    bool desconsiderarEncerramento = false;  // leave the year-closing entries out ("S")
    bool ocultarSemMovimento = true;         // hide accounts without balance or movement ("S")
    bool abertura = false;                   // opening trial balance
    QString textoAbertura;                   // reference line in opening mode, as typed
    bool textoApenasPrimeiraFolha = true;    // opening text on the first sheet only ("P")
};

// What the report needs besides the rows of Q_Relatorio.
struct TrialBalanceResult {
    QString filial;      // branch caption: "<Todas>", one branch's name or codes joined by " / "
    QString titulo;      // P_TITULO
    QString referencia;  // P_REFERENCIA
    QVariant liberacao;  // DATAS of Q_Liberacao: invalid (null) when no release is pending
    int quantidadeFiliais = 0;  // QTDE of the branch count
    int matriz = 0;             // head-office company whose chart of accounts was used
    // The warning line of a pending release, empty when there is none.
    QString avisoLiberacao() const;
};

// A choice the user has to correct: carries the message to show as typed. The dialog
// shows it, focuses the branch memo and aborts silently; the command line prints it.
class ETrialBalanceInput : public Exception {
  public:
    using Exception::Exception;
};

// The first day of the chosen month, built as the dialog builds it: the text "01/" + month
// + "/" + year read as day/month/year. Throws Exception, with a message that names the
// field ("Mês" or "Ano") and the value typed, when the month is not 1 to 12 or the year
// not 1980 to 9999 (the limits of the dialog's boxes), so no other date is ever read.
TDateTime PrimeiroDiaDoMes(int mes, int ano);

// The dialog's three query components of the trial balance, with their statements set.
class TrialBalanceStatements {
  public:
    TrialBalanceStatements();
    TQuery Q_Relatorio;
    TQuery Q_Id;
    TQuery Q_Liberacao;
};

// The branch part of a run: counts the company's branches, finds its head office, checks
// every non-blank branch line with Q_Id and stores its id under key 1 of the key list, and
// builds the branch caption. Fills filial, quantidadeFiliais and matriz of the result.
// Throws ETrialBalanceInput and EDatabaseError as RunTrialBalance does.
TrialBalanceResult StoreTrialBalanceBranches(TQuery& Q_Id, const TrialBalanceRequest& request);

// Runs a trial balance: counts the company's branches, finds its head office, checks
// every non-blank branch line with Q_Id and stores its id under key 1 of the key list,
// builds the branch caption, binds the parameters of Q_Relatorio, builds the title and
// reference, opens Q_Relatorio and then Q_Liberacao. Leaves Q_Relatorio open on the rows.
// Throws ETrialBalanceInput with "É necessário informar a filial!" when every line is
// blank (nothing stored) and "Filial (<line>) não cadastrada para empresa informada!"
// for an unknown branch (the lines above it stay stored); EDatabaseError for a database
// error (a branch line that is not a number among them); Exception for a month or year
// that gives no valid date (see PrimeiroDiaDoMes).
TrialBalanceResult RunTrialBalance(TrialBalanceStatements& statements,
                                   const TrialBalanceRequest& request);

// An amount as the report prints it: grouped thousands, two decimals, never a sign.
QString FormatTrialBalanceAmount(double amount);
// The same for an amount in whole cents, exact at any size.
QString FormatTrialBalanceCents(std::int64_t cents);

}  // namespace trial_balance

// The ECD block I of a legal entity's year: the periodic balances (I150/I155) of every
// month of a range, the result accounts before the closing entries (I350/I355) at the
// fiscal year's closing date, and the chart records they name (I050), read from the books
// by the year statement and written with the records of Records.h. The block is checked
// by verifyBlock before it is handed back or saved; a file that fails is never left.
//
// Exported: EcdRequest, EcdResult, EEcdRejected, EcdBranches, EcdNatures, BuildEcdBlock,
// SaveEcdBlock.
#pragma once

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <map>
#include <optional>

#include "ecd/Verifier.h"

namespace ecd {

struct EcdRequest {
    double empresa = 0;    // the legal entity: a head-office company
    int ano = 0;           // calendar year of the block
    int de = 1, ate = 12;  // first and last month
    QStringList filiais;   // branch codes as typed; empty: the legal entity's books
};

struct EcdResult {
    QByteArray block;                   // ISO-8859-1, CR LF
    QList<int> filiais;                 // branch codes in the books (0: head office)
    QDate inicio, fim;                  // first and last day of the periods
    std::optional<QDate> encerramento;  // DT_RES, when the closing date is in the range
    Verification verification;          // the check of the block (warnings only)
};

// A block that failed the checker: the message sums it up, FINDINGS list every failure.
class EEcdRejected : public Exception {
  public:
    EEcdRejected(const QString& message, Verification v)
        : Exception(message), verification(std::move(v)) {}
    Verification verification;
};

// The branches of the legal entity MATRIZ's centralised books: the head office (id 0) and
// every branch whose company's CNPJ shares the head office's root (its first eight
// digits), closed branches included; an affiliated company with a root of its own is left
// out. ID_FILIAL -> CODIGO_FILIAL. Throws EEcdInput when the head office has no CNPJ of
// 14 digits.
std::map<double, int> EcdBranches(int matriz);

// Natures of MATRIZ's accounts: prefix -> nature, from VELOR_FIS.NATUREZA_CONTA.
class EcdNatures {
  public:
    explicit EcdNatures(int matriz);
    // The nature of the longest prefix of CLASSIFICACAO in the table; throws EEcdInput
    // naming the account (ACCOUNT) when none matches.
    QString of(const QString& classificacao, const QString& account) const;

  private:
    std::map<QString, QString> m_byPrefix;
};

// Reads the books of REQUEST on the open alias Data_Base, proves every month's balances
// against the journal and builds the block. Throws EEcdInput (or the trial balance's
// ETrialBalanceInput for a branch list) for a request or an account that cannot go into the
// block, and for balances that disagree with the journal (naming account, branch, month
// and both amounts); EEcdRejected when the block fails its check; EDatabaseError for a
// database error.
EcdResult BuildEcdBlock(const EcdRequest& request);

// Writes BLOCK to PATH whole or not at all (BesideFile.h): a failure leaves the old file (or
// none) untouched; a link is written through, a device, FIFO or folder refused. Throws
// EWriteError.
void SaveEcdBlock(const QByteArray& block, const QString& path);

}  // namespace ecd

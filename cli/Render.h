// How the command line prints a trial balance, monthly or comparative, without a window:
// an aligned table, CSV or JSON, every amount given in whole cents and written from them.
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <cstdint>
#include <vector>

#include "cli/Command.h"
#include "trial_balance/BooksCheck.h"

namespace cli {

enum class Format { Table, Csv, Json };

// The format the options --csv and --json ask for (the table without either).
Format outputFormat(const Options& o);

// An amount as the report prints it, without sign ("1.234,50"), and its letter: "D" above
// zero, "C" below, none for zero.
QString amountText(std::int64_t cents);
QString amountLetter(std::int64_t cents);
// An amount as a JSON number, signed with debit positive.
double jsonAmount(std::int64_t cents);
// The letter of CENTS for JSON: null for zero.
QJsonValue jsonLetter(std::int64_t cents);

// One CSV field: quoted when it holds a comma, a quote or a line break.
QString csvField(const QString& v);

// One printed row: classification, reduced number and description, then amounts in cents,
// each printed with its letter (LETTERS beside them; the heading row has none).
struct PrintedRow {
    QString classificacao, conta, descricao;
    std::vector<std::int64_t> valores;
    QStringList siglas;
};

// The aligned table: a heading row (the three text columns' titles, then AMOUNT_TITLES),
// then one line per row; each amount is right-aligned and followed by a column of one
// character for its letter; trailing blanks are cut.
void printTable(QTextStream& out, const QStringList& amountTitles,
                const std::vector<PrintedRow>& rows);

// CSV: a header line (CLASSIFICACAO, CONTA, DESCRICAO, then each of AMOUNT_NAMES and
// SIGLA_ with its name), then one line per row.
void printCsv(QTextStream& out, const QStringList& amountNames,
              const std::vector<PrintedRow>& rows);

// The check of one month: aplica, confere and texto; when it applies its sums, and after a
// proof against the journal its outcome (diario).
QJsonObject checkJson(const trial_balance::TrialBalanceCheck& c);

}  // namespace cli

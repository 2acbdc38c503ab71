// The checker of any system's block I, by the form of its lines and fields (the tables of
// Records.h) and by the validator's rules for the periodic balances.
//
// Exported: Finding, Verification, verifyBlock, verifyStream, kMaxLineBytes.
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <vector>

#include "ecd/Records.h"

namespace ecd {

// The longest line read; the rest of a longer one is skipped, and it is an error.
constexpr int kMaxLineBytes = 8192;

// One failure (or warning) of a checked block. TEXT names the record, the line, the
// account and the period where they apply: "I155, linha 12, conta 1.1.01, período
// 01/2024: ...".
struct Finding {
    bool error = true;  // false: a warning, which does not fail the block
    int line = 0;       // 1-based line of the file; 0 for the block as a whole
    QString text;
};

struct Verification {
    static constexpr size_t kKeptFindings = 100;
    std::vector<Finding> findings;         // the first kKeptFindings found, in the order found
    int lines = 0;                         // lines of block I read (records beginning with I)
    int periods = 0;                       // I150 records
    int balances = 0;                      // I155 records
    int accounts = 0;                      // I050 records
    int errorCount = 0, warningCount = 0;  // all found, kept or not
    int errors() const { return errorCount; }
    int warnings() const { return warningCount; }
    bool ok() const { return errors() == 0; }
    void add(bool error, int line, QString text);
};

// Checks a block I (or a whole file holding one; records of other blocks are skipped, and
// records of block I that these rules leave alone are counted and checked for their place)
// by the form of its lines and fields and by the validator's rules for the periodic
// balances:
// - every line a record of the layout, at most kMaxLineBytes long; fields past a
//   record's own are allowed;
// - I001 first and I990 last, I990 counting the block's lines, I001 saying whether it
//   has data; records in the layout's order (the chart, the periods with their balances,
//   the closing date with its balances);
// - I050: each account once; a level-1 account without a superior, any other under a
//   declared synthetic account of a lower level; analytic accounts of natures 01, 02 and
//   03 at level 4 or deeper; from level 3 on, the superior's nature;
// - I150: one per month, whole months, contiguous, within one calendar year, each with
//   its I155 lines;
// - I155: only analytic accounts that I050 declares, once per account and cost centre in
//   a period; closing = opening + debits - credits with the sides applied; a line of zeros
//   is a warning;
// - per period: the signed openings sum to zero, the signed closings sum to zero, debits
//   equal credits; from the second period on each account opens with its closing of the
//   period before (an account absent from a period counts as zero);
// - I350 within the block's periods, I355 after an I350, only for analytic result accounts
//   (nature 04), once per account; each result account's closing of the period holding
//   DT_RES is zero.
Verification verifyBlock(const QByteArray& bytes);

// The same check of the lines read from IN, one at a time: the memory it takes is bounded
// by the chart and a month's balances, not by the file.
Verification verifyStream(QIODevice& in);

}  // namespace ecd

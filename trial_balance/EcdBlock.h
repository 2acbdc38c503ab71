// The digital bookkeeping's periodic balances (ECD, block I): the records this module
// writes and checks, each declared once as a table of its fields that the writer, the
// reader and the checker share; one formatting function per field type; the writer of a
// block framed by I001 and I990; and the checker of any such block by the validator's rules.
//
// Lines: fields between '|', the line begins and ends with '|', CR LF at the end, text in
// ISO-8859-1. Dates DDMMAAAA; amounts with a decimal comma, two decimals, no thousands
// separator and no sign (the side is the D/C field beside them, also for zero).
//
// Exported: FieldType, FieldSpec, RecordSpec, records, findRecord, formatDate,
// formatAmount, formatSide, formatSigned, parseDate, parseAmount, checkField,
// EEcdInput, BlockWriter, Finding, Verification, verifyBlock.
#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/core/Exception.h"

namespace ecd {

enum class FieldType {
    Text,    // free text
    Code,    // a code kept as written: leading zeros, no mask
    Date,    // DDMMAAAA
    Amount,  // decimal comma, up to two decimals, no sign, no thousands separator
    Side,    // D or C
    Number,  // a whole number without sign
};

struct FieldSpec {
    const char* name;     // the layout's name, e.g. "VL_SLD_INI"
    FieldType type;       // how the value is written
    int size;             // most characters (amounts: most digits)
    bool required;        // an empty value is refused
    const char* allowed;  // the values allowed, separated by blanks; nullptr: any
};

struct RecordSpec {
    const char* reg;                // "I155"
    std::vector<FieldSpec> fields;  // the fields after REG, in order
};

// Every record this module writes and checks: I001, I050, I150, I155, I350, I355, I990.
const std::vector<RecordSpec>& records();
// The record named REG, or nullptr for one this module does not know.
const RecordSpec* findRecord(const QString& reg);

// ---- One formatting function per field type ----

// DDMMAAAA.
QString formatDate(const QDate& date);
// The magnitude of CENTS with a decimal comma and two decimals: -123456 gives "1234,56".
QString formatAmount(std::int64_t cents);
// The side of CENTS: "C" below zero, else "D" (zero has a side too).
QString formatSide(std::int64_t cents);
// For messages: "1234,56 D", "0,00 D".
QString formatSigned(std::int64_t cents);

// The date of a DDMMAAAA field, none when it is not one.
std::optional<QDate> parseDate(const QString& text);
// The cents of an amount field ("1234,5", "0", "10,00"), none when it is not one or does
// not fit in 64 bits.
std::optional<std::int64_t> parseAmount(const QString& text);

// Empty when VALUE is a valid value of FIELD; else the reason, in Portuguese: an empty
// required field, a character outside ISO-8859-1, a '|' or a control character, a value
// longer than the field, or one that is not of the field's type or among its values.
QString checkField(const FieldSpec& field, const QString& value);

// A value that cannot go into the block: the message names the record, the field and the
// account, and says why.
class EEcdInput : public Exception {
  public:
    using Exception::Exception;
};

// Builds a block I: records added in order, framed by I001 (with data or without) and I990
// (the block's line count, its own line included) when it is finished.
class BlockWriter {
  public:
    // Adds one record of REG with VALUES, the fields after REG already formatted. ACCOUNT
    // names the account the line is about (classification and name), for the message.
    // Throws EEcdInput when a value breaks the record's table (checkField), or when the
    // record or its field count is unknown; the block is then unchanged.
    void add(const QString& reg, const QStringList& values, const QString& account = {});
    // Lines added so far, without the frame.
    int count() const { return static_cast<int>(m_lines.size()); }
    // The whole block, I001 first and I990 last, in ISO-8859-1 with CR LF line ends.
    QByteArray finish() const;

  private:
    std::vector<QString> m_lines;  // "|REG|...|", without the line end
};

// One failure (or warning) of a checked block. TEXT names the record, the line, the
// account and the period where they apply: "I155, linha 12, conta 1.1.01, período
// 01/2024: ...".
struct Finding {
    bool error = true;  // false: a warning, which does not fail the block
    int line = 0;       // 1-based line of the file; 0 for the block as a whole
    QString text;
};

struct Verification {
    std::vector<Finding> findings;  // in the order found
    int lines = 0;                  // lines of block I read (records beginning with I)
    int periods = 0;                // I150 records
    int balances = 0;               // I155 records
    int accounts = 0;               // I050 records
    int errors() const;
    int warnings() const;
    bool ok() const { return errors() == 0; }
};

// Checks a block I (or a whole file holding one; records of other blocks and records of
// block I that this module does not know are counted and otherwise skipped) by the form
// of its lines and fields and by the validator's rules for the periodic balances:
// - I001 first and I990 last, I990 counting the block's lines, I001 saying whether it
//   has data;
// - I050: each account once; a level-1 account without a superior, any other under a
//   declared synthetic account one level up;
// - I150: one per month, whole months, contiguous, within one calendar year, each with
//   its I155 lines;
// - I155: only analytic accounts that I050 declares, once per account and cost centre in
//   a period; closing = opening + debits - credits with the sides applied; a line of zeros
//   is a warning;
// - per period: the signed openings sum to zero, the signed closings sum to zero, debits
//   equal credits; from the second period on each account opens with its closing of the
//   period before (an account absent from a period counts as zero);
// - I350 within the block's periods, I355 after an I350, only for analytic result accounts
//   (nature 04), once per account; the result accounts' closings of the period holding
//   DT_RES sum to zero.
Verification verifyBlock(const QByteArray& bytes);

}  // namespace ecd

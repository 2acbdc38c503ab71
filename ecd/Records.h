// The digital bookkeeping's periodic balances (ECD, block I): the records this module
// writes and checks, each declared once as a table of its fields that the writer, the
// reader and the checker share; and one formatting function per field type.
//
// Lines: fields between '|', the line begins and ends with '|', CR LF at the end, text in
// ISO-8859-1. Dates DDMMAAAA; amounts with a decimal comma, two decimals, no thousands
// separator and no sign (the side is the D/C field beside them, also for zero).
//
// Exported: FieldType, FieldSpec, RecordSpec, records, findRecord, formatDate,
// formatAmount, formatSide, formatSigned, parseDate, parseAmount, checkField,
// EEcdInput.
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

}  // namespace ecd

// Oracle built-in functions as SQLite functions, plus the helpers the dialect's rewrites
// call (ORA_SYSDATE, ORA_USER, ORA_CONCAT, ORA_ASSIGN) and an exact SUM. Values follow
// the engine's conventions: dates are ISO text "YYYY-MM-DD HH:MM:SS", numbers are
// INTEGER or REAL, and an empty text counts as NULL, as in Oracle.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

struct sqlite3;
namespace server {
class Connection;
}

namespace oracle {

// Registers every function on a raw connection, once (a second call does nothing).
// NOW gives the server clock in seconds since the epoch, local time; USER the connected
// user. Also turns on case-sensitive LIKE and turns off double-quoted strings.
void registerFunctions(sqlite3* db, std::function<std::int64_t()> now,
                       std::function<std::string()> user);

// Engine date text <-> Qt date-times.
std::optional<QDateTime> parseIsoDateTime(const QString& text);
QString isoDateTime(const QDateTime& value);

// Oracle's text of a number (implicit conversion): integers as digits, others with
// the decimal comma and without a leading zero (",5").
QString numberText(double value);

// The twelve month names as TO_CHAR writes them for an NLS_DATE_LANGUAGE setting
// ("nls_date_language=Portuguese"; empty: Portuguese) and the element MONTH or MON in its
// case (Month, month, ...), padded as TO_CHAR pads them. False for anything else.
bool monthNames(const QString& nls, const QString& element, QStringList& out);

// Decimal rounding half away from zero, or truncation, to DIGITS places (may be
// negative), exact on the decimal text of the value (2.675 rounds to 2.68).
double roundDecimal(double value, int digits, bool truncate = false);

}  // namespace oracle

// Registers the Oracle functions on the engine connection (idempotent).
void registerOracleFunctions(server::Connection& connection);

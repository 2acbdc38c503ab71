// The module's one number and date format (decimal comma, thousands dot, "dd/mm/yyyy"),
// day-count date-times, and the conversions every layer reads them through.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

// A date-time as a day count since 30/12/1899, the time of day as the fraction.
using TDateTime = double;

struct TFormatSettings {
    QChar DecimalSeparator = QLatin1Char(',');   // decimal separator of every number text
    QChar ThousandSeparator = QLatin1Char('.');  // thousands separator of formatted numbers
    QString ShortDateFormat = QStringLiteral("dd/mm/yyyy");  // date part of date texts
    QString LongTimeFormat = QStringLiteral("hh:nn:ss");     // time part of date-time texts
};

// The module-wide settings; changing them changes every conversion below.
TFormatSettings& FormatSettings();

// Day counts <-> Qt date-times (local time, no time zone conversion).
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second,
                         int msec = 0);
QDateTime DateTimeToQDateTime(TDateTime value);
// The date part alone, by arithmetic: no time zone look-up, for reading many rows.
QDate DateTimeToQDate(TDateTime value);
TDateTime QDateTimeToDateTime(const QDateTime& value);
TDateTime QDateToDateTime(QDate value);
TDateTime Now();  // the local computer's clock

// Formats with Delphi-style masks: "dd/mm/yyyy hh:nn", "yyyy", "mmmm" (Portuguese month name).
QString FormatDateTime(const QString& format, TDateTime value);
QString DateToStr(TDateTime value);      // ShortDateFormat
QString DateTimeToStr(TDateTime value);  // date, then the time when it is not midnight
// Reads a text in ShortDateFormat (day, month, year; time optional); false when it is not a date.
bool TryStrToDate(const QString& text, TDateTime& out);
TDateTime StrToDate(const QString& text);  // throws Exception on a bad date

// Delphi-style number masks: "0", "0.00", "#,##0.00", ",0.00", up to three sections
// "positive;negative;zero" (a negative section prints without sign unless it has one).
QString FormatFloat(const QString& format, double value);
QString FloatToStr(double value);  // shortest text, decimal separator of the settings
bool TryStrToFloat(const QString& text, double& out);  // accepts the decimal separator
double StrToFloat(const QString& text);                // throws Exception on a bad number

// The module's variant-to-text conversion: integers as digits, floats with the decimal
// separator, dates in ShortDateFormat (and the time when not midnight), text unchanged,
// null as an empty text.
QString VarToStr(const QVariant& value);

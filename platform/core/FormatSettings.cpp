// Number and date formats of the module, and day-count date-times.
#include "platform/core/FormatSettings.h"

#include <QRegularExpression>
#include <QStringList>
#include <cmath>

#include "platform/core/Exception.h"

namespace {

// Day 0 of the count, so 1/1/1900 is 2. Being a local static, it is built on the first call and
// does not depend on the order of static initialisers.
const QDateTime& epoch() {
    static const QDateTime e(QDate(1899, 12, 30), QTime(0, 0));
    return e;
}

const char* const kMonthNames[] = {"janeiro",  "fevereiro", "março",    "abril",
                                   "maio",     "junho",     "julho",    "agosto",
                                   "setembro", "outubro",   "novembro", "dezembro"};

QString pad(int value, int width) {
    return QString::number(value).rightJustified(width, QLatin1Char('0'));
}

// One section of a number mask, taken apart: the literal text around the digits, the least number
// of integer digits, and the least and greatest number of decimals.
struct NumberSection {
    QString prefix, suffix;
    int minInt = 0;
    int minDec = 0;
    int maxDec = 0;
    bool thousands = false;
};

// The mask runs from the first to the last of the characters 0 # . and comma; what lies outside is
// literal text. For "#,##0.00 kg" this gives minInt 1, minDec and maxDec 2, thousands set and the
// suffix " kg".
NumberSection parseSection(const QString& s) {
    NumberSection r;
    int first = -1, last = -1;
    for (int i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == QLatin1Char('0') || c == QLatin1Char('#') || c == QLatin1Char('.') ||
            c == QLatin1Char(',')) {
            if (first < 0) first = i;
            last = i;
        }
    }
    // A section without placeholders is all prefix. With the value 0, formatSection then adds no
    // digits, so a zero section of "-" prints just "-".
    if (first < 0) {
        r.prefix = s;
        return r;
    }
    r.prefix = s.left(first);
    r.suffix = s.mid(last + 1);
    bool afterPoint = false;
    for (int i = first; i <= last; ++i) {
        const QChar c = s[i];
        if (c == QLatin1Char('.')) {
            afterPoint = true;
        } else if (c == QLatin1Char(',')) {
            if (!afterPoint) r.thousands = true;
        } else if (c == QLatin1Char('0')) {
            if (afterPoint) {
                ++r.minDec;
                ++r.maxDec;
            } else {
                ++r.minInt;
            }
        } else if (c == QLatin1Char('#')) {
            // An optional decimal raises only the maximum; formatSection cuts its trailing zeros
            // again. An optional integer digit needs no count, as the integer part is never
            // shortened.
            if (afterPoint) ++r.maxDec;
        }
    }
    return r;
}

QString formatSection(const NumberSection& sec, double absValue) {
    QString digits = QString::number(absValue, 'f', sec.maxDec);
    QString intPart = digits, decPart;
    const int dot = digits.indexOf(QLatin1Char('.'));
    if (dot >= 0) {
        intPart = digits.left(dot);
        decPart = digits.mid(dot + 1);
    }
    while (decPart.size() > sec.minDec && decPart.endsWith(QLatin1Char('0'))) decPart.chop(1);
    // Without a required integer digit, a lone zero disappears: 0.5 under "#.00" prints ",50".
    if (intPart == QLatin1String("0") && sec.minInt == 0) intPart.clear();
    intPart = intPart.rightJustified(sec.minInt, QLatin1Char('0'));
    if (sec.thousands && intPart.size() > 3) {
        QString grouped;
        int count = 0;
        for (int i = intPart.size() - 1; i >= 0; --i) {
            grouped.prepend(intPart[i]);
            // Counts digits from the right; the test on i keeps a separator from leading the
            // number, so 123456 gives "123.456" and not ".123.456".
            if (++count % 3 == 0 && i > 0) grouped.prepend(FormatSettings().ThousandSeparator);
        }
        intPart = grouped;
    }
    QString out = sec.prefix + intPart;
    if (!decPart.isEmpty()) out += FormatSettings().DecimalSeparator + decPart;
    return out + sec.suffix;
}

}  // namespace

TFormatSettings& FormatSettings() {
    // Callers get a reference to the single instance, so an assignment through it takes effect in
    // the next conversion.
    static TFormatSettings settings;
    return settings;
}

TDateTime EncodeDate(int year, int month, int day) {
    return QDateToDateTime(QDate(year, month, day));
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec) {
    return QDateTimeToDateTime(
        QDateTime(QDate(year, month, day), QTime(hour, minute, second, msec)));
}

QDateTime DateTimeToQDateTime(TDateTime value) {
    // Floor, not truncation, keeps the time of day positive before the epoch: -0.75 is day -1 plus
    // 0.25, which is 29/12/1899 at 06:00. QDateTimeToDateTime builds its values the same way.
    const double days = std::floor(value);
    // Rounding to whole milliseconds absorbs the inexact binary fraction. The result can reach a
    // full 86400000, and addMSecs then carries it into the next day.
    const qint64 msecs = std::llround((value - days) * 86400000.0);
    return epoch().addDays(static_cast<qint64>(days)).addMSecs(msecs);
}

QDate DateTimeToQDate(TDateTime value) {
    double days = std::floor(value);
    // A fraction that rounds to a whole day is the next day, as DateTimeToQDateTime has it.
    if (std::llround((value - days) * 86400000.0) >= 86400000) days += 1;
    return epoch().date().addDays(static_cast<qint64>(days));
}

TDateTime QDateTimeToDateTime(const QDateTime& value) {
    const qint64 days = epoch().date().daysTo(value.date());
    const double frac = value.time().msecsSinceStartOfDay() / 86400000.0;
    return static_cast<double>(days) + frac;
}

// daysTo gives 0 when the date is invalid, the same value as 30/12/1899, so callers must check
// validity beforehand, as TryStrToDate does.
TDateTime QDateToDateTime(QDate value) { return static_cast<double>(epoch().date().daysTo(value)); }

TDateTime Now() { return QDateTimeToDateTime(QDateTime::currentDateTime()); }

// Walks the mask in runs of one repeated letter, ignoring case; the length of a run chooses
// between padded and plain output. Runs that are not field letters are copied as they stand.
QString FormatDateTime(const QString& format, TDateTime value) {
    const QDateTime dt = DateTimeToQDateTime(value);
    const QDate d = dt.date();
    const QTime t = dt.time();
    QString out;
    bool lastWasHour = false;
    for (int i = 0; i < format.size();) {
        const QChar c = format[i].toLower();
        int n = 1;
        while (i + n < format.size() && format[i + n].toLower() == c) ++n;
        if (c == QLatin1Char('d')) {
            out += n >= 2 ? pad(d.day(), 2) : QString::number(d.day());
        } else if (c == QLatin1Char('m')) {
            // After an hour field, one or two letters m mean minutes: at 16:05 on a day in March,
            // "hh:mm" gives "16:05", while the mm of "dd/mm" gives "03".
            if (lastWasHour && n <= 2) {
                out += n == 2 ? pad(t.minute(), 2) : QString::number(t.minute());
            } else if (n >= 4) {
                out += QString::fromUtf8(kMonthNames[d.month() - 1]);
            } else {
                out += n == 2 ? pad(d.month(), 2) : QString::number(d.month());
            }
        } else if (c == QLatin1Char('y')) {
            out += n >= 3 ? pad(d.year(), 4) : pad(d.year() % 100, 2);
        } else if (c == QLatin1Char('h')) {
            out += n >= 2 ? pad(t.hour(), 2) : QString::number(t.hour());
        } else if (c == QLatin1Char('n')) {
            out += n >= 2 ? pad(t.minute(), 2) : QString::number(t.minute());
        } else if (c == QLatin1Char('s')) {
            out += n >= 2 ? pad(t.second(), 2) : QString::number(t.second());
        } else {
            out += format.mid(i, n);
        }
        // Blanks and colons leave the flag alone so that it survives from the hour to the minutes;
        // every other run, the minutes included, resets it.
        if (c != QLatin1Char(' ') && c != QLatin1Char(':')) lastWasHour = (c == QLatin1Char('h'));
        i += n;
    }
    return out;
}

QString DateToStr(TDateTime value) {
    return FormatDateTime(FormatSettings().ShortDateFormat, value);
}

QString DateTimeToStr(TDateTime value) {
    QString out = DateToStr(value);
    if (DateTimeToQDateTime(value).time().msecsSinceStartOfDay() != 0)
        out += QLatin1Char(' ') + FormatDateTime(FormatSettings().LongTimeFormat, value);
    return out;
}

// The output is written only on success, so a caller's value survives a refused text. The date may
// be separated by slash, hyphen or dot, whatever ShortDateFormat uses.
bool TryStrToDate(const QString& text, TDateTime& out) {
    // Day, month and year in the order of ShortDateFormat; an optional time after a blank.
    const QString trimmed = text.trimmed();
    const QStringList parts = trimmed.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.isEmpty() || parts.size() > 2) return false;
    QStringList dmy = parts[0].split(QRegularExpression(QStringLiteral("[/\\-.]")));
    if (dmy.size() != 3) return false;
    const QString fmt = FormatSettings().ShortDateFormat.toLower();
    const int posD = fmt.indexOf(QLatin1Char('d')), posM = fmt.indexOf(QLatin1Char('m')),
              posY = fmt.indexOf(QLatin1Char('y'));
    // Counts how many of the three letters come earlier in the format, which is the index of that
    // field in the text. "dd/mm/yyyy" gives 0, 1, 2 for day, month, year; "yyyy-mm-dd" gives 2, 1,
    // 0.
    auto rank = [&](int p) { return (p > posD) + (p > posM) + (p > posY); };
    bool okD, okM, okY;
    const int day = dmy[rank(posD)].toInt(&okD);
    const int month = dmy[rank(posM)].toInt(&okM);
    int year = dmy[rank(posY)].toInt(&okY);
    if (!okD || !okM || !okY) return false;
    // Judged by the digits written, not by the value: "24" becomes 2024, while "0024" stays the
    // year 24.
    if (dmy[rank(posY)].size() <= 2) year += 2000;
    const QDate date(year, month, day);
    if (!date.isValid()) return false;
    QTime time(0, 0);
    if (parts.size() == 2) {
        const QStringList hms = parts[1].split(QLatin1Char(':'));
        if (hms.size() < 2 || hms.size() > 3) return false;
        // Seconds are optional, so their flag starts true and "16:05" passes without a third part.
        bool okH, okN, okS = true;
        const int h = hms[0].toInt(&okH), n = hms[1].toInt(&okN);
        const int s = hms.size() == 3 ? hms[2].toInt(&okS) : 0;
        if (!okH || !okN || !okS) return false;
        time = QTime(h, n, s);
        if (!time.isValid()) return false;
    }
    out = QDateTimeToDateTime(QDateTime(date, time));
    return true;
}

TDateTime StrToDate(const QString& text) {
    TDateTime out = 0;
    if (!TryStrToDate(text, out))
        throw Exception(QStringLiteral("'%1' não é uma data válida").arg(text));
    return out;
}

QString FormatFloat(const QString& format, double value) {
    const QStringList sections = format.split(QLatin1Char(';'));
    // The negative section receives the absolute value and supplies its own sign or brackets: -5
    // under "0.00;(0.00)" prints "(5,00)". An empty section falls back to the first one.
    if (value < 0 && sections.size() >= 2 && !sections[1].isEmpty())
        return formatSection(parseSection(sections[1]), -value);
    if (value == 0 && sections.size() >= 3 && !sections[2].isEmpty())
        return formatSection(parseSection(sections[2]), 0);
    const NumberSection sec = parseSection(sections[0]);
    QString text = formatSection(sec, std::fabs(value));
    if (value < 0) {
        // No sign when the value rounds to zero.
        const QString zero = formatSection(sec, 0);
        // The sign goes before the prefix as well: -5 under "R$ 0.00" gives "-R$ 5,00".
        if (text != zero) text.prepend(QLatin1Char('-'));
    }
    return text;
}

QString FloatToStr(double value) {
    // Fifteen significant digits hide binary noise, so 0.1 + 0.2 reads as 0.3.
    QString text = QString::number(value, 'g', 15);
    // Large values would come out with an exponent: 1e15 is written again as
    // "1000000000000000.000000" and trimmed below.
    if (text.contains(QLatin1Char('e'))) text = QString::number(value, 'f', 6);
    // Zeros are cut only after a decimal point; otherwise 100 would become 1. The separator is
    // replaced last because this trimming looks for the point.
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0'))) text.chop(1);
        if (text.endsWith(QLatin1Char('.'))) text.chop(1);
    }
    text.replace(QLatin1Char('.'), FormatSettings().DecimalSeparator);
    return text;
}

bool TryStrToFloat(const QString& text, double& out) {
    QString t = text.trimmed();
    if (t.isEmpty()) return false;
    t.replace(FormatSettings().DecimalSeparator, QLatin1Char('.'));
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (ok) out = v;
    return ok;
}

double StrToFloat(const QString& text) {
    double out = 0;
    if (!TryStrToFloat(text, out))
        throw Exception(QStringLiteral("'%1' não é um número válido").arg(text));
    return out;
}

QString VarToStr(const QVariant& value) {
    // Tested before the type, since a null variant can still carry one and would otherwise be
    // converted as a value, a null double printing "0".
    if (!value.isValid() || value.isNull()) return QString();
    switch (value.metaType().id()) {
        case QMetaType::Double:
        case QMetaType::Float:
            return FloatToStr(value.toDouble());
        case QMetaType::QDateTime:
            return DateTimeToStr(QDateTimeToDateTime(value.toDateTime()));
        case QMetaType::QDate:
            return DateToStr(QDateToDateTime(value.toDate()));
        default:
            return value.toString();
    }
}

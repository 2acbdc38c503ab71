// Oracle built-in functions registered on the engine connection (see OracleFunctions.h).
#include "platform/db/OracleFunctions.h"

#include <sqlite3.h>

#include <QRegularExpression>
#include <QStringList>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/db/Types.h"
#include "server/Connection.h"

namespace oracle {
namespace {

// ---------------------------------------------------------------- values

bool isNull(sqlite3_value* v) {
    // Oracle has no empty string, so TEXT of zero bytes counts as NULL like a real NULL; a
    // zero-length BLOB does not.
    const int t = sqlite3_value_type(v);
    return t == SQLITE_NULL || (t == SQLITE_TEXT && sqlite3_value_bytes(v) == 0);
}

// The byte count goes along, so text after an embedded NUL is kept, and the QString is a copy that
// outlives SQLite's buffer.
QString textOf(sqlite3_value* v) {
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(v)),
                             sqlite3_value_bytes(v));
}

// Functions that answer with text end here, which turns an empty result into NULL, as Oracle does.
void resultText(sqlite3_context* ctx, const QString& s) {
    if (s.isEmpty()) {
        sqlite3_result_null(ctx);
        return;
    }
    const QByteArray b = s.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes; they belong to a local that is gone when this
    // returns.
    sqlite3_result_text(ctx, b.constData(), b.size(), SQLITE_TRANSIENT);
}

// A whole value becomes an INTEGER, so 12.0 reads back as 12. The bound 9e15 lies just under 2^53,
// up to which a double holds whole numbers exactly; larger, fractional and non-finite values stay
// REAL.
void resultNumber(sqlite3_context* ctx, double v) {
    if (std::isfinite(v) && std::floor(v) == v && std::fabs(v) < 9e15)
        sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(v));
    else
        sqlite3_result_double(ctx, v);
}

// This only records the error in the context and does not leave the calling function, so callers
// must return right after it. The -1 means the text ends at its NUL.
void fail(sqlite3_context* ctx, const char* text) { sqlite3_result_error(ctx, text, -1); }

// Parses an Oracle number text: blanks around, sign, digits, one decimal separator
// (comma or point; with both, the point groups thousands), exponent.
std::optional<double> parseNumber(QString s) {
    s = s.trimmed();
    if (s.isEmpty()) return std::nullopt;
    // "1.234,56" loses its point here and becomes "1234.56" on the next line. "1.234" has no
    // comma, so its point stays the decimal separator and it reads as 1.234.
    if (s.contains(QLatin1Char(',')) && s.contains(QLatin1Char('.'))) s.remove(QLatin1Char('.'));
    s.replace(QLatin1Char(','), QLatin1Char('.'));
    static const QRegularExpression re(
        QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    if (!re.match(s).hasMatch()) return std::nullopt;
    bool ok = false;
    // A well-formed text can still be out of range: "1e999" passes the pattern but clears ok.
    const double d = s.toDouble(&ok);
    return ok ? std::optional<double>(d) : std::nullopt;
}

// The numeric value of an argument: numbers as they are, text when it reads as a number.
std::optional<double> numberOf(sqlite3_value* v) {
    // NULL and BLOB give no value, the same answer as text that is not a number; callers tell NULL
    // apart beforehand with isNull.
    switch (sqlite3_value_type(v)) {
        case SQLITE_INTEGER:
            return static_cast<double>(sqlite3_value_int64(v));
        case SQLITE_FLOAT:
            return sqlite3_value_double(v);
        case SQLITE_TEXT:
            return parseNumber(textOf(v));
        default:
            return std::nullopt;
    }
}

// The text of an argument, numbers as Oracle writes them.
QString stringOf(sqlite3_value* v) {
    // NULL becomes an empty string, which lets fnConcat skip it. A fraction goes through
    // numberText, so 0.5 is ",5" here.
    switch (sqlite3_value_type(v)) {
        case SQLITE_INTEGER:
            return QString::number(sqlite3_value_int64(v));
        case SQLITE_FLOAT:
            return numberText(sqlite3_value_double(v));
        case SQLITE_NULL:
            return QString();
        default:
            return textOf(v);
    }
}

// Only the ISO form counts as a date. "05/03/2024" is plain text to this function and is read as a
// date only by parseDefaultDate or with a format.
std::optional<QDateTime> dateOf(sqlite3_value* v) {
    if (sqlite3_value_type(v) != SQLITE_TEXT) return std::nullopt;
    return parseIsoDateTime(textOf(v));
}

// The bytes of a text argument when every one is ASCII (one byte, one character), so
// that positions and lengths can be taken on the bytes; null for anything else.
const char* asciiText(sqlite3_value* v, int& size) {
    // For anything but TEXT the size is left untouched, so callers may read it only when the
    // pointer is not null. The pointer is SQLite's own buffer and must not be kept after the call.
    if (sqlite3_value_type(v) != SQLITE_TEXT) return nullptr;
    const auto* p = sqlite3_value_text(v);
    size = sqlite3_value_bytes(v);
    for (int i = 0; i < size; ++i)
        if (p[i] >= 0x80) return nullptr;
    return reinterpret_cast<const char*>(p);
}

// Looks at the storage class only: the text '12' is not numeric here, although numberOf would read
// it.
bool isNumeric(sqlite3_value* v) {
    const int t = sqlite3_value_type(v);
    return t == SQLITE_INTEGER || t == SQLITE_FLOAT;
}

bool anyNull(int argc, sqlite3_value** argv) {
    for (int i = 0; i < argc; ++i)
        if (isNull(argv[i])) return true;
    return false;
}

// ---------------------------------------------------------------- dates

struct Language {
    // Twelve names, January at index 0.
    const char* const* months;
    const char* const* days;  // Sunday first
};
// The names are kept in lower case; caseLike gives them the case of the format element.
const char* const kMonthsPt[] = {"janeiro",  "fevereiro", "março",    "abril",
                                 "maio",     "junho",     "julho",    "agosto",
                                 "setembro", "outubro",   "novembro", "dezembro"};
const char* const kDaysPt[] = {"domingo",      "segunda-feira", "terça-feira", "quarta-feira",
                               "quinta-feira", "sexta-feira",   "sábado"};
const char* const kMonthsEn[] = {"january",   "february", "march",    "april",
                                 "may",       "june",     "july",     "august",
                                 "september", "october",  "november", "december"};
const char* const kDaysEn[] = {"sunday",   "monday", "tuesday", "wednesday",
                               "thursday", "friday", "saturday"};
const Language kPortuguese{kMonthsPt, kDaysPt};
const Language kEnglish{kMonthsEn, kDaysEn};

// Counts characters, not UTF-8 bytes, so "março" is 5 wide. The Portuguese days give 13, from
// "segunda-feira", and the months of both languages give 9.
int longest(const char* const* names, int count) {
    int w = 0;
    for (int i = 0; i < count; ++i)
        w = std::max<int>(w, static_cast<int>(QString::fromUtf8(names[i]).size()));
    return w;
}

// "nls_date_language=Portuguese" and the like; Portuguese when absent.
bool languageOf(const QString& nls, const Language*& out) {
    // Set before any check, so the caller holds a valid table even when the result is false.
    out = &kPortuguese;
    if (nls.trimmed().isEmpty()) return true;
    // The quotes around the language are optional, and the lazy group leaves trailing blanks out
    // of the name compared below.
    static const QRegularExpression re(
        QStringLiteral("^\\s*NLS_DATE_LANGUAGE\\s*=\\s*'?\\s*([A-Z ]+?)\\s*'?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(nls);
    if (!m.hasMatch()) return false;
    const QString lang = m.captured(1).toUpper();
    if (lang == QLatin1String("PORTUGUESE") || lang == QLatin1String("BRAZILIAN PORTUGUESE"))
        out = &kPortuguese;
    else if (lang == QLatin1String("ENGLISH") || lang == QLatin1String("AMERICAN"))
        out = &kEnglish;
    else
        return false;
    return true;
}

// Applies the letter case of a format element ("MONTH", "Month", "month") to a name.
QString caseLike(const QString& element, const QString& name) {
    // Two leading capitals mean all capitals: "MONTH" gives "MARÇO", "Month" gives "Março" and
    // "month" gives "março". The element must not be empty, which holds for the non-literal
    // elements of dateElements.
    if (element.size() >= 2 && element[0].isUpper() && element[1].isUpper()) return name.toUpper();
    if (element[0].isUpper()) return name.left(1).toUpper() + name.mid(1).toLower();
    return name.toLower();
}

// Splits a date format into elements; quoted text and punctuation stay literal.
struct Element {
    QString text;
    bool literal;
};

bool dateElements(const QString& fmt, std::vector<Element>& out) {
    // The first match wins, so a longer name must stand before its own beginning: YYYY before YY,
    // MONTH before MON, HH24 and HH12 before HH. With HH first, "HH24" would leave "24" behind and
    // the format would be refused.
    static const char* const names[] = {"YYYY", "MONTH", "HH24", "HH12", "YY", "MM", "MON",
                                        "DD",   "DAY",   "DY",   "HH",   "MI", "SS", "FM"};
    int i = 0;
    while (i < fmt.size()) {
        const QChar c = fmt[i];
        if (c == QLatin1Char('"')) {
            const int end = fmt.indexOf(QLatin1Char('"'), i + 1);
            // A quote that is never closed makes the whole format invalid.
            if (end < 0) return false;
            out.push_back({fmt.mid(i + 1, end - i - 1), true});
            i = end + 1;
            continue;
        }
        if (QStringLiteral("/-:,.; ").contains(c)) {
            out.push_back({QString(c), true});
            ++i;
            continue;
        }
        bool found = false;
        for (const char* n : names) {
            const int len = static_cast<int>(strlen(n));
            // Near the end of the format mid() returns a shorter piece, which cannot equal the
            // name, so no bounds check is needed.
            if (fmt.mid(i, len).compare(QLatin1String(n), Qt::CaseInsensitive) == 0) {
                // The element keeps the spelling of the format, because caseLike needs its letter
                // case later.
                out.push_back({fmt.mid(i, len), false});
                i += len;
                found = true;
                break;
            }
        }
        // One unknown letter refuses the whole format; the callers turn that into their ORA error.
        if (!found) return false;
    }
    return true;
}

// Appends to the output and does not clear it first. The format is split before anything is
// written, so a refused format leaves the output as it was.
bool formatDate(const QDateTime& dt, const QString& fmt, const Language& lang, QString& out) {
    std::vector<Element> els;
    if (!dateElements(fmt, els)) return false;
    // FM is a switch: each occurrence turns the padding off or on again for the elements after it.
    // On 5 March, "DD/FMMM" gives "05/3".
    bool fm = false;
    const QDate d = dt.date();
    const QTime t = dt.time();
    for (const Element& e : els) {
        if (e.literal) {
            out += e.text;
            continue;
        }
        const QString u = e.text.toUpper();
        auto num = [&](int v, int width) {
            out +=
                fm ? QString::number(v) : QStringLiteral("%1").arg(v, width, 10, QLatin1Char('0'));
        };
        if (u == QLatin1String("FM"))
            fm = !fm;
        else if (u == QLatin1String("YYYY"))
            out += QStringLiteral("%1").arg(d.year(), 4, 10, QLatin1Char('0'));
        else if (u == QLatin1String("YY"))
            num(d.year() % 100, 2);
        else if (u == QLatin1String("MM"))
            num(d.month(), 2);
        else if (u == QLatin1String("DD"))
            num(d.day(), 2);
        else if (u == QLatin1String("HH24"))
            num(t.hour(), 2);
        else if (u == QLatin1String("HH") || u == QLatin1String("HH12"))
            num(t.hour() % 12 == 0 ? 12 : t.hour() % 12, 2);
        else if (u == QLatin1String("MI"))
            num(t.minute(), 2);
        else if (u == QLatin1String("SS"))
            num(t.second(), 2);
        else if (u == QLatin1String("MONTH") || u == QLatin1String("DAY")) {
            const bool month = u == QLatin1String("MONTH");
            // Qt numbers the days 1 for Monday to 7 for Sunday; the remainder by 7 moves Sunday to
            // index 0, where the tables have it.
            const QString name = QString::fromUtf8(month ? lang.months[d.month() - 1]
                                                         : lang.days[d.dayOfWeek() % 7]);
            // Without FM the name is filled with blanks to the longest one of its language, so
            // columns line up: "maio" takes 9 places in Portuguese.
            QString s = caseLike(e.text, name);
            if (!fm)
                s = s.leftJustified(month ? longest(lang.months, 12) : longest(lang.days, 7),
                                    QLatin1Char(' '));
            out += s;
        } else if (u == QLatin1String("MON") || u == QLatin1String("DY")) {
            // The short forms are the first three letters of the full name, "mar" or "sáb", so
            // they need no padding.
            const bool month = u == QLatin1String("MON");
            const QString name =
                QString::fromUtf8(month ? lang.months[d.month() - 1] : lang.days[d.dayOfWeek() % 7])
                    .left(3);
            out += caseLike(e.text, name);
        }
    }
    return true;
}

// Reads a date with a format; separators match loosely, as Oracle's do.
std::optional<QDateTime> parseDate(const QString& text, const QString& fmt, const Language& lang) {
    // The format drives the reading: each element consumes text from position i, and the first one
    // that finds nothing suitable ends the attempt with no date.
    std::vector<Element> els;
    if (!dateElements(fmt, els)) return std::nullopt;
    // A part that the format does not name keeps its value from here: "03/2024" with "MM/YYYY"
    // gives the first of March 2024 at midnight.
    int year = 1, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    bool pm = false, twelve = false;
    int i = 0;
    const QString s = text.trimmed();
    // Takes at least one and at most maxLen digits from position i. Fewer digits are accepted, so
    // "5/3/2024" fits "DD/MM/YYYY"; the limit is what lets "05032024" be split by "DDMMYYYY".
    auto digits = [&](int maxLen, int& out) {
        int j = i;
        while (j < s.size() && j - i < maxLen && s[j].isDigit()) ++j;
        if (j == i) return false;
        out = s.mid(i, j - i).toInt();
        i = j;
        return true;
    };
    for (const Element& e : els) {
        if (e.literal) {
            while (i < s.size() && !s[i].isLetterOrNumber()) ++i;
            continue;
        }
        const QString u = e.text.toUpper();
        bool ok = true;
        if (u == QLatin1String("FM")) continue;
        if (u == QLatin1String("YYYY"))
            ok = digits(4, year);
        else if (u == QLatin1String("YY")) {
            ok = digits(2, year);
            // Two-digit years always fall in this century: "24" is 2024 and "99" is 2099.
            year += 2000;
        } else if (u == QLatin1String("MM"))
            ok = digits(2, month);
        else if (u == QLatin1String("DD"))
            ok = digits(2, day);
        else if (u == QLatin1String("HH24"))
            ok = digits(2, hour);
        else if (u == QLatin1String("HH") || u == QLatin1String("HH12")) {
            ok = digits(2, hour);
            twelve = true;
        } else if (u == QLatin1String("MI"))
            ok = digits(2, minute);
        else if (u == QLatin1String("SS"))
            ok = digits(2, second);
        else if (u == QLatin1String("MONTH") || u == QLatin1String("MON")) {
            ok = false;
            for (int m = 0; m < 12 && !ok; ++m) {
                // Month names are compared without regard to case, and the position advances by
                // the length of the name found, so the next element starts right after it.
                const QString name = QString::fromUtf8(lang.months[m]);
                const QString cand = u == QLatin1String("MON") ? name.left(3) : name;
                if (s.mid(i, cand.size()).compare(cand, Qt::CaseInsensitive) == 0) {
                    month = m + 1;
                    i += static_cast<int>(cand.size());
                    ok = true;
                }
            }
        } else {
            // DAY and DY can be written by formatDate but not read here: a format that contains
            // one gives no date.
            ok = false;
        }
        if (!ok) return std::nullopt;
    }
    while (i < s.size() && s[i].isSpace()) ++i;
    // Text left over after the last element is a mismatch: "05/03/2024 10:20" does not fit
    // "DD/MM/YYYY". parseDefaultDate depends on this to avoid dropping a time silently.
    if (i != s.size()) return std::nullopt;
    if (twelve) {
        if (hour < 1 || hour > 12) return std::nullopt;
        hour = (hour % 12) + (pm ? 12 : 0);
    }
    const QDate d(year, month, day);
    const QTime t(hour, minute, second);
    // The parts were read without range checks, so 31/02 or minute 75 is caught here.
    if (!d.isValid() || !t.isValid()) return std::nullopt;
    return QDateTime(d, t);
}

// A date without a format: the session's "dd/mm/yyyy" (with an optional time) or ISO.
std::optional<QDateTime> parseDefaultDate(const QString& text) {
    // A text fits at most one of these forms, because parseDate rejects both a missing part and a
    // leftover one. The session formats are all numeric, so the language passed to them has no
    // effect.
    if (auto iso = parseIsoDateTime(text)) return iso;
    for (const char* f : {"DD/MM/YYYY HH24:MI:SS", "DD/MM/YYYY HH24:MI", "DD/MM/YYYY"})
        if (auto d = parseDate(text, QString::fromLatin1(f), kPortuguese)) return d;
    return std::nullopt;
}

// ---------------------------------------------------------------- number masks

// TO_CHAR of a number with a mask of 9, 0, G, D, comma and point, optionally FM.
bool formatNumber(double value, QString mask, QString& out) {
    bool fm = false;
    // FM is recognised only at the start of the mask and is cut off here, so the positions below
    // count from the first digit mark.
    if (mask.startsWith(QLatin1String("FM"), Qt::CaseInsensitive)) {
        fm = true;
        mask = mask.mid(2);
    }
    mask = mask.toUpper();
    int dpos = -1;
    for (int i = 0; i < mask.size(); ++i) {
        const QChar c = mask[i];
        if (c == QLatin1Char('D') || c == QLatin1Char('.')) {
            // A second decimal mark makes the mask invalid, whether it is D or a point.
            if (dpos >= 0) return false;
            dpos = i;
        } else if (!QStringLiteral("90G,").contains(c)) {
            return false;
        }
    }
    const QString intMask = dpos < 0 ? mask : mask.left(dpos);
    const QString fracMask = dpos < 0 ? QString() : mask.mid(dpos + 1);
    // A group separator is allowed before the decimal mark only.
    for (QChar c : fracMask)
        if (c != QLatin1Char('9') && c != QLatin1Char('0')) return false;
    const int fracDigits = static_cast<int>(fracMask.size());
    // Rounding comes before the digits are laid out, because it can add one: 9.995 with "9.99"
    // becomes 10.00, which no longer fits the single integer position and prints as "#".
    const double r = roundDecimal(value, fracDigits);
    // The sign is taken after rounding, so -0.001 with two decimals prints as zero without a
    // minus.
    const bool negative = r < 0;
    // Exact digits of the rounded value.
    char buf[400];
    const auto res =
        std::to_chars(buf, buf + sizeof buf, std::fabs(r), std::chars_format::fixed, fracDigits);
    const QString text = QString::fromLatin1(buf, static_cast<int>(res.ptr - buf));
    QString intDigits = text.section(QLatin1Char('.'), 0, 0);
    QString fracText = fracDigits > 0 ? text.section(QLatin1Char('.'), 1, 1) : QString();
    // A zero integer part counts as no digits; the mask decides what stands there. 0.5 prints
    // ",50" with "9D99" and "0,50" with "0D99", each after its leading blanks.
    if (intDigits == QLatin1String("0")) intDigits.clear();
    // Integer part, right to left.
    const int firstZero = static_cast<int>(intMask.indexOf(QLatin1Char('0')));
    QString intOut;
    int k = static_cast<int>(intDigits.size()) - 1;
    int digitSlots = 0;
    for (QChar c : intMask) digitSlots += (c == QLatin1Char('9') || c == QLatin1Char('0'));
    // More digits than positions: the result is "#" marks and still counts as success, because the
    // mask itself is valid.
    if (intDigits.size() > digitSlots) {
        out = QString(mask.size() + 1 + (fm ? 0 : 0), QLatin1Char('#'));
        return true;
    }
    // Digits are placed from the right, k pointing at the next one to use. For 1234.5 with
    // "9G990D00" the positions take 4, 3, 2, then the separator, then 1, which gives "1.234"
    // before the fraction ",50".
    for (int p = static_cast<int>(intMask.size()) - 1; p >= 0; --p) {
        const QChar c = intMask[p];
        if (c == QLatin1Char('9') || c == QLatin1Char('0')) {
            if (k >= 0)
                intOut.prepend(intDigits[k--]);
            else if (firstZero >= 0 && p >= firstZero)
                intOut.prepend(QLatin1Char('0'));
            else
                intOut.prepend(QLatin1Char(' '));
        } else {  // group separator
            // A separator is printed only when a digit or a filling zero follows on its left. 12
            // with "9G990" therefore shows blanks before the 12 and no stray point.
            const bool digitsLeft = k >= 0 || (firstZero >= 0 && p > firstZero);
            // G prints a point and D a comma, the Brazilian convention; a comma or point written
            // in the mask prints as itself.
            intOut.prepend(digitsLeft ? QLatin1Char(c == QLatin1Char('G') ? '.' : ',')
                                      : QLatin1Char(' '));
        }
    }
    // Zero with no digit shown: Oracle prints one 0 in the last integer position.
    if (intDigits.isEmpty() && fracDigits == 0 && !intOut.isEmpty() &&
        intOut.back() == QLatin1Char(' '))
        intOut.back() = QLatin1Char('0');
    QString frac;
    if (dpos >= 0) {
        for (int p = 0; p < fracDigits; ++p) frac += fracText[p];
        // FM drops trailing zeros that stand on a 9 and keeps those on a 0: 1.5 gives "1,5" with
        // "FM990D99" and "1,50" with "FM990D00".
        if (fm) {
            int keep = fracDigits;
            while (keep > 0 && fracMask[keep - 1] == QLatin1Char('9') &&
                   frac[keep - 1] == QLatin1Char('0'))
                --keep;
            frac.truncate(keep);
        }
        // The decimal mark is added even when FM has removed every decimal, so 1 with "FM990D99"
        // gives "1,".
        frac.prepend(mask[dpos] == QLatin1Char('D') ? QLatin1Char(',') : QLatin1Char('.'));
    }
    // The sign goes right before the first printed character.
    int lead = 0;
    while (lead < intOut.size() && intOut[lead] == QLatin1Char(' ')) ++lead;
    // The blanks in front are taken off and put back before the sign: -5 with "990" gives "  -5".
    // Without FM a positive number gets a blank in the place of the sign, so both have the same
    // width.
    QString body = intOut.mid(lead) + frac;
    const QString sign = negative ? QStringLiteral("-") : (fm ? QString() : QStringLiteral(" "));
    out = (fm ? QString() : QString(lead, QLatin1Char(' '))) + sign + body;
    return true;
}

// ---------------------------------------------------------------- functions

struct Session {
    // Seconds since the epoch, asked for again at each evaluation of ORA_SYSDATE.
    std::function<std::int64_t()> now;
    std::function<std::string()> user;
};

void fnSysdate(sqlite3_context* ctx, int, sqlite3_value**) {
    auto* s = static_cast<Session*>(sqlite3_user_data(ctx));
    // The seconds are shown with UTC fields and no time zone is applied, so the hour that appears
    // is exactly the one now() counts.
    const std::int64_t secs = s->now();
    resultText(ctx, isoDateTime(QDateTime::fromSecsSinceEpoch(secs, Qt::UTC)));
}

void fnUser(sqlite3_context* ctx, int, sqlite3_value**) {
    auto* s = static_cast<Session*>(sqlite3_user_data(ctx));
    resultText(ctx, QString::fromStdString(s->user()));
}

// The value does not matter; registerFunctions only tests whether this function exists.
void fnRegistered(sqlite3_context* ctx, int, sqlite3_value**) { sqlite3_result_int(ctx, 1); }

// NULL arguments add nothing, unlike SQLite's own || operator, which would make the whole result
// NULL. Only when every piece is empty is the result NULL.
void fnConcat(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    QString s;
    for (int i = 0; i < argc; ++i) s += stringOf(argv[i]);
    resultText(ctx, s);
}

// The arguments are a table name, a column name and the value about to be stored there. Text is
// converted to the column's declared type as Oracle does on assignment, so dates end up in ISO
// form and numbers as numbers.
void fnAssign(sqlite3_context* ctx, int, sqlite3_value** argv) {
    sqlite3_value* v = argv[2];
    if (sqlite3_value_type(v) != SQLITE_TEXT) {
        sqlite3_result_value(ctx, v);
        return;
    }
    const char* decl = nullptr;
    const char* coll = nullptr;
    int notNull = 0, pk = 0, autoinc = 0;
    // The declared type comes from the live schema. When the table or column is not found, or the
    // column has no declared type, the value passes through unchanged.
    if (sqlite3_table_column_metadata(sqlite3_context_db_handle(ctx), nullptr,
                                      reinterpret_cast<const char*>(sqlite3_value_text(argv[0])),
                                      reinterpret_cast<const char*>(sqlite3_value_text(argv[1])),
                                      &decl, &coll, &notNull, &pk, &autoinc) != SQLITE_OK ||
        !decl) {
        sqlite3_result_value(ctx, v);
        return;
    }
    const QString type = QString::fromUtf8(decl).toUpper();
    const QString text = textOf(v);
    if (text.isEmpty()) {
        sqlite3_result_null(ctx);
        return;
    }
    if (type.contains(QLatin1String("DATE"))) {
        // "05/03/2024" is stored as "2024-03-05 00:00:00"; text that is no date is an error, not
        // stored as it stands.
        const auto d = parseDefaultDate(text);
        if (!d) return fail(ctx, "ORA-01861: o literal não corresponde à string de formato");
        resultText(ctx, isoDateTime(*d));
    } else if (type.contains(QLatin1String("NUM")) || type.contains(QLatin1String("INT")) ||
               type.contains(QLatin1String("REAL")) || type.contains(QLatin1String("FLOA")) ||
               type.contains(QLatin1String("DOUB")) || type.contains(QLatin1String("DEC"))) {
        // "1.234,56" is stored as 1234.56. SQLite's own column affinity would have left it as
        // text.
        const auto n = parseNumber(text);
        if (!n) return fail(ctx, "ORA-01722: número inválido");
        resultNumber(ctx, *n);
    } else {
        sqlite3_result_value(ctx, v);
    }
}

// An empty string is replaced too, and the chosen argument keeps its storage class.
void fnNvl(sqlite3_context* ctx, int, sqlite3_value** argv) {
    sqlite3_result_value(ctx, isNull(argv[0]) ? argv[1] : argv[0]);
}

bool decodeEquals(sqlite3_value* a, sqlite3_value* b) {
    // DECODE treats two NULLs as equal, unlike the = operator; a NULL never equals a value.
    if (isNull(a) || isNull(b)) return isNull(a) && isNull(b);
    const bool an =
        sqlite3_value_type(a) == SQLITE_INTEGER || sqlite3_value_type(a) == SQLITE_FLOAT;
    const bool bn =
        sqlite3_value_type(b) == SQLITE_INTEGER || sqlite3_value_type(b) == SQLITE_FLOAT;
    // One number is enough to compare as numbers when the other side reads as one: 1 equals '01'.
    // Two texts are compared as text, so '1' and '01' differ.
    if (an || bn) {
        const auto x = numberOf(a), y = numberOf(b);
        if (x && y) return *x == *y;
    }
    return stringOf(a) == stringOf(b);
}

void fnDecode(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (argc < 3) return fail(ctx, "ORA-00938: argumentos insuficientes para a função DECODE");
    int i = 1;
    // Search and result values come in pairs from index 1. With six arguments the loop tests 1 and
    // 3 and stops at 5, the default; with five it also stops at 5, which is past the end, so the
    // result is NULL.
    for (; i + 1 < argc; i += 2) {
        if (decodeEquals(argv[0], argv[i])) {
            sqlite3_result_value(ctx, argv[i + 1]);
            return;
        }
    }
    if (i < argc)
        sqlite3_result_value(ctx, argv[i]);
    else
        sqlite3_result_null(ctx);
}

// LAST_DAY of a date in the form the database stores ("yyyy-MM-dd HH:mm:ss"), read and
// written on its bytes; false for any other text, left to the general path.
bool lastDayOfStoredDate(sqlite3_context* ctx, sqlite3_value* v) {
    // On true the result is already set in the context; on false nothing has been set and
    // fnLastDay goes on with dateOf.
    if (sqlite3_value_type(v) != SQLITE_TEXT || sqlite3_value_bytes(v) != 19) return false;
    const auto* t = reinterpret_cast<const char*>(sqlite3_value_text(v));
    for (int i = 0; i < 19; ++i) {
        // The expected shape at each of the 19 positions, where '0' stands for any digit.
        const char want = i == 4 || i == 7 ? '-' : i == 10 ? ' ' : i == 13 || i == 16 ? ':' : '0';
        if (want == '0' ? t[i] < '0' || t[i] > '9' : t[i] != want) return false;
    }
    auto number = [t](int at, int digits) {
        int n = 0;
        for (int i = at; i < at + digits; ++i) n = n * 10 + (t[i] - '0');
        return n;
    };
    const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
    // Values out of range are not reported here. They go back to the general path, whose own
    // validation raises the error.
    if (year == 0 || month < 1 || month > 12 || day < 1 || number(11, 2) > 23 ||
        number(14, 2) > 59 || number(17, 2) > 59)
        return false;
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const int last = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
    if (day > last) return false;
    char out[19];
    // The time is copied unchanged and only the two day digits are replaced: "2024-02-10 08:30:00"
    // becomes "2024-02-29 08:30:00". The buffer has no NUL at its end, so its length is passed
    // explicitly.
    std::memcpy(out, t, sizeof out);
    out[8] = static_cast<char>('0' + last / 10);
    out[9] = static_cast<char>('0' + last % 10);
    sqlite3_result_text(ctx, out, sizeof out, SQLITE_TRANSIENT);
    return true;
}

void fnLastDay(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (isNull(argv[0])) return sqlite3_result_null(ctx);
    if (lastDayOfStoredDate(ctx, argv[0])) return;
    // Reached for ISO dates in another shape, such as one without a time or with a T, and for text
    // that is no date.
    const auto d = dateOf(argv[0]);
    if (!d)
        return fail(
            ctx,
            "ORA-01858: um caractere não numérico foi encontrado onde se esperava um numérico");
    const QDate day(d->date().year(), d->date().month(), d->date().daysInMonth());
    resultText(ctx, isoDateTime(QDateTime(day, d->time())));
}

void fnInitcap(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (isNull(argv[0])) return sqlite3_result_null(ctx);
    QString s = stringOf(argv[0]);
    // A word is a run of letters and digits, and any other character starts a new one: "maria
    // d'ávila" becomes "Maria D'Ávila".
    bool start = true;
    for (QChar& c : s) {
        if (c.isLetterOrNumber()) {
            c = start ? c.toUpper() : c.toLower();
            start = false;
        } else {
            start = true;
        }
    }
    resultText(ctx, s);
}

void fnToChar(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (isNull(argv[0])) return sqlite3_result_null(ctx);
    const int type = sqlite3_value_type(argv[0]);
    // Without a format a date comes back in its stored ISO text, since that is what the value
    // already is.
    if (argc == 1) return resultText(ctx, stringOf(argv[0]));
    if (isNull(argv[1])) return sqlite3_result_null(ctx);
    const QString fmt = stringOf(argv[1]);
    QString out;
    if (type == SQLITE_TEXT) {
        // Dates are stored as text, so ISO-shaped text is tried as a date first. Other text falls
        // through to the number branch, where '1234,5' with a number mask still works.
        if (const auto d = dateOf(argv[0])) {
            const Language* lang = nullptr;
            if (!languageOf(argc > 2 ? stringOf(argv[2]) : QString(), lang))
                return fail(
                    ctx, "ORA-12702: nome de idioma NLS inválido no parâmetro NLS da string SQL");
            if (!formatDate(*d, fmt, *lang, out))
                return fail(ctx, "ORA-01821: formato de data não reconhecido");
            return resultText(ctx, out);
        }
    }
    const auto n = numberOf(argv[0]);
    if (!n) return fail(ctx, "ORA-01722: número inválido");
    if (!formatNumber(*n, fmt, out))
        return fail(ctx, "ORA-01481: modelo de formato de número inválido");
    resultText(ctx, out);
}

void fnToDate(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (isNull(argv[0])) return sqlite3_result_null(ctx);
    if (sqlite3_value_type(argv[0]) != SQLITE_TEXT)
        return fail(
            ctx,
            "ORA-01858: um caractere não numérico foi encontrado onde se esperava um numérico");
    const QString text = textOf(argv[0]);
    std::optional<QDateTime> d;
    if (argc == 1) {
        // Without a format this follows the same rules as an assignment to a date column in
        // fnAssign.
        d = parseDefaultDate(text);
    } else {
        const Language* lang = nullptr;
        if (!languageOf(argc > 2 ? stringOf(argv[2]) : QString(), lang))
            return fail(ctx,
                        "ORA-12702: nome de idioma NLS inválido no parâmetro NLS da string SQL");
        // A NULL format has no elements, so any visible text is left unread and ends in the error
        // below.
        d = parseDate(text, stringOf(argv[1]), *lang);
    }
    if (!d) return fail(ctx, "ORA-01861: o literal não corresponde à string de formato");
    resultText(ctx, isoDateTime(*d));
}

void fnToNumber(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (isNull(argv[0])) return sqlite3_result_null(ctx);
    const auto n = numberOf(argv[0]);
    if (!n) return fail(ctx, "ORA-01722: número inválido");
    resultNumber(ctx, *n);
}

void fnTrunc(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (isNull(argv[0])) return sqlite3_result_null(ctx);
    if (sqlite3_value_type(argv[0]) == SQLITE_TEXT) {
        // The same name serves dates and numbers: ISO text is cut as a date, and anything else
        // must read as a number.
        if (const auto d = dateOf(argv[0])) {
            const QString f = argc > 1 ? stringOf(argv[1]).toUpper() : QStringLiteral("DD");
            QDate day = d->date();
            if (f == QLatin1String("MM") || f == QLatin1String("MON") ||
                f == QLatin1String("MONTH"))
                day = QDate(day.year(), day.month(), 1);
            else if (f == QLatin1String("YYYY") || f == QLatin1String("YEAR") ||
                     f == QLatin1String("YY"))
                day = QDate(day.year(), 1, 1);
            else if (f != QLatin1String("DD") && f != QLatin1String("DDD") &&
                     f != QLatin1String("J"))
                return fail(ctx, "ORA-01898: muitos especificadores de precisão");
            // Every date precision resets the time to midnight; plain "DD" changes nothing else.
            return resultText(ctx, isoDateTime(QDateTime(day, QTime(0, 0))));
        }
    }
    const auto n = numberOf(argv[0]);
    if (!n) return fail(ctx, "ORA-01722: número inválido");
    int digits = 0;
    if (argc > 1) {
        if (isNull(argv[1])) return sqlite3_result_null(ctx);
        const auto dd = numberOf(argv[1]);
        if (!dd) return fail(ctx, "ORA-01722: número inválido");
        // A negative count cuts to the left of the decimal mark: TRUNC(1234, -2) is 1200.
        digits = static_cast<int>(std::trunc(*dd));
    }
    resultNumber(ctx, roundDecimal(*n, digits, true));
}

void fnRound(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    // Only numbers are rounded here: a date in ISO text does not read as a number and gets the
    // error below.
    if (anyNull(argc, argv)) return sqlite3_result_null(ctx);
    const auto n = numberOf(argv[0]);
    if (!n) return fail(ctx, "ORA-01722: número inválido");
    int digits = 0;
    if (argc > 1) {
        const auto dd = numberOf(argv[1]);
        if (!dd) return fail(ctx, "ORA-01722: número inválido");
        digits = static_cast<int>(std::trunc(*dd));
    }
    // A value that already has at most DIGITS decimals (an amount rounded to the cent)
    // comes back unchanged; it is recognised without writing out its digits.
    if (digits >= 0 && digits <= 2 && std::fabs(*n) < 1e13) {
        // The equality test must be exact. 12.34 scales to 1234 and back to itself, so it returns
        // at once; 1.005 scales to just under 100.5, comes back as 1.0 and goes on to
        // roundDecimal, which gives 1.01.
        const double scale = digits == 0 ? 1.0 : (digits == 1 ? 10.0 : 100.0);
        if (std::nearbyint(*n * scale) / scale == *n) return resultNumber(ctx, *n);
    }
    resultNumber(ctx, roundDecimal(*n, digits));
}

void fnSign(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (isNull(argv[0])) return sqlite3_result_null(ctx);
    const auto n = numberOf(argv[0]);
    if (!n) return fail(ctx, "ORA-01722: número inválido");
    // Amounts are exact to a small fraction: a residue of binary arithmetic is zero.
    const double r = roundDecimal(*n, 9);
    // 0.1 + 0.2 - 0.3 leaves about 5.6e-17 in binary, which nine decimals reduce to 0, so the sign
    // is 0 and not 1.
    sqlite3_result_int(ctx, r > 0 ? 1 : (r < 0 ? -1 : 0));
}

void fnSubstr(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (anyNull(argc, argv)) return sqlite3_result_null(ctx);
    int bytes = 0;
    const char* ascii = nullptr;
    // For pure ASCII text a byte is a character, so the piece can be cut from SQLite's buffer
    // without building a QString.
    if (isNumeric(argv[1]) && (argc < 3 || isNumeric(argv[2]))) ascii = asciiText(argv[0], bytes);
    const QString s = ascii ? QString() : stringOf(argv[0]);
    const auto p = numberOf(argv[1]);
    if (!p) return fail(ctx, "ORA-01722: número inválido");
    long pos = static_cast<long>(std::trunc(*p));
    const long len = ascii ? static_cast<long>(bytes) : static_cast<long>(s.size());
    long start;
    // Positions 0 and 1 both mean the first character, and a negative one counts from the end:
    // SUBSTR('ABCDE', -2) starts at index 3 and gives 'DE'.
    if (pos == 0)
        start = 0;
    else if (pos > 0)
        start = pos - 1;
    else
        start = len + pos;
    // A start beyond either end gives NULL, so -6 on five characters does not fall back to the
    // first one.
    if (start < 0 || start >= len) return sqlite3_result_null(ctx);
    long count = len - start;
    if (argc > 2) {
        const auto l = numberOf(argv[2]);
        if (!l) return fail(ctx, "ORA-01722: número inválido");
        const double c = std::trunc(*l);
        if (c < 1) return sqlite3_result_null(ctx);
        // The smaller value is chosen while both are doubles, so a huge length is cut to what
        // remains before it is converted to long.
        count = static_cast<long>(std::min<double>(c, static_cast<double>(count)));
    }
    if (ascii)
        return sqlite3_result_text(ctx, ascii + start, static_cast<int>(count), SQLITE_TRANSIENT);
    resultText(ctx, s.mid(start, count));
}

void fnInstr(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (anyNull(argc, argv)) return sqlite3_result_null(ctx);
    const QString s = stringOf(argv[0]), sub = stringOf(argv[1]);
    long pos = 1, occ = 1;
    if (argc > 2) {
        const auto p = numberOf(argv[2]);
        if (!p) return fail(ctx, "ORA-01722: número inválido");
        pos = static_cast<long>(std::trunc(*p));
    }
    if (argc > 3) {
        const auto o = numberOf(argv[3]);
        if (!o) return fail(ctx, "ORA-01722: número inválido");
        occ = static_cast<long>(std::trunc(*o));
        if (occ < 1) return fail(ctx, "ORA-01428: o argumento está fora da faixa");
    }
    if (pos == 0) return sqlite3_result_int(ctx, 0);
    long found = -1;
    if (pos > 0) {
        long from = pos - 1;
        for (long n = 0; n < occ; ++n) {
            found = s.indexOf(sub, from);
            if (found < 0) break;
            // The next search starts one character after the last match, not after its end, so
            // overlapping matches count: INSTR('AAA', 'AA', 1, 2) is 2.
            from = found + 1;
        }
    } else {
        // A negative position searches backwards: -1 is the last character, and a match must start
        // at or before it.
        long from = static_cast<long>(s.size()) + pos;
        for (long n = 0; n < occ; ++n) {
            // Qt counts a negative index from the end, so without this stop the search would wrap
            // round and find the same matches again.
            if (from < 0) {
                found = -1;
                break;
            }
            found = s.lastIndexOf(sub, from);
            if (found < 0) break;
            from = found - 1;
        }
    }
    // The index becomes Oracle's position from 1, with 0 for not found.
    sqlite3_result_int64(ctx, found < 0 ? 0 : found + 1);
}

// The values are bits, kBoth being kLeft and kRight together, so fnTrim tests each side on its
// own.
enum Side { kLeft = 1, kRight = 2, kBoth = 3 };

template <int side>
void fnTrim(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (anyNull(argc, argv)) return sqlite3_result_null(ctx);
    const QString s = stringOf(argv[0]);
    // The second argument is a set of characters, not a prefix: LTRIM('xyxA', 'xy') gives 'A'.
    // Without it only blanks go; tabs and line ends stay.
    const QString set = argc > 1 ? stringOf(argv[1]) : QStringLiteral(" ");
    int b = 0, e = static_cast<int>(s.size());
    if (side & kLeft)
        while (b < e && set.contains(s[b])) ++b;
    if (side & kRight)
        while (e > b && set.contains(s[e - 1])) --e;
    resultText(ctx, s.mid(b, e - b));
}

void fnLength(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (isNull(argv[0])) return sqlite3_result_null(ctx);
    // A BLOB is measured in bytes. Numbers are measured as Oracle writes them, so 1.5 has length
    // 3.
    if (sqlite3_value_type(argv[0]) == SQLITE_BLOB)
        return sqlite3_result_int(ctx, sqlite3_value_bytes(argv[0]));
    int bytes = 0;
    if (asciiText(argv[0], bytes)) return sqlite3_result_int64(ctx, bytes);
    sqlite3_result_int64(ctx, stringOf(argv[0]).size());
}

void fnUpper(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (isNull(argv[0])) return sqlite3_result_null(ctx);
    // Converts accented letters as well, "março" to "MARÇO"; SQLite's built-in UPPER handles ASCII
    // letters only.
    resultText(ctx, stringOf(argv[0]).toUpper());
}

void fnLower(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (isNull(argv[0])) return sqlite3_result_null(ctx);
    resultText(ctx, stringOf(argv[0]).toLower());
}

// Exact SUM of amounts. Every amount of this database has two decimals, so each value is
// taken to the cent: a double that stands for an amount, or that results from adding or
// subtracting amounts within the bound, lies within a fraction of a cent of it, and the
// cents are added exactly in a 128-bit integer. A total beyond the bound is an error,
// never a rounded figure: up to it the nearest double still carries every cent, with room
// for the statement's own additions of two totals.
constexpr long long kMaxSumCents = db::kMaxAmountCents;

// The aggregate context SQLite hands out is aligned to 8 bytes only, so the 128-bit total
// lives in two 64-bit words and is copied in and out.
struct SumState {
    std::uint64_t words[2];  // the exact total in cents, an __int128
    long long count;         // non-null values in the window
    bool real;               // some value was not an integer
};

__int128 totalOf(const SumState& st) {
    __int128 t;
    static_assert(sizeof t == sizeof st.words);
    std::memcpy(&t, st.words, sizeof t);
    return t;
}

void setTotal(SumState& st, __int128 t) { std::memcpy(st.words, &t, sizeof t); }

bool addValue(sqlite3_context* ctx, sqlite3_value* v, int sign) {
    // SQLite fills the state with zeros on the first call, which is already the right start: total
    // 0, count 0 and no fraction seen.
    auto* st = static_cast<SumState*>(sqlite3_aggregate_context(ctx, sizeof(SumState)));
    if (!st) {
        sqlite3_result_error_nomem(ctx);
        return false;
    }
    // NULLs change neither total nor count, so a window with nothing but NULLs sums to NULL.
    if (isNull(v)) return true;
    const int type = sqlite3_value_type(v);
    __int128 q;
    if (type == SQLITE_INTEGER) {
        // The widest 64-bit integer times 100 still fits easily in 128 bits.
        q = static_cast<__int128>(sqlite3_value_int64(v)) * 100;
    } else {
        std::optional<double> d = numberOf(v);
        if (!d || !std::isfinite(*d)) {
            fail(ctx, "ORA-01722: número inválido");
            return false;
        }
        // The bound keeps the cents near 1e32, far below the 128-bit limit of about 1.7e38, so the
        // conversions below are defined.
        if (std::fabs(*d) > 1e30) {
            fail(ctx, "ORA-01426: estouro numérico");
            return false;
        }
        // Cents of the amount. Below 2^50 the double product is within an eighth of a cent
        // of the exact one, so when it lies near a whole number that number is the answer
        // and the wider arithmetic is needed only near half a cent.
        const double scaled = *d * 100.0;
        // 0.29 times 100 gives 28.999999999999996 in binary; the nearest whole number, 29, is the
        // cents meant.
        const double nearest = std::round(scaled);
        if (std::fabs(scaled) < 0x1p50 && std::fabs(scaled - nearest) < 0.25)
            q = static_cast<long long>(nearest);
        else
            q = static_cast<__int128>(std::roundl(static_cast<long double>(*d) * 100.0L));
        // The flag is not cleared when the value leaves the window. It tells sumResult to answer
        // REAL; a whole REAL such as 2.0 does not set it.
        if (std::floor(*d) != *d) st->real = true;
    }
    __int128 total;
    // The sign is 1 when a value enters the window and -1 when it leaves. Both go through the same
    // rounding to cents, so a value takes out exactly what it put in and no residue builds up as
    // the window moves.
    if (__builtin_add_overflow(totalOf(*st), sign * q, &total)) {
        fail(ctx, "ORA-01426: estouro numérico");
        return false;
    }
    setTotal(*st, total);
    st->count += sign;
    return true;
}

void sumStep(sqlite3_context* ctx, int, sqlite3_value** argv) { addValue(ctx, argv[0], 1); }
void sumInverse(sqlite3_context* ctx, int, sqlite3_value** argv) { addValue(ctx, argv[0], -1); }

void sumResult(sqlite3_context* ctx, SumState* st) {
    // There is no state when no row was seen, and the count is 0 when all values were NULL; the
    // SUM is NULL in both cases, not 0.
    if (!st || st->count == 0) return sqlite3_result_null(ctx);
    __int128 t = totalOf(*st);
    // The sign is kept apart because whole and fraction are split: -5 cents has a whole part of 0,
    // which could not carry the minus in "-0.05".
    const bool negative = t < 0;
    if (negative) t = -t;
    if (t > kMaxSumCents) return fail(ctx, db::kAmountOverflowText);
    const long long cents = static_cast<long long>(t);
    const long long whole = cents / 100;
    const int frac = static_cast<int>(cents % 100);
    // Only integers in, so an integer out: 1 + 2 gives 3, while 1.5 + 1.5 gives 3.0 as REAL.
    if (frac == 0 && !st->real) return sqlite3_result_int64(ctx, negative ? -whole : whole);
    // Decimal text of the exact total, then the nearest double.
    char text[48];
    std::snprintf(text, sizeof text, "%s%lld.%02d", negative ? "-" : "", whole, frac);
    sqlite3_result_double(ctx, std::strtod(text, nullptr));
}

void sumValue(sqlite3_context* ctx) {
    // Size 0 asks for the existing state without creating one. SQLite may call this for each row
    // of a window, so the result is computed without changing the state.
    sumResult(ctx, static_cast<SumState*>(sqlite3_aggregate_context(ctx, 0)));
}
void sumFinal(sqlite3_context* ctx) {
    sumResult(ctx, static_cast<SumState*>(sqlite3_aggregate_context(ctx, 0)));
}

using Scalar = void (*)(sqlite3_context*, int, sqlite3_value**);

void add(sqlite3* db, const char* name, int nArg, Scalar fn, void* data = nullptr,
         void (*destroy)(void*) = nullptr, bool deterministic = true) {
    // SQLite may evaluate a deterministic call with constant arguments once and reuse the result,
    // so a function that depends on the clock, the user or the schema must be registered with
    // false.
    const int flags = SQLITE_UTF8 | (deterministic ? SQLITE_DETERMINISTIC : 0);
    // SQLite calls destroy when the function is replaced, when the connection closes and also when
    // this registration fails, so callers must not free the data themselves after an exception.
    if (sqlite3_create_function_v2(db, name, nArg, flags, data, fn, nullptr, nullptr, destroy) !=
        SQLITE_OK)
        throw std::runtime_error(std::string("cannot register function ") + name + ": " +
                                 sqlite3_errmsg(db));
}

}  // namespace

std::optional<QDateTime> parseIsoDateTime(const QString& text) {
    // The time is optional as a whole and so are its seconds: "2024-03-05", "2024-03-05T10:20" and
    // "2024-03-05 10:20:30" are all accepted.
    static const QRegularExpression re(
        QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})(?:[ T](\\d{2}):(\\d{2})(?::(\\d{2}))?)?$"));
    const auto m = re.match(text);
    if (!m.hasMatch()) return std::nullopt;
    const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // A group that did not match is empty and converts to 0, so a date alone means midnight.
    const QTime t(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    if (!d.isValid() || !t.isValid()) return std::nullopt;
    return QDateTime(d, t);
}

QString isoDateTime(const QDateTime& value) {
    // The fixed width with leading zeros makes text order the same as date order, so stored dates
    // can be compared and sorted as text.
    return value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString numberText(double value) {
    if (!std::isfinite(value)) return QString::number(value);
    // Whole numbers below 1e15 are written in full, without a decimal mark or an exponent.
    if (std::floor(value) == value && std::fabs(value) < 1e15)
        return QString::number(static_cast<long long>(value));
    char buf[64];
    // Without a precision to_chars writes the shortest digits that read back as the same double,
    // so 0.1 shows one decimal and no binary tail.
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    QString s = QString::fromLatin1(buf, static_cast<int>(r.ptr - buf));
    if (s.contains(QLatin1Char('e')))
        return s.replace(QLatin1Char('.'), QLatin1Char(',')).toUpper();
    // The zero before the decimal mark is dropped, as Oracle does: 0.5 becomes ",5" and -0.5
    // becomes "-,5". parseNumber reads both forms back.
    if (s.startsWith(QLatin1String("0.")))
        s.remove(0, 1);
    else if (s.startsWith(QLatin1String("-0.")))
        s.remove(1, 1);
    return s.replace(QLatin1Char('.'), QLatin1Char(','));
}

bool monthNames(const QString& nls, const QString& element, QStringList& out) {
    const Language* lang = nullptr;
    if (!languageOf(nls, lang)) return false;
    const QString u = element.toUpper();
    if (u != QLatin1String("MONTH") && u != QLatin1String("MON")) return false;
    const int width = longest(lang->months, 12);
    out.clear();
    for (int m = 0; m < 12; ++m) {
        const QString name = QString::fromUtf8(lang->months[m]);
        // Entry m names month m + 1. The full names are filled to the longest, as formatDate
        // writes them without FM; the list is untouched when the arguments are refused.
        out << (u == QLatin1String("MON") ? caseLike(element, name.left(3))
                                          : caseLike(element, name).leftJustified(width));
    }
    return true;
}

double roundDecimal(double value, int digits, bool truncate) {
    if (!std::isfinite(value)) return value;
    char buf[400];
    // The rounding works on the shortest decimal text of the value, not on its binary form: 1.005
    // is slightly less in binary, but its text ends in 5 and rounds up to 1.01 at two decimals.
    const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::fixed);
    const std::string s(buf, r.ptr);
    const auto dot = s.find('.');
    const std::string intPart = dot == std::string::npos ? s : s.substr(0, dot);
    const std::string fracPart = dot == std::string::npos ? std::string() : s.substr(dot + 1);
    // The digits stand in one string without the mark, and point remembers where it was. For 9.995
    // that is "9995" with point 1; keeping two decimals means keeping the first 3 digits.
    std::string all = intPart + fracPart;
    long point = static_cast<long>(intPart.size());
    const long keep = point + digits;
    if (keep >= static_cast<long>(all.size())) return value;
    // The cut lies left of the first digit, so nothing remains: 5 rounded to hundreds is 0. With
    // keep exactly 0 the first digit still decides, so 60 rounded to hundreds goes on and becomes
    // 100.
    if (keep < 0) return 0.0 * (value < 0 ? -1 : 1);
    // The digits are those of the absolute value, so a half rounds away from zero for both signs.
    const bool up = !truncate && all[keep] >= '5';
    std::string kept = all.substr(0, keep);
    if (up) {
        // The carry runs left over the nines. "999" turns into "000", then a 1 is put in front and
        // point moves by one, which gives 10.00 for 9.995.
        long i = static_cast<long>(kept.size()) - 1;
        while (i >= 0 && kept[i] == '9') kept[i--] = '0';
        if (i >= 0)
            ++kept[i];
        else {
            kept.insert(kept.begin(), '1');
            ++point;
        }
    }
    // With negative digits the cut positions before the mark are filled again: 1234 to hundreds
    // keeps "12" and becomes "1200".
    if (static_cast<long>(kept.size()) < point) kept.append(point - kept.size(), '0');
    std::string text = kept.substr(0, point);
    if (text.empty()) text = "0";
    if (static_cast<long>(kept.size()) > point) text += "." + kept.substr(point);
    const double out = std::strtod(text.c_str(), nullptr);
    return value < 0 ? -out : out;
}

void registerFunctions(sqlite3* db, std::function<std::int64_t()> now,
                       std::function<std::string()> user) {
    sqlite3_stmt* probe = nullptr;
    // Preparing fails while the function is unknown. If it succeeds this connection is already set
    // up, and the call leaves it alone and discards the new callbacks.
    if (sqlite3_prepare_v2(db, "SELECT ORA_REGISTERED()", -1, &probe, nullptr) == SQLITE_OK) {
        sqlite3_finalize(probe);
        return;
    }
    sqlite3_finalize(probe);
    // ORA_SYSDATE owns the session through its destructor and ORA_USER only borrows the pointer.
    // Giving the destructor to both would free it twice.
    auto* session = new Session{std::move(now), std::move(user)};
    add(
        db, "ORA_SYSDATE", 0, fnSysdate, session, [](void* p) { delete static_cast<Session*>(p); },
        false);
    add(db, "ORA_USER", 0, fnUser, session, nullptr, false);
    add(db, "ORA_CONCAT", -1, fnConcat);
    add(db, "CONCAT", 2, fnConcat);
    // Not deterministic, because the result also depends on the table's declared types.
    add(db, "ORA_ASSIGN", 3, fnAssign, nullptr, nullptr, false);
    add(db, "NVL", 2, fnNvl);
    add(db, "DECODE", -1, fnDecode);
    add(db, "LAST_DAY", 1, fnLastDay);
    add(db, "INITCAP", 1, fnInitcap);
    // SQLite identifies a function by name and argument count, so each accepted count is
    // registered on its own. A call with another count is then refused when the statement is
    // prepared, or reaches SQLite's built-in if it has one for that count.
    for (int n = 1; n <= 3; ++n) add(db, "TO_CHAR", n, fnToChar);
    for (int n = 1; n <= 3; ++n) add(db, "TO_DATE", n, fnToDate);
    for (int n = 1; n <= 2; ++n) add(db, "TO_NUMBER", n, fnToNumber);
    for (int n = 1; n <= 2; ++n) add(db, "TRUNC", n, fnTrunc);
    for (int n = 1; n <= 2; ++n) add(db, "ROUND", n, fnRound);
    add(db, "SIGN", 1, fnSign);
    for (int n = 2; n <= 3; ++n) add(db, "SUBSTR", n, fnSubstr);
    for (int n = 2; n <= 4; ++n) add(db, "INSTR", n, fnInstr);
    add(db, "TRIM", 1, fnTrim<kBoth>);
    for (int n = 1; n <= 2; ++n) add(db, "LTRIM", n, fnTrim<kLeft>);
    for (int n = 1; n <= 2; ++n) add(db, "RTRIM", n, fnTrim<kRight>);
    add(db, "LENGTH", 1, fnLength);
    add(db, "UPPER", 1, fnUpper);
    add(db, "LOWER", 1, fnLower);
    // Replaces the built-in SUM. The value and inverse callbacks are what let it run over a moving
    // window frame as well as a plain group.
    if (sqlite3_create_window_function(db, "SUM", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                       sumStep, sumFinal, sumValue, sumInverse,
                                       nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string("cannot register SUM: ") + sqlite3_errmsg(db));
    // The marker goes in last: if an earlier registration throws, a later call does not find it
    // and registers everything again.
    add(db, "ORA_REGISTERED", 0, fnRegistered);
    // SQLite's LIKE ignores the case of ASCII letters by default, while Oracle's distinguishes it.
    sqlite3_exec(db, "PRAGMA case_sensitive_like=ON", nullptr, nullptr, nullptr);
    // Makes an unknown name in double quotes an error in queries and data changes; SQLite would
    // otherwise take it for a string literal.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
}

}  // namespace oracle

void registerOracleFunctions(server::Connection& connection) {
    // The callbacks keep this pointer and read clock and user at each call, so later changes are
    // seen. The connection object must outlive every statement run on its handle.
    server::Connection* c = &connection;
    oracle::registerFunctions(
        c->db(), [c] { return c->now(); }, [c] { return c->user(); });
}

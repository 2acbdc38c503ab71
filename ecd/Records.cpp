// The records of block I and one formatting function per field type.
#include "ecd/Records.h"

#include <algorithm>

namespace ecd {

namespace {

using Sum = __int128;  // wide enough for any amount read before its range is checked

// An amount column is required, so a zero has to be written out, for example as "0,00", and cannot
// be left empty.
FieldSpec amountField(const char* name) { return {name, FieldType::Amount, 19, true, nullptr}; }

}  // namespace

// Built on the first call and not changed afterwards, so pointers into it stay good while the
// program runs. A field's position here is its position on the line: fields[i] is column i + 1
// after the split. The checker reads columns by fixed numbers, so a field inserted in the middle
// shifts them.
const std::vector<RecordSpec>& records() {
    using T = FieldType;
    static const std::vector<RecordSpec> all = {
        {"I001", {{"IND_DAD", T::Number, 1, true, "0 1"}}},
        {"I050",
         {{"DT_ALT", T::Date, 8, true, nullptr},
          {"COD_NAT", T::Code, 2, true, "01 02 03 04 05 09"},
          {"IND_CTA", T::Text, 1, true, "S A"},
          {"NIVEL", T::Number, 5, true, nullptr},
          {"COD_CTA", T::Code, 255, true, nullptr},
          {"COD_CTA_SUP", T::Code, 255, false, nullptr},
          {"CTA", T::Text, 255, true, nullptr}}},
        {"I150", {{"DT_INI", T::Date, 8, true, nullptr}, {"DT_FIN", T::Date, 8, true, nullptr}}},
        {"I155",
         {{"COD_CTA", T::Code, 255, true, nullptr},
          {"COD_CCUS", T::Code, 255, false, nullptr},
          amountField("VL_SLD_INI"),
          {"IND_DC_INI", T::Side, 1, true, nullptr},
          amountField("VL_DEB"),
          amountField("VL_CRED"),
          amountField("VL_SLD_FIN"),
          {"IND_DC_FIN", T::Side, 1, true, nullptr}}},
        {"I350", {{"DT_RES", T::Date, 8, true, nullptr}}},
        {"I355",
         {{"COD_CTA", T::Code, 255, true, nullptr},
          {"COD_CCUS", T::Code, 255, false, nullptr},
          amountField("VL_CTA"),
          {"IND_DC", T::Side, 1, true, nullptr}}},
        {"I990", {{"QTD_LIN", T::Number, 9, true, nullptr}}},
    };
    return all;
}

const RecordSpec* findRecord(const QString& reg) {
    for (const RecordSpec& r : records())
        if (reg == QLatin1String(r.reg)) return &r;
    return nullptr;
}

QString formatDate(const QDate& date) {
    return QStringLiteral("%1%2%3")
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.year(), 4, 10, QLatin1Char('0'));
}

// Negating as unsigned also works for INT64_MIN, whose magnitude does not fit in a signed 64-bit
// integer: it gives "92233720368547758,08".
QString formatAmount(std::int64_t cents) {
    const std::uint64_t a =
        cents < 0 ? 0 - static_cast<std::uint64_t>(cents) : static_cast<std::uint64_t>(cents);
    // The remainder is padded to two digits: 1205 gives "12,05" and 5 gives "0,05".
    return QString::number(a / 100) + QLatin1Char(',') +
           QStringLiteral("%1").arg(static_cast<unsigned>(a % 100), 2, 10, QLatin1Char('0'));
}

QString formatSide(std::int64_t cents) {
    return cents < 0 ? QStringLiteral("C") : QStringLiteral("D");
}

// The checker cuts off the last two characters when it wants an amount without its side, so the
// suffix must remain one blank and one letter.
QString formatSigned(std::int64_t cents) {
    return formatAmount(cents) + QLatin1Char(' ') + formatSide(cents);
}

namespace {
// Accepts ASCII digits only, because parseAmount subtracts '0' from each character and digits of
// other scripts would give wrong values. An empty string is refused.
bool allDigits(const QString& s) {
    return !s.isEmpty() && std::all_of(s.begin(), s.end(), [](QChar c) {
        return c >= QLatin1Char('0') && c <= QLatin1Char('9');
    });
}

}  // namespace

std::optional<QDate> parseDate(const QString& text) {
    if (text.size() != 8 || !allDigits(text)) return std::nullopt;
    const QDate d(text.mid(4, 4).toInt(), text.mid(2, 2).toInt(), text.left(2).toInt());
    // "31022024" is eight digits but would be 31 February.
    if (!d.isValid()) return std::nullopt;
    return d;
}

// Works in whole cents, without floating point: "1234,5" becomes 1234, then 123400, then 123450.
std::optional<std::int64_t> parseAmount(const QString& text) {
    const qsizetype comma = text.indexOf(QLatin1Char(','));
    const QString whole = comma < 0 ? text : text.left(comma);
    const QString decimals = comma < 0 ? QString() : text.mid(comma + 1);
    if (!allDigits(whole)) return std::nullopt;
    // "10," is refused, and a second comma ends up among the decimals, where it is not a digit.
    if (comma >= 0 && (decimals.isEmpty() || decimals.size() > 2 || !allDigits(decimals)))
        return std::nullopt;
    // Leading zeros count too. The bound keeps the multiplication by 100 far inside 128 bits.
    if (whole.size() + decimals.size() > 19) return std::nullopt;
    Sum v = 0;
    for (QChar c : whole) v = v * 10 + (c.unicode() - '0');
    v *= 100;
    if (decimals.size() >= 1) v += (decimals[0].unicode() - '0') * 10;
    if (decimals.size() == 2) v += decimals[1].unicode() - '0';
    // Nineteen digits can still be too many for 64 bits, as in "99999999999999999,99".
    if (v > INT64_MAX) return std::nullopt;
    return static_cast<std::int64_t>(v);
}

// Gives the first reason found, testing emptiness, characters, type, length and allowed values in
// that order. An empty optional field passes before any other test.
QString checkField(const FieldSpec& field, const QString& value) {
    if (value.isEmpty())
        return field.required ? QStringLiteral("campo obrigatório vazio") : QString();
    for (QChar c : value) {
        const char16_t u = c.unicode();
        if (u > 0xFF)
            return QStringLiteral("o caractere \"%1\" (U+%2) não existe em ISO-8859-1")
                .arg(QString(c),
                     QString::number(u, 16).toUpper().rightJustified(4, QLatin1Char('0')));
        if (u == '|') return QStringLiteral("contém o separador \"|\"");
        if (u < 32 || u == 127 || (u >= 0x80 && u < 0xA0))
            return QStringLiteral("contém um caractere de controle (código %1)").arg(u);
    }
    switch (field.type) {
        case FieldType::Date:
            if (!parseDate(value))
                return QStringLiteral("\"%1\" não é uma data DDMMAAAA").arg(value);
            break;
        case FieldType::Amount:
            if (!parseAmount(value))
                return QStringLiteral(
                           "\"%1\" não é um valor com vírgula decimal, até duas casas, sem sinal "
                           "nem separador de milhar")
                    .arg(value);
            break;
        case FieldType::Side:
            if (value != QLatin1String("D") && value != QLatin1String("C"))
                return QStringLiteral("\"%1\" não é D nem C").arg(value);
            break;
        case FieldType::Number:
            if (!allDigits(value))
                return QStringLiteral("\"%1\" não é um número inteiro").arg(value);
            break;
        case FieldType::Text:
        case FieldType::Code:
            break;
    }
    // The loop above let through no character over 0xFF, so this length is also the number of
    // bytes in ISO-8859-1.
    if (value.size() > field.size)
        return QStringLiteral("\"%1\" tem %2 caracteres, mais que os %3 do campo")
            .arg(value)
            .arg(value.size())
            .arg(field.size);
    // Values are compared as text, not as numbers: with the list "0 1", the value "01" is refused.
    if (field.allowed &&
        !QString::fromLatin1(field.allowed).split(QLatin1Char(' ')).contains(value))
        return QStringLiteral("\"%1\" não é um dos valores %2")
            .arg(
                value,
                QString::fromLatin1(field.allowed).replace(QLatin1Char(' '), QStringLiteral(", ")));
    return QString();
}

}  // namespace ecd

// The checker of a block I, reading one line at a time.
#include "ecd/Verifier.h"

#include <QBuffer>
#include <QFile>
#include <map>
#include <optional>
#include <set>

namespace ecd {

// The counters go on rising after the list of findings is full, so the totals stay right while
// memory stays bounded. Take the number of errors from errorCount, not from the size of the list.
void Verification::add(bool error, int line, QString text) {
    ++(error ? errorCount : warningCount);
    if (findings.size() < kKeptFindings) findings.push_back({error, line, std::move(text)});
}

namespace {

using Sum = __int128;  // sums of many 64-bit amounts never overflow

// A sum for messages; one that does not fit in 64 bits is written from its parts.
QString formatSum(Sum s) {
    // The usual case, which shares its form with single amounts. Both paths must end in a blank
    // and a letter, because periodSums cuts those two characters off.
    if (s >= INT64_MIN && s <= INT64_MAX) return formatSigned(static_cast<std::int64_t>(s));
    const bool negative = s < 0;
    unsigned __int128 a =
        negative ? static_cast<unsigned __int128>(-s) : static_cast<unsigned __int128>(s);
    const unsigned cents = static_cast<unsigned>(a % 100);
    a /= 100;
    QString digits;
    // Digits come out lowest first, hence the prepend. One cent above the 64-bit maximum,
    // 9223372036854775808, gives "92233720368547758,08 D".
    do {
        digits.prepend(QLatin1Char(static_cast<char>('0' + static_cast<int>(a % 10))));
        a /= 10;
    } while (a);
    return digits + QLatin1Char(',') + QStringLiteral("%1").arg(cents, 2, 10, QLatin1Char('0')) +
           (negative ? QStringLiteral(" C") : QStringLiteral(" D"));
}

// The records of block I in the layout, each with its place in the layout's order; records that
// belong together (a chart's account and the records under it, a period and its balances) share a
// place, as their groups repeat.
int placeInLayout(const QString& reg) {
    // Only the order of the numbers matters to order(), but 6, 9 and 14 are also used outside this
    // table: the first two as the constants below it, the last in frame().
    static const std::map<QString, int> places = {
        {QStringLiteral("I001"), 0},  {QStringLiteral("I010"), 1},  {QStringLiteral("I012"), 2},
        {QStringLiteral("I015"), 3},  {QStringLiteral("I020"), 4},  {QStringLiteral("I030"), 5},
        {QStringLiteral("I050"), 6},  {QStringLiteral("I051"), 6},  {QStringLiteral("I052"), 6},
        {QStringLiteral("I053"), 6},  {QStringLiteral("I075"), 7},  {QStringLiteral("I100"), 8},
        {QStringLiteral("I150"), 9},  {QStringLiteral("I151"), 9},  {QStringLiteral("I155"), 9},
        {QStringLiteral("I157"), 9},  {QStringLiteral("I200"), 10}, {QStringLiteral("I250"), 10},
        {QStringLiteral("I300"), 11}, {QStringLiteral("I310"), 11}, {QStringLiteral("I350"), 12},
        {QStringLiteral("I355"), 12}, {QStringLiteral("I500"), 13}, {QStringLiteral("I510"), 13},
        {QStringLiteral("I550"), 13}, {QStringLiteral("I555"), 13}, {QStringLiteral("I990"), 14},
    };
    const auto it = places.find(reg);
    return it == places.end() ? -1 : it->second;
}
// These repeat numbers from the table above and must change with it. A record placed after the
// chart sets off the check of the accounts; one placed after the periods closes the open month.
constexpr int kChartPlace = 6, kPeriodPlace = 9;

// A record name of another block of the file (0000, C040, J100, K030, 9900...).
bool otherBlockRecord(const QString& reg) {
    if (reg.size() != 4 || !QStringLiteral("0CJK9").contains(reg[0])) return false;
    for (QChar c : reg)
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
              (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))))
            return false;
    return true;
}

// One line of the file, split into its fields (REG first).
struct Line {
    // Counted from 1 over the whole file, other blocks included; 0 in a finding means that it
    // belongs to no single line.
    int number = 0;
    QStringList fields;
    bool valid = false;  // a known record whose fields all passed checkField
    // Needs at least one field. QString::split gives one even for an empty text, so a line "||"
    // has an empty REG rather than none.
    const QString& reg() const { return fields.front(); }
};

// One I050 as declare() read it. The line is kept because the account is checked later, once the
// chart has ended, and the message must still point to it.
struct Account {
    int line = 0;
    // COD_NAT, IND_CTA ("S" synthetic, "A" analytic) and COD_CTA_SUP, which is empty for an
    // account without a superior.
    QString nature, indicator, superior;
    int level = 0;
};

struct Balance {
    int line = 0;
    QString account;
    // Only the opening and closing balances carry a sign, taken from their D/C columns. Debits and
    // credits are plain magnitudes, so the closing balance is opening + debits - credits.
    std::int64_t opening = 0, debits = 0, credits = 0,
                 closing = 0;  // signed, debit positive
};

struct Period {
    int line = 0;
    QDate start, end;  // invalid for a period whose I150 cannot be read
    std::map<std::pair<QString, QString>, Balance> balances;  // by account and cost centre
};

// What a closing date (I350) needs of a month: its result accounts that do not end at zero.
struct MonthEnd {
    // The line of the month's I150.
    int line = 0;
    QDate start, end;
    // Copies, because the month's own balances are dropped after the following month has been
    // compared with them, while the I350 comes after the last month.
    std::vector<Balance> openResults;
};

QString periodText(const QDate& d) { return d.toString(QStringLiteral("MM/yyyy")); }
QString dayText(const QDate& d) { return d.toString(QStringLiteral("dd/MM/yyyy")); }

// True when BYTES hold a multi-byte UTF-8 sequence and nothing that is not UTF-8.
bool looksUtf8(const QByteArray& bytes) {
    // Plain ASCII is the same in both encodings, so a line without any multi-byte sequence must
    // not be reported.
    bool multi = false;
    for (qsizetype i = 0; i < bytes.size();) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        // The high bits of the first byte tell how many bytes follow: C3 shifted right by 5 is 6,
        // so one follows. The letter "ç" is C3 A7 in UTF-8 but the single byte E7 in ISO-8859-1,
        // which here asks for two more bytes and fails when plain letters follow.
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        // C0 and C1 could only start an overlong form of an ASCII character, which UTF-8 forbids.
        if (extra < 0 || (extra == 1 && c < 0xC2)) return false;
        if (i + extra >= bytes.size() && extra > 0) return false;
        // Each following byte must have the bits 10xxxxxx.
        for (int k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return false;
        multi = multi || extra > 0;
        i += 1 + extra;
    }
    return multi;
}

// Checks the lines as they come: what it keeps is the chart, the month being read, the month before
// it and, for the closing date, the result accounts of each month of the year that do not end at
// zero.
class Checker {
  public:
    // A Checker serves one run: its state builds up from line to line and the result is moved out
    // at the end.
    Verification run(QIODevice& in) {
        QByteArray raw;
        while (readLine(in, raw)) take(raw);
        // The last month, and a chart with nothing after it, have no later line to close them, so
        // this call does it.
        end();
        return std::move(m_v);
    }

  private:
    void fail(int line, const QString& text) { m_v.add(true, line, text); }
    void warn(int line, const QString& text) { m_v.add(false, line, text); }

    // "I155, linha 12, conta X, período 01/2024"
    static QString where(const QString& reg, int line, const QString& account = {},
                         const QDate& period = {}) {
        QString w = reg;
        if (line > 0) w += QStringLiteral(", linha %1").arg(line);
        if (!account.isEmpty()) w += QStringLiteral(", conta ") + account;
        if (period.isValid()) w += QStringLiteral(", período ") + periodText(period);
        return w;
    }

    // The next line of IN into RAW, without its LF; false at the end. A line longer than
    // kMaxLineBytes is cut there and the rest of it skipped unread into memory.
    bool readLine(QIODevice& in, QByteArray& raw) {
        // QIODevice::readLine ends the data with a zero byte and counts it in the size given,
        // hence the extra byte.
        raw.resize(kMaxLineBytes + 1);
        const qint64 n = in.readLine(raw.data(), kMaxLineBytes + 1);
        if (n <= 0) {
            // A negative result at the end of the data is normal. Elsewhere it is a read error,
            // kept for end() to report after the checks on what was read.
            if (n < 0 && !in.atEnd()) m_readError = in.errorString();
            return false;
        }
        raw.resize(n);
        ++m_number;
        if (raw.endsWith('\n')) {
            raw.chop(1);
            return true;
        }
        // A line without LF is complete if it did not fill the buffer or if nothing follows it.
        if (n < kMaxLineBytes || in.atEnd()) return true;  // the last line, without LF
        // Too long: the rest of the line is read in pieces and dropped.
        fail(m_number, QStringLiteral("Linha %1: mais de %2 caracteres; o resto da linha não foi "
                                      "lido.")
                           .arg(m_number)
                           .arg(kMaxLineBytes));
        char piece[4096];
        // Each round reads at most 4095 bytes and stops after the piece that holds the LF, so the
        // next call starts at a fresh line.
        for (;;) {
            const qint64 got = in.readLine(piece, sizeof piece);
            if (got <= 0 || piece[got - 1] == '\n') break;
        }
        raw.resize(0);
        // Returning true with this flag set keeps the loop in run() going; take() then skips the
        // emptied line instead of reporting it a second time as an empty one.
        m_cut = true;
        return true;
    }

    // Takes one line through its shape, its record name and its fields, then through the frame and
    // the order, and last into the chart or the month. The shape is checked before the name is
    // known, so lines of other blocks must also end in CR LF and have their bars.
    void take(QByteArray& raw) {
        const int number = m_number;
        if (m_cut) {  // already reported
            m_cut = false;
            return;
        }
        // A missing CR is reported but does not stop the line from being checked further.
        if (raw.endsWith('\r'))
            raw.chop(1);
        else
            fail(number, QStringLiteral("Linha %1: não termina com CR LF.").arg(number));
        if (raw.isEmpty()) {
            fail(number, QStringLiteral("Linha %1: linha vazia.").arg(number));
            return;
        }
        // The length test catches a single "|", which both begins and ends the line.
        if (!raw.startsWith('|') || !raw.endsWith('|') || raw.size() < 2) {
            fail(number, QStringLiteral("Linha %1: não começa e termina com \"|\".").arg(number));
            return;
        }
        Line l;
        l.number = number;
        // Dropping the outer bars first avoids an empty field at each end: "|I350|31122024|" gives
        // "I350" and "31122024". Each byte becomes one character, so the decoding cannot fail.
        l.fields = QString::fromLatin1(raw.mid(1, raw.size() - 2)).split(QLatin1Char('|'));
        const int place = placeInLayout(l.reg());
        if (place < 0 && otherBlockRecord(l.reg())) return;  // another block
        if (place < 0) {
            if (l.reg().startsWith(QLatin1Char('I'))) ++m_v.lines;
            QString shown = l.reg();
            // Control characters are replaced so that a damaged name does not upset the message.
            for (QChar& c : shown)
                if (c.unicode() < 32 || c.unicode() == 127) c = QChar(0xFFFD);
            fail(number, QStringLiteral("Linha %1: \"%2\" não é um registro do leiaute.")
                             .arg(number)
                             .arg(shown));
            return;
        }
        // Counted before frame() runs, since frame() recognises the block's first line by the
        // value 1.
        ++m_v.lines;
        // Tests the raw bytes, because after the Latin-1 decoding UTF-8 text is just a run of
        // other valid characters: "ç" reads as "Ã§".
        if (looksUtf8(raw))
            fail(number,
                 where(l.reg(), number) +
                     QStringLiteral(": texto em UTF-8; o arquivo deve estar em ISO-8859-1."));
        // Must come first: it sets l.valid, and the steps below read columns by number only when
        // that is set or after testing the field count.
        validate(l);
        frame(l, place);
        order(l, place);
        // Both closings come before record(), so that findings on the chart and on the finished
        // month precede those of the new line. They run for each later line, but do their work
        // once.
        if (place > kChartPlace) chartComplete();
        if (place > kPeriodPlace) endPeriod();
        record(l);
    }

    void validate(Line& l) {
        const RecordSpec* spec = findRecord(l.reg());
        // The line stays not valid, which has no effect: record() does nothing with records that
        // have no table.
        if (!spec) return;  // a record of block I that these rules do not cover
        // One more than the table, for REG itself: an I155 needs 9 fields.
        const qsizetype expected = static_cast<qsizetype>(spec->fields.size()) + 1;
        // Fields past the record's own are allowed (later versions of the layout add them).
        if (l.fields.size() < expected) {
            fail(l.number,
                 where(l.reg(), l.number) + QStringLiteral(": %1 campos, o registro tem %2.")
                                                .arg(l.fields.size())
                                                .arg(expected));
            // Leaving the line not valid keeps the later steps from reading columns that are not
            // there.
            return;
        }
        // Assumed good until a field fails. The loop goes on after a failure, so one pass reports
        // each bad field of the line.
        l.valid = true;
        for (size_t i = 0; i < spec->fields.size(); ++i) {
            const QString& value = l.fields[static_cast<qsizetype>(i) + 1];
            const QString why = checkField(spec->fields[i], value);
            if (why.isEmpty()) continue;
            l.valid = false;
            fail(l.number, where(l.reg(), l.number, accountOf(l)) +
                               QStringLiteral(": campo %1: %2.")
                                   .arg(QLatin1String(spec->fields[i].name), why));
        }
    }

    // The account a line is about, for messages.
    static QString accountOf(const Line& l) {
        // The size is tested because messages are also made for lines with too few fields.
        if (l.reg() == QLatin1String("I050") && l.fields.size() > 5) return l.fields[5];
        if ((l.reg() == QLatin1String("I155") || l.reg() == QLatin1String("I355")) &&
            l.fields.size() > 1)
            return l.fields[1];
        return QString();
    }

    // I001 first and once, I990 last and once.
    void frame(const Line& l, int place) {
        // This is the first line of block I, not of the file: records of other blocks before it
        // are not counted.
        if (m_v.lines == 1 && l.reg() != QLatin1String("I001"))
            fail(l.number, where(l.reg(), l.number) +
                               QStringLiteral(": o bloco I deve começar pelo registro I001."));
        if (l.reg() == QLatin1String("I001")) {
            if (++m_opens > 1)
                fail(l.number, where(l.reg(), l.number) + QStringLiteral(": I001 repetido."));
            else if (l.valid)
                m_first = {l.number, l.fields[1]};
        }
        // The counter is raised for I990 lines alone, as the left side of the && is tested first.
        if (l.reg() == QLatin1String("I990") && ++m_closes > 1)
            fail(l.number, where(l.reg(), l.number) + QStringLiteral(": I990 repetido."));
        // Overwritten on each line, so at the end it holds the block's last record. The count
        // stays empty unless that is a readable I990, and end() then skips the comparison.
        m_last = {l.number, l.reg(), l.valid && place == 14 ? l.fields[1] : QString()};
    }

    // The layout's order: the chart, then the periods with their balances, then the closing date
    // with its balances (I001 and I990 are checked by frame()).
    void order(const Line& l, int place) {
        // If I990 took part, a misplaced one would raise the place to 14 and make each following
        // record look out of order.
        if (l.reg() == QLatin1String("I001") || l.reg() == QLatin1String("I990")) return;
        // The place reached is not lowered, so an I050 after an I150 (6 after 9) is reported and
        // the next I155 is still in order.
        if (place < m_place)
            fail(l.number,
                 where(l.reg(), l.number, accountOf(l)) +
                     QStringLiteral(": fora da ordem do leiaute: vem depois do %1 da linha %2 "
                                    "(a ordem é o I001, o plano de contas I050, os períodos "
                                    "I150 com seus I155, o I350 com seus I355 e o I990).")
                         .arg(m_placeReg)
                         .arg(m_placeLine));
        else if (place > m_place || m_placeReg.isEmpty()) {
            m_place = place;
            m_placeReg = l.reg();
            m_placeLine = l.number;
        } else {
            // Within the same place the mark moves on to the latest record, so a message names the
            // nearest line before the break.
            m_placeLine = l.number;
            m_placeReg = l.reg();
        }
    }

    // I001 and I990 have been dealt with in frame(). The remaining records without a branch here
    // had only their place, their line form and their encoding checked.
    void record(const Line& l) {
        const QString& reg = l.reg();
        if (reg == QLatin1String("I050"))
            declare(l);
        else if (reg == QLatin1String("I150"))
            startPeriod(l);
        else if (reg == QLatin1String("I155"))
            balance(l);
        else if (reg == QLatin1String("I350"))
            closingDate(l);
        else if (reg == QLatin1String("I355"))
            resultBalance(l);
    }

    // ---- The chart ----

    void declare(const Line& l) {
        // An I050 with a bad field does not enter the chart, nor is it counted.
        if (!l.valid) return;
        ++m_v.accounts;
        const QString& code = l.fields[5];
        // The first declaration stands. The repeated line has already been counted in accounts.
        if (const auto it = m_accounts.find(code); it != m_accounts.end()) {
            fail(l.number,
                 where(l.reg(), l.number, code) +
                     QStringLiteral(": conta já declarada na linha %1.").arg(it->second.line));
            return;
        }
        // The columns are COD_NAT, IND_CTA, COD_CTA_SUP and NIVEL, in the order of the struct.
        // NIVEL has passed as at most five digits, so toInt cannot overflow.
        const Account a{l.number, l.fields[2], l.fields[3], l.fields[6], l.fields[4].toInt()};
        m_accounts[code] = a;
        if (m_chartChecked) checkAccount(code, a);  // a late one, out of order
    }

    // Once the chart has ended (or the file), every account against its superior.
    void chartComplete() {
        // Waiting for the whole chart lets a superior be declared after the accounts under it. The
        // flag makes later calls return at once and tells declare() to check latecomers itself.
        if (m_chartChecked) return;
        m_chartChecked = true;
        // The map goes by account code, so these findings come in that order and not by line.
        for (const auto& [code, a] : m_accounts) checkAccount(code, a);
    }

    // Goes from the account alone to its superior and returns at the first break in that chain,
    // since each later test relies on the one before.
    void checkAccount(const QString& code, const Account& a) {
        const QString w = where(QStringLiteral("I050"), a.line, code);
        // checkField accepts "0" here, as it only asks for digits.
        if (a.level < 1) {
            fail(a.line, w + QStringLiteral(": NIVEL deve ser 1 ou mais."));
            return;
        }
        const bool equity = a.nature == QLatin1String("01") || a.nature == QLatin1String("02") ||
                            a.nature == QLatin1String("03");
        // No return after this one: the tests against the superior do not depend on it. An
        // analytic account of nature 01 fails at level 3 and passes at level 4.
        if (a.indicator == QLatin1String("A") && equity && a.level < 4)
            fail(a.line, w + QStringLiteral(": conta analítica de natureza %1 no nível %2; as "
                                            "contas analíticas de natureza 01, 02 e 03 ficam no "
                                            "nível 4 ou abaixo.")
                                 .arg(a.nature)
                                 .arg(a.level));
        // Level 1 is the top of the chart, so there is nothing further to compare.
        if (a.level == 1) {
            if (!a.superior.isEmpty())
                fail(a.line, w + QStringLiteral(": conta de nível 1 com conta superior %1.")
                                     .arg(a.superior));
            return;
        }
        if (a.superior.isEmpty()) {
            fail(a.line,
                 w + QStringLiteral(": conta de nível %1 sem conta superior.").arg(a.level));
            return;
        }
        const auto sup = m_accounts.find(a.superior);
        if (sup == m_accounts.end()) {
            fail(a.line, w + QStringLiteral(": a conta superior %1 não está declarada no I050.")
                                 .arg(a.superior));
            return;
        }
        if (sup->second.indicator != QLatin1String("S")) {
            fail(a.line, w + QStringLiteral(": a conta superior %1 é analítica.").arg(a.superior));
            return;
        }
        // A level may be skipped: the superior's need only be lower.
        if (sup->second.level >= a.level) {
            // Level 5 under level 3 passes, level 3 under level 3 does not. As levels must rise
            // strictly, an account naming itself, or a ring of accounts, cannot pass.
            fail(a.line, w + QStringLiteral(": nível %1 sob a conta superior %2, de nível %3; o "
                                            "nível deve ser maior que o da conta superior.")
                                 .arg(a.level)
                                 .arg(a.superior)
                                 .arg(sup->second.level));
            return;
        }
        // Level 2 is exempt: it may differ in nature from the level 1 account above it.
        if (a.level >= 3 && a.nature != sup->second.nature)
            fail(a.line, w + QStringLiteral(": natureza %1 sob a conta superior %2, de natureza "
                                            "%3; a partir do nível 3 a conta tem a natureza de "
                                            "sua superior.")
                                 .arg(a.nature, a.superior, sup->second.nature));
    }

    // Checks that a line's account is declared and analytic; the message names RECORD.
    bool analyticAccount(const Line& l, const QString& code, const QDate& period) {
        // Callers drop the line on false, so a balance enters the month only for a declared
        // analytic account.
        auto a = m_accounts.find(code);
        if (a == m_accounts.end()) {
            fail(l.number, where(l.reg(), l.number, code, period) +
                               QStringLiteral(": conta não declarada no I050."));
            return false;
        }
        if (a->second.indicator != QLatin1String("A")) {
            fail(l.number,
                 where(l.reg(), l.number, code, period) +
                     QStringLiteral(": conta sintética; o %1 aceita só contas analíticas.")
                         .arg(l.reg()));
            return false;
        }
        return true;
    }

    bool resultAccount(const QString& code) const {
        const auto a = m_accounts.find(code);
        return a != m_accounts.end() && a->second.nature == QLatin1String("04");
    }

    static std::int64_t signedAmount(const QString& amount, const QString& side) {
        // Read without a test, so this may be called only for lines that validate() accepted,
        // where checkField has run the same parser. The parsed value is never negative, so the
        // negation below cannot overflow.
        const std::int64_t v = *parseAmount(amount);
        return side == QLatin1String("C") ? -v : v;
    }

    // ---- The periods ----

    void startPeriod(const Line& l) {
        // The previous month must be finished before m_period is overwritten.
        endPeriod();
        ++m_v.periods;
        m_inPeriod = true;
        // Stored without dates first. If the I150 is not valid they stay invalid, and endPeriod()
        // recognises the unreadable month by that.
        m_period = Period{l.number, {}, {}, {}};
        if (!l.valid) return;  // its I155 still belong to it
        Period& p = m_period;
        p.start = *parseDate(l.fields[1]);
        p.end = *parseDate(l.fields[2]);
        const QString w = where(l.reg(), l.number, {}, p.start);
        // A start on 01/02/2024 needs an end 28 days later, 29/02/2024.
        if (p.start.day() != 1 || p.end != p.start.addDays(p.start.daysInMonth() - 1))
            fail(l.number, w + QStringLiteral(": o período %1 a %2 não é um mês inteiro.")
                                   .arg(dayText(p.start), dayText(p.end)));
        // The first readable period has no predecessor, so it sets the year and skips the
        // comparison of dates.
        if (!m_lastEnd.isValid()) {
            m_year = p.start.year();  // the year of the first readable period
        } else {
            if (p.start.year() != m_year && !m_yearFailed) {
                // Reported once, or each further month of the other year would repeat it.
                m_yearFailed = true;
                fail(l.number, w + QStringLiteral(": os períodos devem estar num mesmo ano "
                                                  "civil; o primeiro é de %1.")
                                       .arg(m_year));
            }
            // After a period ending 31/01/2024 the next must start on 01/02/2024. A start on
            // 01/03/2024 is reported as a gap from 01/02/2024 to 29/02/2024.
            const QDate next = m_lastEnd.addDays(1);
            if (p.start < next)
                fail(l.number, w + QStringLiteral(": mês repetido ou fora de ordem (o período "
                                                  "anterior, da linha %1, termina em %2).")
                                       .arg(m_lastLine)
                                       .arg(dayText(m_lastEnd)));
            else if (p.start > next)
                fail(l.number, w + QStringLiteral(": falta o período de %1 a %2.")
                                       .arg(dayText(next), dayText(p.start.addDays(-1))));
        }
        // Updated even after a finding, so the next period is compared with the line just before
        // it and one slip is not reported again for each month.
        m_lastEnd = p.end;
        m_lastLine = l.number;
    }

    void balance(const Line& l) {
        // Counts every I155 line, including those refused below.
        ++m_v.balances;
        // This happens before the first I150, and also when a record placed after the periods has
        // already closed the month.
        if (!m_inPeriod) {
            fail(l.number, where(l.reg(), l.number, accountOf(l)) +
                               QStringLiteral(": I155 sem um I150 antes dele."));
            return;
        }
        Period& p = m_period;
        if (!l.valid) return;
        const QString& code = l.fields[1];
        const QString w = where(l.reg(), l.number, code, p.start);
        if (!analyticAccount(l, code, p.start)) return;
        // Columns 3 and 4 are the opening balance and its side, 5 and 6 debits and credits, 7 and
        // 8 the closing balance and its side.
        Balance b{l.number,
                  code,
                  signedAmount(l.fields[3], l.fields[4]),
                  *parseAmount(l.fields[5]),
                  *parseAmount(l.fields[6]),
                  signedAmount(l.fields[7], l.fields[8])};
        // The same account may appear once for each cost centre; an empty cost centre is a key of
        // its own.
        const auto key = std::make_pair(code, l.fields[2]);
        // The first line is kept and the repeated one stays out of the month's sums.
        if (const auto it = p.balances.find(key); it != p.balances.end()) {
            fail(l.number, w + QStringLiteral(": conta (e centro de custos) já informada no "
                                              "período, na linha %1.")
                                   .arg(it->second.line));
            return;
        }
        // An opening of 100,00 D with debits 50,00 and credits 180,00 gives 10000 + 5000 - 18000 =
        // -3000, so the closing must be 30,00 C.
        const Sum expected = Sum(b.opening) + b.debits - b.credits;
        if (expected != b.closing)
            fail(l.number, w + QStringLiteral(": saldo final %1 difere de saldo inicial + "
                                              "débitos - créditos = %2.")
                                   .arg(formatSigned(b.closing), formatSum(expected)));
        if (b.opening == 0 && b.debits == 0 && b.credits == 0 && b.closing == 0)
            warn(l.number, w + QStringLiteral(": linha com todos os valores zerados."));
        // Kept as written even when its own arithmetic failed, so the month's sums and the next
        // month's openings are compared with what the file says.
        p.balances[key] = b;
    }

    // The month read is complete: its sums, its chain to the month before, and what a closing date
    // may ask of it.
    void endPeriod() {
        // Reached from a new I150, from any record placed after the periods, from an I350 and from
        // the end of the file. The flag lets the first of them do the work and the others pass.
        if (!m_inPeriod) return;
        m_inPeriod = false;
        Period& p = m_period;
        if (!p.start.isValid()) {
            // Without this the next month would be compared with one that is not its neighbour.
            m_before.reset();  // an unreadable period breaks the chain, already reported
            return;
        }
        // The sums and the comparison come before the move below, which replaces the month before
        // with this one.
        periodSums(p);
        if (m_before) continuity(*m_before, p);
        // Twelve months at most: a valid block has no more.
        if (m_monthEnds.size() < 12 || m_monthEnds.count(p.start)) {
            MonthEnd& e = m_monthEnds[p.start];
            e = MonthEnd{p.line, p.start, p.end, {}};
            // Only what a closing date could complain about is copied, which leaves out the
            // accounts that already end at zero.
            for (const auto& [key, b] : p.balances)
                if (b.closing != 0 && resultAccount(b.account)) e.openResults.push_back(b);
        }
        // Moved, not copied, as a month can hold many balances; m_period is then set afresh so
        // nothing uses its moved-from contents.
        m_before = std::move(p);
        m_period = Period{};
    }

    void periodSums(const Period& p) {
        const QString w = where(QStringLiteral("I150"), p.line, {}, p.start);
        if (p.balances.empty()) {
            fail(p.line, w + QStringLiteral(": período sem registros I155."));
            return;
        }
        // With credits negative, a balanced month sums to zero: 500,00 D and 500,00 C give 50000 -
        // 50000. The wide type holds the sum of many large amounts.
        Sum opening = 0, closing = 0, debits = 0, credits = 0;
        for (const auto& [key, b] : p.balances) {
            opening += b.opening;
            closing += b.closing;
            debits += b.debits;
            credits += b.credits;
        }
        if (opening != 0)
            fail(p.line, w + QStringLiteral(": os saldos iniciais somam %1; devem somar zero.")
                                 .arg(formatSum(opening)));
        if (closing != 0)
            fail(p.line, w + QStringLiteral(": os saldos finais somam %1; devem somar zero.")
                                 .arg(formatSum(closing)));
        // These totals have no side, so the blank and the letter that formatSum adds are cut off.
        if (debits != credits)
            fail(p.line, w + QStringLiteral(": débitos %1 diferem dos créditos %2.")
                                 .arg(formatSum(debits).chopped(2), formatSum(credits).chopped(2)));
    }

    // Compares in both directions: balances of this month against the last, then those of the last
    // that are absent here.
    void continuity(const Period& before, const Period& p) {
        for (const auto& [key, b] : p.balances) {
            auto prev = before.balances.find(key);
            // An account and cost centre absent from the month before counts as zero, so it must
            // open at zero.
            const std::int64_t previous = prev == before.balances.end() ? 0 : prev->second.closing;
            if (b.opening != previous)
                fail(b.line,
                     where(QStringLiteral("I155"), b.line, b.account, p.start) +
                         QStringLiteral(": saldo inicial %1 difere do saldo final de %2, %3.")
                             .arg(formatSigned(b.opening), periodText(before.start),
                                  formatSigned(previous)));
        }
        // An account that ended at zero may disappear. One with a balance may not, and as it has
        // no I155 here the finding goes to the I150's line.
        for (const auto& [key, b] : before.balances)
            if (b.closing != 0 && !p.balances.count(key))
                fail(p.line,
                     where(QStringLiteral("I150"), p.line, b.account, p.start) +
                         QStringLiteral(": falta o I155 da conta, que termina %1 com saldo %2.")
                             .arg(periodText(before.start), formatSigned(b.closing)));
    }

    // ---- The result before the closing entries ----

    void closingDate(const Line& l) {
        endPeriod();
        // Set before the validity test, so the I355 under an unreadable I350 are not also reported
        // as having none. The list of accounts is emptied because repeats are judged within one
        // I350.
        m_inResult = true;
        m_resultDate = QDate();
        m_resultAccounts.clear();
        if (!l.valid) return;
        const QDate d = *parseDate(l.fields[1]);
        m_resultDate = d;
        m_resultLine = l.number;
        const QString w = where(l.reg(), l.number, {}, d);
        const MonthEnd* holding = nullptr;
        // Both ends are included, so 31/12/2024 falls in the period 01/12/2024 to 31/12/2024.
        for (const auto& [start, e] : m_monthEnds)
            if (e.start <= d && d <= e.end) holding = &e;
        if (!holding) {
            fail(
                l.number,
                w + QStringLiteral(": a data %1 está fora dos períodos do bloco.").arg(dayText(d)));
            return;
        }
        // Returning here keeps the same open accounts from being reported again for a repeated
        // date.
        if (const auto seen = m_closingDates.find(d); seen != m_closingDates.end()) {
            fail(l.number,
                 where(l.reg(), l.number) + QStringLiteral(": data %1 já informada na linha %2.")
                                                .arg(dayText(d))
                                                .arg(seen->second));
            return;
        }
        // Only dates inside one of the block's months are noted, as the others have returned
        // above.
        m_closingDates[d] = l.number;
        // After the closing entries every result account ends the month at zero, each one.
        for (const Balance& b : holding->openResults)
            fail(b.line, where(QStringLiteral("I155"), b.line, b.account, holding->start) +
                             QStringLiteral(": conta de resultado (natureza 04) com saldo final "
                                            "%1 após o encerramento de %2 (I350, linha %3); "
                                            "deve terminar zerada.")
                                 .arg(formatSigned(b.closing), dayText(d))
                                 .arg(l.number));
    }

    void resultBalance(const Line& l) {
        if (!m_inResult) {
            fail(l.number, where(l.reg(), l.number, accountOf(l)) +
                               QStringLiteral(": I355 sem um I350 antes dele."));
            return;
        }
        if (!l.valid) return;
        const QString& code = l.fields[1];
        // If the I350 could not be read the date is invalid, and the message simply leaves the
        // period out.
        if (!analyticAccount(l, code, m_resultDate)) return;
        // The account is known to exist at this point, so the brackets find it and add nothing to
        // the map.
        const Account& a = m_accounts[code];
        if (a.nature != QLatin1String("04"))
            fail(l.number, where(l.reg(), l.number, code, m_resultDate) +
                               QStringLiteral(": conta de natureza %1; o I355 aceita só "
                                              "contas de resultado (04).")
                                   .arg(a.nature));
        // insert() tells in its second member whether the pair was new; false means this I350
        // already has the account and cost centre.
        if (!m_resultAccounts.insert({code, l.fields[2]}).second)
            fail(l.number, where(l.reg(), l.number, code, m_resultDate) +
                               QStringLiteral(": conta já informada neste I350."));
    }

    // ---- The end of the file ----

    void end() {
        // The chart is checked before the last month is closed, in the same order as in take().
        chartComplete();
        endPeriod();
        if (!m_readError.isEmpty())
            fail(0, QStringLiteral("Bloco I: a leitura parou na linha %1: %2.")
                        .arg(m_number)
                        .arg(m_readError));
        // Without any record of the block, the checks below would have no last line to refer to.
        if (m_v.lines == 0) {
            fail(0, QStringLiteral("Bloco I: o arquivo não tem registros do bloco I."));
            return;
        }
        if (m_last.reg != QLatin1String("I990"))
            fail(m_last.line, where(m_last.reg, m_last.line) +
                                  QStringLiteral(": o bloco I deve terminar com o registro I990."));
        // Empty when there was no I001 or the first could not be read, which has been reported
        // already.
        if (!m_first.indicator.isEmpty()) {
            // I001 and I990 make two lines, so a third means data. With IND_DAD "0" and exactly
            // two lines the two sides differ, and the block is reported as having no records.
            const bool hasData = m_v.lines > 2;
            if ((m_first.indicator == QLatin1String("0")) != hasData)
                fail(m_first.line, where(QStringLiteral("I001"), m_first.line) +
                                       (hasData ? QStringLiteral(": IND_DAD 1 (sem dados), mas o "
                                                                 "bloco tem registros.")
                                                : QStringLiteral(": IND_DAD 0 (com dados), mas o "
                                                                 "bloco não tem registros.")));
        }
        // QTD_LIN counts I001 and I990 themselves, so a block holding nothing else must say 2.
        if (m_last.reg == QLatin1String("I990") && !m_last.count.isEmpty() &&
            m_last.count.toLongLong() != m_v.lines)
            fail(m_last.line, where(m_last.reg, m_last.line) +
                                  QStringLiteral(": QTD_LIN %1, mas o bloco I tem %2 linhas.")
                                      .arg(m_last.count)
                                      .arg(m_v.lines));
        if (m_v.periods == 0)
            fail(0, QStringLiteral("Bloco I: não há períodos (I150) de saldos periódicos."));
    }

    Verification m_v;
    int m_number = 0;  // lines read
    // Set by readLine() for a line that was too long, and cleared by take() when it skips it.
    bool m_cut = false;
    QString m_readError;
    // The frame.
    int m_opens = 0, m_closes = 0;
    struct {
        int line = 0;
        QString indicator;  // IND_DAD of a readable first I001
    } m_first;
    struct {
        int line = 0;
        QString reg, count;  // count: QTD_LIN of a readable I990
    } m_last;
    // The layout's order: the furthest place reached and its last record.
    int m_place = 0;
    // Empty until the first record that takes part in the order.
    QString m_placeReg;
    int m_placeLine = 0;
    // The chart.
    std::map<QString, Account> m_accounts;
    bool m_chartChecked = false;
    // The periods.
    bool m_inPeriod = false;
    // The month being read; its contents count only while m_inPeriod is set.
    Period m_period;
    // The last closed month with all its balances, or nothing at the start and after an unreadable
    // period.
    std::optional<Period> m_before;
    QDate m_lastEnd;  // of the last readable period
    int m_lastLine = 0, m_year = 0;
    bool m_yearFailed = false;
    // By first day of the month. Filled as months close, and read when an I350 arrives.
    std::map<QDate, MonthEnd> m_monthEnds;
    // The closing dates.
    bool m_inResult = false;
    QDate m_resultDate;
    int m_resultLine = 0;
    // The line of the I350 that first gave each date.
    std::map<QDate, int> m_closingDates;
    std::set<std::pair<QString, QString>> m_resultAccounts;
};

}  // namespace

// Wraps the bytes in a device so that both entry points share the one reading path.
Verification verifyBlock(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return Checker().run(buffer);
}

// Reads from the device's current position to its end; the caller must have opened it for reading.
// A new Checker for each call keeps one block's chart and months out of the next.
Verification verifyStream(QIODevice& in) { return Checker().run(in); }

}  // namespace ecd

// The checker of a block I.
#include "ecd/Verifier.h"

#include <algorithm>
#include <map>
#include <set>

namespace ecd {

int Verification::errors() const {
    return static_cast<int>(
        std::count_if(findings.begin(), findings.end(), [](const Finding& f) { return f.error; }));
}

int Verification::warnings() const { return static_cast<int>(findings.size()) - errors(); }

namespace {

using Sum = __int128;  // sums of many 64-bit amounts never overflow

// A sum for messages; one that does not fit in 64 bits is written from its parts.
QString formatSum(Sum s) {
    if (s >= INT64_MIN && s <= INT64_MAX) return formatSigned(static_cast<std::int64_t>(s));
    const bool negative = s < 0;
    unsigned __int128 a =
        negative ? static_cast<unsigned __int128>(-s) : static_cast<unsigned __int128>(s);
    const unsigned cents = static_cast<unsigned>(a % 100);
    a /= 100;
    QString digits;
    do {
        digits.prepend(QLatin1Char(static_cast<char>('0' + static_cast<int>(a % 10))));
        a /= 10;
    } while (a);
    return digits + QLatin1Char(',') + QStringLiteral("%1").arg(cents, 2, 10, QLatin1Char('0')) +
           (negative ? QStringLiteral(" C") : QStringLiteral(" D"));
}

// One line of the file: its record and its text, split into fields when a check reads them
// (a block's lines kept split would cost many times the block).
struct Line {
    int number = 0;
    QString record;      // REG
    QByteArray text;     // ISO-8859-1, without the frame's first and last "|"
    bool valid = false;  // a known record whose fields all passed checkField
    const QString& reg() const { return record; }
    // The fields, REG first.
    QStringList fields() const { return QString::fromLatin1(text).split(QLatin1Char('|')); }
};

struct Account {
    int line = 0;
    QString nature, indicator, superior;
    int level = 0;
};

struct Balance {
    int line = 0;
    QString account;
    std::int64_t opening = 0, debits = 0, credits = 0, closing = 0;  // signed, debit positive
};

struct Period {
    int line = 0;
    QDate start, end;
    std::map<std::pair<QString, QString>, Balance> balances;  // by account and cost centre
};

struct Result {
    int line = 0;
    QDate date;
    std::set<std::pair<QString, QString>> accounts;
};

QString periodText(const QDate& d) { return d.toString(QStringLiteral("MM/yyyy")); }

// True when BYTES hold a multi-byte UTF-8 sequence and nothing that is not UTF-8.
bool looksUtf8(const QByteArray& bytes) {
    bool multi = false;
    for (qsizetype i = 0; i < bytes.size();) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (extra < 0 || (extra == 1 && c < 0xC2)) return false;
        if (i + extra >= bytes.size() && extra > 0) return false;
        for (int k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return false;
        multi = multi || extra > 0;
        i += 1 + extra;
    }
    return multi;
}

class Checker {
  public:
    Verification run(const QByteArray& bytes) {
        read(bytes);
        frame();
        declarations();
        balances();
        return std::move(m_v);
    }

  private:
    void fail(int line, const QString& text) { m_v.findings.push_back({true, line, text}); }
    void warn(int line, const QString& text) { m_v.findings.push_back({false, line, text}); }

    // "I155, linha 12, conta X, período 01/2024"
    static QString where(const QString& reg, int line, const QString& account = {},
                         const QDate& period = {}) {
        QString w = reg;
        if (line > 0) w += QStringLiteral(", linha %1").arg(line);
        if (!account.isEmpty()) w += QStringLiteral(", conta ") + account;
        if (period.isValid()) w += QStringLiteral(", período ") + periodText(period);
        return w;
    }

    void read(const QByteArray& bytes) {
        qsizetype at = 0;
        int number = 0;
        while (at < bytes.size()) {
            qsizetype end = bytes.indexOf('\n', at);
            const bool lastWithoutEnd = end < 0;
            if (lastWithoutEnd) end = bytes.size();
            QByteArray raw = bytes.mid(at, end - at);
            at = end + 1;
            ++number;
            if (raw.endsWith('\r'))
                raw.chop(1);
            else
                fail(number, QStringLiteral("Linha %1: não termina com CR LF.").arg(number));
            if (raw.isEmpty()) {
                fail(number, QStringLiteral("Linha %1: linha vazia.").arg(number));
                continue;
            }
            if (!raw.startsWith('|') || !raw.endsWith('|') || raw.size() < 2) {
                fail(number,
                     QStringLiteral("Linha %1: não começa e termina com \"|\".").arg(number));
                continue;
            }
            Line l;
            l.number = number;
            l.text = raw.mid(1, raw.size() - 2);
            const qsizetype bar = l.text.indexOf('|');
            l.record = QString::fromLatin1(bar < 0 ? l.text : l.text.left(bar));
            if (!l.reg().startsWith(QLatin1Char('I'))) continue;  // another block
            ++m_v.lines;
            if (looksUtf8(raw))
                fail(number,
                     where(l.reg(), number) +
                         QStringLiteral(": texto em UTF-8; o arquivo deve estar em ISO-8859-1."));
            validate(l);
            m_lines.push_back(std::move(l));
        }
    }

    void validate(Line& l) {
        const RecordSpec* spec = findRecord(l.reg());
        if (!spec) return;  // a record of block I that these rules do not cover
        const qsizetype expected = static_cast<qsizetype>(spec->fields.size()) + 1;
        const QStringList fields = l.fields();
        if (fields.size() != expected) {
            fail(l.number,
                 where(l.reg(), l.number) + QStringLiteral(": %1 campos, o registro tem %2.")
                                                .arg(fields.size())
                                                .arg(expected));
            return;
        }
        l.valid = true;
        for (size_t i = 0; i < spec->fields.size(); ++i) {
            const QString& value = fields[static_cast<qsizetype>(i) + 1];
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
        const QStringList fields = l.fields();
        if (l.reg() == QLatin1String("I050") && fields.size() > 5) return fields[5];
        if ((l.reg() == QLatin1String("I155") || l.reg() == QLatin1String("I355")) &&
            fields.size() > 1)
            return fields[1];
        return QString();
    }

    void frame() {
        if (m_lines.empty()) {
            fail(0, QStringLiteral("Bloco I: o arquivo não tem registros do bloco I."));
            return;
        }
        const Line& first = m_lines.front();
        const Line& last = m_lines.back();
        if (first.reg() != QLatin1String("I001"))
            fail(first.number, where(first.reg(), first.number) +
                                   QStringLiteral(": o bloco I deve começar pelo registro I001."));
        if (last.reg() != QLatin1String("I990"))
            fail(last.number, where(last.reg(), last.number) +
                                  QStringLiteral(": o bloco I deve terminar com o registro I990."));
        int opens = 0, closes = 0;
        for (const Line& l : m_lines) {
            if (l.reg() == QLatin1String("I001") && ++opens > 1)
                fail(l.number, where(l.reg(), l.number) + QStringLiteral(": I001 repetido."));
            if (l.reg() == QLatin1String("I990") && ++closes > 1)
                fail(l.number, where(l.reg(), l.number) + QStringLiteral(": I990 repetido."));
        }
        if (first.reg() == QLatin1String("I001") && first.valid) {
            const bool hasData = m_lines.size() > 2;
            if ((first.fields()[1] == QLatin1String("0")) != hasData)
                fail(
                    first.number,
                    where(first.reg(), first.number) +
                        (hasData
                             ? QStringLiteral(": IND_DAD 1 (sem dados), mas o bloco tem registros.")
                             : QStringLiteral(
                                   ": IND_DAD 0 (com dados), mas o bloco não tem registros.")));
        }
        if (last.reg() == QLatin1String("I990") && last.valid &&
            last.fields()[1].toLongLong() != m_v.lines)
            fail(last.number, where(last.reg(), last.number) +
                                  QStringLiteral(": QTD_LIN %1, mas o bloco I tem %2 linhas.")
                                      .arg(last.fields()[1])
                                      .arg(m_v.lines));
    }

    void declarations() {
        for (const Line& l : m_lines) {
            if (l.reg() != QLatin1String("I050") || !l.valid) continue;
            ++m_v.accounts;
            const QStringList fields = l.fields();
            const QString& code = fields[5];
            if (m_accounts.count(code)) {
                fail(l.number, where(l.reg(), l.number, code) +
                                   QStringLiteral(": conta já declarada na linha %1.")
                                       .arg(m_accounts[code].line));
                continue;
            }
            m_accounts[code] = {l.number, fields[2], fields[3], fields[6], fields[4].toInt()};
        }
        for (const auto& [code, a] : m_accounts) {
            const QString w = where(QStringLiteral("I050"), a.line, code);
            if (a.level < 1) {
                fail(a.line, w + QStringLiteral(": NIVEL deve ser 1 ou mais."));
            } else if (a.level == 1) {
                if (!a.superior.isEmpty())
                    fail(a.line, w + QStringLiteral(": conta de nível 1 com conta superior %1.")
                                         .arg(a.superior));
            } else if (a.superior.isEmpty()) {
                fail(a.line,
                     w + QStringLiteral(": conta de nível %1 sem conta superior.").arg(a.level));
            } else {
                auto sup = m_accounts.find(a.superior);
                if (sup == m_accounts.end())
                    fail(a.line,
                         w + QStringLiteral(": a conta superior %1 não está declarada no I050.")
                                 .arg(a.superior));
                else if (sup->second.indicator != QLatin1String("S"))
                    fail(a.line,
                         w + QStringLiteral(": a conta superior %1 é analítica.").arg(a.superior));
                else if (sup->second.level != a.level - 1)
                    fail(a.line,
                         w + QStringLiteral(": nível %1 sob a conta superior %2, de nível %3.")
                                 .arg(a.level)
                                 .arg(a.superior)
                                 .arg(sup->second.level));
            }
        }
    }

    // Checks that a line's account is declared and analytic; the message names RECORD.
    bool analyticAccount(const Line& l, const QString& code, const QDate& period) {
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

    static std::int64_t signedAmount(const QString& amount, const QString& side) {
        const std::int64_t v = *parseAmount(amount);
        return side == QLatin1String("C") ? -v : v;
    }

    void balances() {
        std::vector<Period> periods;
        std::vector<Result> results;
        bool yearFailed = false;
        for (const Line& l : m_lines) {
            const QString& reg = l.reg();
            const QStringList fields = l.valid ? l.fields() : QStringList();
            if (reg == QLatin1String("I150")) {
                ++m_v.periods;
                if (!l.valid) {
                    periods.push_back({l.number, {}, {}, {}});  // its I155 still belong to it
                    continue;
                }
                Period p{l.number, *parseDate(fields[1]), *parseDate(fields[2]), {}};
                const QString w = where(reg, l.number, {}, p.start);
                if (p.start.day() != 1 || p.end != p.start.addDays(p.start.daysInMonth() - 1))
                    fail(l.number, w + QStringLiteral(": o período %1 a %2 não é um mês inteiro.")
                                           .arg(p.start.toString(QStringLiteral("dd/MM/yyyy")),
                                                p.end.toString(QStringLiteral("dd/MM/yyyy"))));
                const Period* before = nullptr;
                for (auto it = periods.rbegin(); it != periods.rend() && !before; ++it)
                    if (it->start.isValid()) before = &*it;
                if (before) {
                    // The year of the first readable period (an unreadable one has none).
                    const Period* first =
                        &*std::find_if(periods.begin(), periods.end(),
                                       [](const Period& q) { return q.start.isValid(); });
                    if (p.start.year() != first->start.year() && !yearFailed) {
                        yearFailed = true;
                        fail(l.number, w + QStringLiteral(": os períodos devem estar num mesmo ano "
                                                          "civil; o primeiro é de %1.")
                                               .arg(first->start.year()));
                    }
                    const QDate next = before->end.addDays(1);
                    if (p.start < next)
                        fail(l.number,
                             w + QStringLiteral(": mês repetido ou fora de ordem (o período "
                                                "anterior, da linha %1, termina em %2).")
                                     .arg(before->line)
                                     .arg(before->end.toString(QStringLiteral("dd/MM/yyyy"))));
                    else if (p.start > next)
                        fail(l.number, w + QStringLiteral(": falta o período de %1 a %2.")
                                               .arg(next.toString(QStringLiteral("dd/MM/yyyy")),
                                                    p.start.addDays(-1).toString(
                                                        QStringLiteral("dd/MM/yyyy"))));
                }
                periods.push_back(std::move(p));
            } else if (reg == QLatin1String("I155")) {
                ++m_v.balances;
                if (periods.empty()) {
                    fail(l.number, where(reg, l.number, accountOf(l)) +
                                       QStringLiteral(": I155 sem um I150 antes dele."));
                    continue;
                }
                Period& p = periods.back();
                if (!l.valid) continue;
                const QString& code = fields[1];
                const QString w = where(reg, l.number, code, p.start);
                if (!analyticAccount(l, code, p.start)) continue;
                Balance b{l.number,
                          code,
                          signedAmount(fields[3], fields[4]),
                          *parseAmount(fields[5]),
                          *parseAmount(fields[6]),
                          signedAmount(fields[7], fields[8])};
                const auto key = std::make_pair(code, fields[2]);
                if (p.balances.count(key)) {
                    fail(l.number,
                         w + QStringLiteral(": conta (e centro de custos) já informada no "
                                            "período, na linha %1.")
                                 .arg(p.balances[key].line));
                    continue;
                }
                const Sum expected = Sum(b.opening) + b.debits - b.credits;
                if (expected != b.closing)
                    fail(l.number, w + QStringLiteral(": saldo final %1 difere de saldo inicial + "
                                                      "débitos - créditos = %2.")
                                           .arg(formatSigned(b.closing), formatSum(expected)));
                if (b.opening == 0 && b.debits == 0 && b.credits == 0 && b.closing == 0)
                    warn(l.number, w + QStringLiteral(": linha com todos os valores zerados."));
                p.balances[key] = b;
            } else if (reg == QLatin1String("I350")) {
                if (!l.valid) {
                    results.push_back({l.number, {}, {}});
                    continue;
                }
                const QDate d = *parseDate(fields[1]);
                for (const Result& r : results)
                    if (r.date == d)
                        fail(l.number, where(reg, l.number) +
                                           QStringLiteral(": data %1 já informada na linha %2.")
                                               .arg(d.toString(QStringLiteral("dd/MM/yyyy")))
                                               .arg(r.line));
                results.push_back({l.number, d, {}});
            } else if (reg == QLatin1String("I355")) {
                if (results.empty()) {
                    fail(l.number, where(reg, l.number, accountOf(l)) +
                                       QStringLiteral(": I355 sem um I350 antes dele."));
                    continue;
                }
                Result& r = results.back();
                if (!l.valid) continue;
                const QString& code = fields[1];
                if (!analyticAccount(l, code, r.date)) continue;
                if (m_accounts[code].nature != QLatin1String("04"))
                    fail(l.number, where(reg, l.number, code, r.date) +
                                       QStringLiteral(": conta de natureza %1; o I355 aceita só "
                                                      "contas de resultado (04).")
                                           .arg(m_accounts[code].nature));
                if (!r.accounts.insert({code, fields[2]}).second)
                    fail(l.number, where(reg, l.number, code, r.date) +
                                       QStringLiteral(": conta já informada neste I350."));
            }
        }
        if (periods.empty() && m_v.lines > 0)
            fail(0, QStringLiteral("Bloco I: não há períodos (I150) de saldos periódicos."));

        const Period* before = nullptr;
        for (const Period& p : periods) {
            if (!p.start.isValid()) {
                before = nullptr;  // an unreadable period breaks the chain, already reported
                continue;
            }
            periodSums(p);
            if (before) continuity(*before, p);
            before = &p;
        }
        for (const Result& r : results) {
            if (!r.date.isValid()) continue;
            const Period* holding = nullptr;
            for (const Period& p : periods)
                if (p.start.isValid() && p.start <= r.date && r.date <= p.end) holding = &p;
            const QString w = where(QStringLiteral("I350"), r.line, {}, r.date);
            if (!holding) {
                fail(r.line, w + QStringLiteral(": a data %1 está fora dos períodos do bloco.")
                                     .arg(r.date.toString(QStringLiteral("dd/MM/yyyy"))));
                continue;
            }
            Sum results04 = 0;
            for (const auto& [key, b] : holding->balances)
                if (m_accounts[b.account].nature == QLatin1String("04")) results04 += b.closing;
            if (results04 != 0)
                fail(r.line,
                     w + QStringLiteral(": os saldos finais das contas de resultado (natureza "
                                        "04) somam %1; após o encerramento devem somar zero.")
                             .arg(formatSum(results04)));
        }
    }

    void periodSums(const Period& p) {
        const QString w = where(QStringLiteral("I150"), p.line, {}, p.start);
        if (p.balances.empty()) {
            fail(p.line, w + QStringLiteral(": período sem registros I155."));
            return;
        }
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
        if (debits != credits)
            fail(p.line, w + QStringLiteral(": débitos %1 diferem dos créditos %2.")
                                 .arg(formatSum(debits).chopped(2), formatSum(credits).chopped(2)));
    }

    void continuity(const Period& before, const Period& p) {
        for (const auto& [key, b] : p.balances) {
            auto prev = before.balances.find(key);
            const std::int64_t previous = prev == before.balances.end() ? 0 : prev->second.closing;
            if (b.opening != previous)
                fail(b.line,
                     where(QStringLiteral("I155"), b.line, b.account, p.start) +
                         QStringLiteral(": saldo inicial %1 difere do saldo final de %2, %3.")
                             .arg(formatSigned(b.opening), periodText(before.start),
                                  formatSigned(previous)));
        }
        for (const auto& [key, b] : before.balances)
            if (b.closing != 0 && !p.balances.count(key))
                fail(p.line,
                     where(QStringLiteral("I150"), p.line, b.account, p.start) +
                         QStringLiteral(": falta o I155 da conta, que termina %1 com saldo %2.")
                             .arg(periodText(before.start), formatSigned(b.closing)));
    }

    Verification m_v;
    std::vector<Line> m_lines;
    std::map<QString, Account> m_accounts;
};

}  // namespace

Verification verifyBlock(const QByteArray& bytes) { return Checker().run(bytes); }

}  // namespace ecd

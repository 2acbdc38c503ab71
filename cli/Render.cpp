// How the command line prints a trial balance: table, CSV or JSON from whole cents.
#include "cli/Render.h"

#include <QJsonArray>
#include <algorithm>

#include "trial_balance/TrialBalanceStatements.h"

namespace cli {

// JSON is tested before CSV, so a command line that gives both options gets JSON.
Format outputFormat(const Options& o) {
    if (o.has(QStringLiteral("json"))) return Format::Json;
    if (o.has(QStringLiteral("csv"))) return Format::Csv;
    return Format::Table;
}

QString amountText(std::int64_t cents) { return trial_balance::FormatTrialBalanceCents(cents); }

QString amountLetter(std::int64_t cents) {
    return cents > 0 ? QStringLiteral("D") : (cents < 0 ? QStringLiteral("C") : QString());
}

// The divisor is a floating-point 100.0, so the cents survive: 123450 gives 1234.5, where an
// integer division would give 1234.
double jsonAmount(std::int64_t cents) { return static_cast<double>(cents) / 100.0; }

// A default-built QJsonValue is null. Passing the empty letter of a zero amount on instead would
// write "" into the JSON.
QJsonValue jsonLetter(std::int64_t cents) {
    return cents == 0 ? QJsonValue() : QJsonValue(amountLetter(cents));
}

QString csvField(const QString& v) {
    if (!v.contains(QLatin1Char(',')) && !v.contains(QLatin1Char('"')) &&
        !v.contains(QLatin1Char('\n')))
        return v;
    QString q = v;
    // Inner quotes are doubled before the outer pair is added; in the other order the outer quotes
    // would be doubled too. The text a "b" comes out as "a ""b""".
    q.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

// Works in two passes, because a column's width is known only after every row has been turned into
// text. Columns are measured from the heading, so a row may hold no more valores than there are
// amountTitles.
void printTable(QTextStream& out, const QStringList& amountTitles,
                const std::vector<PrintedRow>& rows) {
    // Cells: the three text columns, then each amount and its letter.
    std::vector<QStringList> table;
    table.reserve(rows.size() + 1);
    QStringList head{QStringLiteral("Classificação"), QStringLiteral("Red."),
                     QStringLiteral("Descrição")};
    // The empty title stands over the letter column, which keeps heading and rows on the same cell
    // indexes: amount k is at 3 + 2k and its letter right after it.
    for (const QString& t : amountTitles) head << t << QString();
    table.push_back(head);
    for (const PrintedRow& r : rows) {
        QStringList cells{r.classificacao, r.conta, r.descricao};
        // QStringList::value gives an empty string past the end, so a row may carry fewer siglas
        // than valores, or none.
        for (size_t i = 0; i < r.valores.size(); ++i)
            cells << amountText(r.valores[i]) << r.siglas.value(static_cast<qsizetype>(i));
        table.push_back(cells);
    }
    std::vector<int> w(static_cast<size_t>(head.size()), 0);
    for (const QStringList& cells : table)
        for (qsizetype i = 0; i < cells.size() && i < head.size(); ++i)
            w[static_cast<size_t>(i)] =
                std::max(w[static_cast<size_t>(i)], static_cast<int>(cells[i].size()));
    for (const QStringList& cells : table) {
        QString text = cells[0].leftJustified(w[0]) + QStringLiteral("  ") +
                       cells[1].rightJustified(w[1]) + QStringLiteral("  ") +
                       cells[2].leftJustified(w[2]);
        // Takes the cells two by two, amount and letter. Padding an empty letter to one blank
        // keeps the following amounts in line.
        for (qsizetype i = 3; i + 1 < cells.size(); i += 2)
            text += QStringLiteral("  ") + cells[i].rightJustified(w[static_cast<size_t>(i)]) +
                    QLatin1Char(' ') + cells[i + 1].leftJustified(1);
        out << text.trimmed() << "\n";
    }
}

void printCsv(QTextStream& out, const QStringList& amountNames,
              const std::vector<PrintedRow>& rows) {
    QStringList head{QStringLiteral("CLASSIFICACAO"), QStringLiteral("CONTA"),
                     QStringLiteral("DESCRICAO")};
    for (const QString& name : amountNames) head << name << QStringLiteral("SIGLA_") + name;
    // The names are joined as they are, without csvField, so amountNames must hold no comma, quote
    // or line break.
    out << head.join(QLatin1Char(',')) << "\n";
    for (const PrintedRow& r : rows) {
        QStringList f{r.classificacao, r.conta, r.descricao};
        for (size_t i = 0; i < r.valores.size(); ++i)
            f << amountText(r.valores[i]) << r.siglas.value(static_cast<qsizetype>(i));
        // Every field goes through csvField, the amounts included: their decimal comma would
        // otherwise split 1.234,50 into two fields.
        for (QString& v : f) v = csvField(v);
        out << f.join(QLatin1Char(',')) << "\n";
    }
}

QJsonObject checkJson(const trial_balance::TrialBalanceCheck& c) {
    QJsonObject o{{"aplica", c.aplica}, {"confere", c.confere()}, {"texto", c.texto()}};
    // When the check does not apply, the sums are left out instead of being written as zeros,
    // which would read as real totals.
    if (!c.aplica) return o;
    o.insert("debitos", jsonAmount(c.debitos));
    o.insert("creditos", jsonAmount(c.creditos));
    o.insert("diferenca", jsonAmount(c.diferenca()));
    o.insert("saldo_anterior_nivel_1", jsonAmount(c.saldoAnteriorNivel1));
    o.insert("saldo_atual_nivel_1", jsonAmount(c.saldoAtualNivel1));
    // The key diario exists only after a proof against the journal. Readers can so tell "not
    // proved" (no key) from "proved and equal" (confere true, divergencias empty).
    if (c.diarioConferido) {
        QJsonArray diferencas;
        for (const trial_balance::JournalDifference& d : c.divergencias)
            diferencas.append(QJsonObject{{"classificacao", d.classificacao},
                                          {"filial", d.filial},
                                          {"item", d.item},
                                          {"saldos", jsonAmount(d.lido)},
                                          {"diario", jsonAmount(d.diario)}});
        o.insert("diario", QJsonObject{{"mes", c.mes},
                                       {"ano", c.ano},
                                       {"confere", c.divergencias.empty()},
                                       {"divergencias", diferencas}});
    }
    return o;
}

}  // namespace cli

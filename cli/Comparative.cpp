// The comparative trial balance of the command line: a range of months side by side.
#include "cli/Comparative.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include "cli/RequestOptions.h"

namespace cli {

namespace {

// "MM/AAAA" into month and year.
bool monthYear(const QString& text, int& mes, int& ano) {
    // The pattern only fixes the shape: "6/2024" and " 06/2024 " pass, while "13/2024" matches and
    // is turned down by the range test below.
    static const QRegularExpression re(QStringLiteral("^\\s*(\\d{1,2})/(\\d{4})\\s*$"));
    const auto m = re.match(text);
    if (!m.hasMatch()) return false;
    // Both outputs are written before the range test, so after a false return they may hold
    // rejected values.
    mes = m.captured(1).toInt();
    ano = m.captured(2).toInt();
    return mes >= 1 && mes <= 12 && ano >= 1980;
}

}  // namespace

OptionSpecs rangeOptionSpecs() {
    return {
        {"de", "MM/AAAA", "balancete comparativo: primeiro mês (no lugar de --mes e --ano)"},
        {"ate", "MM/AAAA", "balancete comparativo: último mês, no mesmo exercício"},
        {"saldos", nullptr, "no comparativo, o saldo final de cada mês em vez do movimento"},
    };
}

// One of the two is enough, so that a lone --de reaches readYearRequest and gets its message
// instead of being taken for a monthly request.
bool wantsRange(const Options& o) {
    return o.has(QStringLiteral("de")) || o.has(QStringLiteral("ate"));
}

// Conflicting options are refused before any value is read. On false, r may be partly filled and
// must not be used.
bool readYearRequest(const Options& o, trial_balance::YearRequest& r, QString& error) {
    if (!o.has(QStringLiteral("de")) || !o.has(QStringLiteral("ate"))) {
        error = QStringLiteral("o comparativo pede --de e --ate");
        return false;
    }
    if (o.has(QStringLiteral("mes")) || o.has(QStringLiteral("ano"))) {
        error = QStringLiteral("use --de e --ate ou --mes e --ano, não ambos");
        return false;
    }
    if (o.has(QStringLiteral("abertura"))) {
        error = QStringLiteral("--abertura não se aplica ao comparativo");
        return false;
    }
    // Reads what a range shares with a monthly request; the month and year of pedido come from
    // --de in the next step.
    if (!readTrialBalanceRequest(o, r.pedido, error, false)) return false;
    if (!monthYear(o.value(QStringLiteral("de")), r.pedido.mes, r.pedido.ano)) {
        error = QStringLiteral("--de deve ser um mês no formato MM/AAAA");
        return false;
    }
    // Here each month is checked on its own; whether --ate comes after --de, or in the same year,
    // is not.
    if (!monthYear(o.value(QStringLiteral("ate")), r.mesFinal, r.anoFinal)) {
        error = QStringLiteral("--ate deve ser um mês no formato MM/AAAA");
        return false;
    }
    return true;
}

// SALDOS changes the month columns alone. With movements of 30 and -10, movimento is 20 whether
// meses holds the movements or the closings.
ComparativeValues comparativeValues(const trial_balance::YearRow& row, bool saldos) {
    ComparativeValues v;
    // A row without months gives zeros; front() and back() below need at least one.
    if (row.meses.empty()) return v;
    v.saldoAnterior = row.meses.front().saldoAnterior;
    for (const trial_balance::YearAmounts& a : row.meses) {
        v.meses.push_back(saldos ? a.saldoAtual() : a.movimento());
        v.movimento += a.movimento();
    }
    // Taken from the last month rather than added up from the opening, so the row shows the books'
    // own closing even where the months do not join.
    v.saldoAtual = row.meses.back().saldoAtual();
    return v;
}

Comparative runComparative(const trial_balance::YearRequest& request, bool diario) {
    Comparative c{trial_balance::RunYearStatement(request), {}};
    // CheckYear needs the finished result, so the check starts empty and is filled in a second
    // step.
    c.check = trial_balance::CheckYear(c.result, request);
    // Works on the months CheckYear has just produced, so it must come after it. The first month
    // and year of the request tell which month the first entry is.
    if (diario)
        trial_balance::ConfereMesesComDiario(c.check.meses, request.pedido.mes, request.pedido.ano,
                                             c.result.cabecalho.matriz);
    return c;
}

QStringList Comparative::failures() const {
    // texto() gives one line per month, in order, then the continuity's lines.
    const QStringList lines = check.texto(result);
    QStringList out;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const auto month = static_cast<size_t>(i);
        const bool closes =
            month < check.meses.size() && check.meses[month].aplica && check.meses[month].confere();
        if (!closes) out << lines[i];
    }
    return out;
}

namespace {

// Every month carries its debit, credit, movement and closing whatever SALDOS says; the flag shows
// only in valores_dos_meses. From comparativeValues come just the totals of the row.
void printJson(QTextStream& out, const Comparative& c, bool saldos) {
    const trial_balance::YearResult& result = c.result;
    const size_t n = result.meses();
    QJsonArray meses;
    for (size_t i = 0; i < n; ++i) meses.append(result.rotuloMes(i));
    QJsonArray rows;
    for (const trial_balance::YearRow& row : result.linhas) {
        const ComparativeValues v = comparativeValues(row, saldos);
        QJsonArray porMes;
        // Indexes row.meses by the month count of the result, so each row must have an entry for
        // every month, zero or not.
        for (size_t i = 0; i < n; ++i) {
            const trial_balance::YearAmounts& a = row.meses[i];
            porMes.append(QJsonObject{
                {"mes", result.rotuloMes(i)},
                {"saldo_anterior", jsonAmount(a.saldoAnterior)},
                {"debito", jsonAmount(a.debito)},
                {"credito", jsonAmount(a.credito)},
                {"movimento", jsonAmount(a.movimento())},
                {"sigla_movimento", jsonLetter(a.movimento())},
                {"saldo_atual", jsonAmount(a.saldoAtual())},
                {"sigla_saldo_atual", jsonLetter(a.saldoAtual())},
            });
        }
        // An empty conta is written as JSON null, not as an empty string.
        rows.append(QJsonObject{
            {"classificacao", row.classificacao},
            {"conta", row.conta.isEmpty() ? QJsonValue() : QJsonValue(row.conta)},
            {"descricao", row.descricao},
            {"nivel", row.nivel},
            {"saldo_anterior", jsonAmount(v.saldoAnterior)},
            {"sigla_saldo_anterior", jsonLetter(v.saldoAnterior)},
            {"meses", porMes},
            {"movimento", jsonAmount(v.movimento)},
            {"sigla_movimento", jsonLetter(v.movimento)},
            {"saldo_atual", jsonAmount(v.saldoAtual)},
            {"sigla_saldo_atual", jsonLetter(v.saldoAtual)},
        });
    }
    QJsonArray checks;
    // The checks are in the order of the result's months, so one index gives both the check and
    // its label.
    for (size_t i = 0; i < n; ++i) {
        QJsonObject m = checkJson(c.check.meses[i]);
        m.insert("mes", result.rotuloMes(i));
        checks.append(m);
    }
    QJsonArray quebras;
    // A break holds indexes, not copies: linha points into result.linhas and mes is the month
    // whose opening is set against the closing before it. They are valid only with the result that
    // was checked.
    for (const trial_balance::ContinuityBreak& b : c.check.quebras) {
        const trial_balance::YearRow& row = result.linhas[b.linha];
        quebras.append(QJsonObject{
            {"classificacao", row.classificacao},
            {"descricao", row.descricaoConta},
            {"mes", result.rotuloMes(b.mes)},
            {"saldo_final_mes_anterior", jsonAmount(b.fechamentoAnterior)},
            {"saldo_anterior", jsonAmount(b.abertura)},
        });
    }
    const QString aviso = result.cabecalho.avisoLiberacao();
    const QJsonObject doc{
        {"titulo", result.cabecalho.titulo},
        {"empresa", result.empresa},
        {"filial", result.cabecalho.filial},
        {"referencia", result.cabecalho.referencia},
        {"aviso_liberacao", aviso.isEmpty() ? QJsonValue() : QJsonValue(aviso)},
        {"meses", meses},
        {"valores_dos_meses", saldos ? "saldo" : "movimento"},
        {"linhas", rows},
        {"conferencia",
         QJsonObject{{"confere", c.check.confere()},
                     {"meses", checks},
                     {"continuidade",
                      QJsonObject{{"confere", c.check.quebras.empty()}, {"quebras", quebras}}}}},
    };
    out << QJsonDocument(doc).toJson(QJsonDocument::Indented);
}

}  // namespace

// JSON is built straight from the result; CSV and table share the rows prepared here, so a change
// of columns must reach both their headings.
void printComparative(QTextStream& out, const Comparative& c, bool saldos, Format format) {
    const trial_balance::YearResult& result = c.result;
    if (format == Format::Json) {
        printJson(out, c, saldos);
        out.flush();
        return;
    }
    const size_t n = result.meses();
    std::vector<PrintedRow> rows;
    rows.reserve(result.linhas.size());
    for (const trial_balance::YearRow& row : result.linhas) {
        const ComparativeValues v = comparativeValues(row, saldos);
        PrintedRow& p = rows.emplace_back();
        p.classificacao = row.classificacao;
        p.conta = row.conta;
        p.descricao = row.descricao;
        // The order of the values is that of the headings below: opening, months, movement,
        // closing. A range of three months gives six values, and names and titles must have six
        // entries too.
        p.valores.push_back(v.saldoAnterior);
        p.valores.insert(p.valores.end(), v.meses.begin(), v.meses.end());
        p.valores.push_back(v.movimento);
        p.valores.push_back(v.saldoAtual);
        // One letter per value, at the same index, hence after all the values are in.
        for (std::int64_t x : p.valores) p.siglas << amountLetter(x);
    }

    if (format == Format::Csv) {
        QStringList names{QStringLiteral("SALDO_ANTERIOR")};
        for (size_t i = 0; i < n; ++i)
            names << (saldos ? QStringLiteral("SALDO_") : QStringLiteral("MOVIMENTO_")) +
                         result.rotuloMes(i);
        names << QStringLiteral("MOVIMENTO") << QStringLiteral("SALDO_ATUAL");
        printCsv(out, names, rows);
        out.flush();
        return;
    }

    out << result.cabecalho.titulo << "\n";
    if (!result.empresa.isEmpty()) out << result.empresa << "\n";
    out << "Filial: " << result.cabecalho.filial << "\n" << result.cabecalho.referencia << "\n";
    if (!result.cabecalho.avisoLiberacao().isEmpty())
        out << result.cabecalho.avisoLiberacao() << "\n";
    out << (saldos ? "Colunas dos meses: saldo final do mês\n"
                   : "Colunas dos meses: movimento do mês\n")
        << "\n";
    // Month titles are padded to two digits, so month 6 of 2024 reads "06/2024".
    QStringList titles{QStringLiteral("Saldo Anterior")};
    for (size_t i = 0; i < n; ++i)
        titles << QStringLiteral("%1/%2")
                      .arg(result.mes[i], 2, 10, QLatin1Char('0'))
                      .arg(result.ano[i]);
    titles << QStringLiteral("Movimento") << QStringLiteral("Saldo Atual");
    printTable(out, titles, rows);
    out << "\n";
    // The table ends with the whole check, including the months that close, which failures()
    // leaves out.
    for (const QString& line : c.check.texto(result)) out << line << "\n";
    out.flush();
}

}  // namespace cli

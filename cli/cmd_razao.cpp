// `balancete razao`: the ledger of one account for a month or a range of months, on the
// trial balance's branches: the balance before the period, every journal item with its
// running balance, the totals and the current balance, then the check against the trial
// balance's row. As a table, as CSV (one line per item) or as JSON. A disagreement with
// the trial balance is printed and exits 1.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>
#include <algorithm>

#include "cli/Books.h"
#include "cli/Command.h"
#include "cli/Comparative.h"
#include "cli/Render.h"
#include "cli/RequestOptions.h"
#include "trial_balance/Ledger.h"

namespace {

// Turns the command line into one ledger request, runs it on the opened books and prints the
// result in one of three forms. runRazao drives the rest: bad arguments are refused before the
// books are opened, then the LedgerResult goes to json, csv or table, which only read it. Amounts
// stay integer cents until one of those three formats them. The comparison with the trial balance
// decides the exit code last, after the output has been written, so a reader gets the figures even
// when they disagree.
const char* const kUsage =
    "--db ARQUIVO --empresa N --filiais 0,1,2 --conta CLASSIFICACAO (--mes M --ano A | --de "
    "MM/AAAA --ate MM/AAAA) [--sem-encerramento] [--csv | --json]";

cli::OptionSpecs options() {
    // A null second member marks a switch that takes no value, such as csv or json; runRazao asks
    // for those with has() and for the others with value() or the shared request readers.
    return {
        {"db", "ARQUIVO", "banco de dados"},
        {"empresa", "N", "código da empresa"},
        {"filiais", "0,1,2", "códigos das filiais separados por vírgula (0: matriz)"},
        {"conta", "CLASSIFICACAO", "classificação da conta (sintética: todas as suas subcontas)"},
        {"mes", "M", "mês, de 1 a 12"},
        {"ano", "A", "ano"},
        {"de", "MM/AAAA", "primeiro mês de um período (no lugar de --mes e --ano)"},
        {"ate", "MM/AAAA", "último mês do período, no mesmo exercício"},
        {"sem-encerramento", nullptr, "desconsiderar movimento de encerramento do exercício"},
        {"csv", nullptr,
         "uma linha por lançamento: DATA, LANCAMENTO, FILIAL, CLASSIFICACAO, CONTA, HISTORICO, "
         "DEBITO, CREDITO, SALDO, SIGLA_SALDO"},
        {"json", nullptr, "saldos, lançamentos, totais e conferência em JSON (débito positivo)"},
    };
}

// Shared by the table and the CSV so that both print the same text for the same cents; the JSON
// output goes through cli::jsonAmount instead.
QString amount(std::int64_t cents) { return trial_balance::FormatTrialBalanceCents(cents); }

// Builds the whole document in memory: the items first, then one object that embeds them. An
// account without a reduced number (empty conta) becomes JSON null rather than an empty string,
// both per item and in the header. Entry and item numbers are stored as doubles, which hold whole
// numbers exactly up to 2^53.
QJsonObject json(const trial_balance::LedgerResult& r) {
    QJsonArray itens;
    for (const trial_balance::LedgerItem& it : r.itens)
        itens.append(
            QJsonObject{{"data", it.data.toString(Qt::ISODate)},
                        {"lancamento", static_cast<double>(it.lancamento)},
                        {"item", static_cast<double>(it.item)},
                        {"filial", it.filial},
                        {"classificacao", it.classificacao},
                        {"conta", it.conta.isEmpty() ? QJsonValue() : QJsonValue(it.conta)},
                        {"descricao", it.descricao},
                        {"historico", it.historico},
                        {"debito", cli::jsonAmount(it.debito)},
                        {"credito", cli::jsonAmount(it.credito)},
                        {"saldo", cli::jsonAmount(it.saldo)},
                        {"sigla_saldo", cli::jsonLetter(it.saldo)}});
    // The verdict and its text travel with the trial balance's own figures, so a consumer can see
    // where the two sides differ without running a second command.
    const trial_balance::LedgerCheck& c = r.conferencia;
    return QJsonObject{
        {"titulo", r.titulo()},
        {"empresa", r.empresa},
        {"filial", r.cabecalho.filial},
        {"periodo", r.periodo},
        {"sem_encerramento", r.semEncerramento},
        {"conta", QJsonObject{{"classificacao", r.classificacao},
                              {"conta", r.conta.isEmpty() ? QJsonValue() : QJsonValue(r.conta)},
                              {"descricao", r.descricao},
                              {"analitica", r.analitica}}},
        {"saldo_anterior", cli::jsonAmount(r.saldoAnterior)},
        {"sigla_saldo_anterior", cli::jsonLetter(r.saldoAnterior)},
        {"itens", itens},
        {"debitos", cli::jsonAmount(r.debitos)},
        {"creditos", cli::jsonAmount(r.creditos)},
        {"saldo_atual", cli::jsonAmount(r.saldoAtual())},
        {"sigla_saldo_atual", cli::jsonLetter(r.saldoAtual())},
        {"conferencia",
         QJsonObject{{"confere", c.confere()},
                     {"texto", c.texto()},
                     {"balancete", QJsonObject{{"listada", c.listada},
                                               {"saldo_anterior", cli::jsonAmount(c.saldoAnterior)},
                                               {"debitos", cli::jsonAmount(c.debitos)},
                                               {"creditos", cli::jsonAmount(c.creditos)},
                                               {"saldo_atual", cli::jsonAmount(c.saldoAtual)}}}}},
    };
}

// Works in two passes, because a column's width is known only once every row exists: all rows are
// first collected as text, then measured, then printed padded.
void table(QTextStream& out, const trial_balance::LedgerResult& r) {
    out << r.titulo() << "\n";
    if (!r.empresa.isEmpty()) out << r.empresa << "\n";
    out << "Filial: " << r.cabecalho.filial << "\n"
        << "Período: " << r.periodo << "\n";
    if (r.semEncerramento) out << "Sem o movimento de encerramento do exercício\n";
    out << "\n";
    // One printed line, already formatted. The first eight members are the measured columns; letra
    // follows the balance after a single space and is not padded.
    struct Row {
        QString data, lancamento, filial, conta, historico, debito, credito, saldo, letra;
    };
    std::vector<Row> rows;
    // The headings are an ordinary first row, so they take part in the measuring and a column is
    // never narrower than its title.
    rows.push_back({QStringLiteral("Data"), QStringLiteral("Lançamento"), QStringLiteral("Filial"),
                    QStringLiteral("Conta"), QStringLiteral("Histórico"), QStringLiteral("Débito"),
                    QStringLiteral("Crédito"), QStringLiteral("Saldo"), QString()});
    rows.push_back({{},
                    {},
                    {},
                    {},
                    QStringLiteral("Saldo anterior"),
                    {},
                    {},
                    amount(r.saldoAnterior),
                    trial_balance::LedgerLetter(r.saldoAnterior)});
    // A zero debit or credit is left blank here, so the side an item moved stands out; the CSV
    // writes the zero as an amount instead.
    for (const trial_balance::LedgerItem& it : r.itens)
        rows.push_back({it.data.toString(QStringLiteral("dd/MM/yyyy")),
                        QString::number(it.lancamento), QString::number(it.filial),
                        it.classificacao, it.historico, it.debito ? amount(it.debito) : QString(),
                        it.credito ? amount(it.credito) : QString(), amount(it.saldo),
                        trial_balance::LedgerLetter(it.saldo)});
    rows.push_back(
        {{}, {}, {}, {}, QStringLiteral("Totais"), amount(r.debitos), amount(r.creditos), {}, {}});
    rows.push_back({{},
                    {},
                    {},
                    {},
                    QStringLiteral("Saldo atual"),
                    {},
                    {},
                    amount(r.saldoAtual()),
                    trial_balance::LedgerLetter(r.saldoAtual())});
    // Widths start at zero and grow to the longest cell. With "Débito" (6 characters) over amounts
    // of 8 and 10 characters, w[5] goes 6, 8, 10. The cells array must list the members in the
    // same order as the padding below uses the indexes.
    int w[8] = {};
    for (const Row& x : rows) {
        const QString* cells[8] = {&x.data,      &x.lancamento, &x.filial,  &x.conta,
                                   &x.historico, &x.debito,     &x.credito, &x.saldo};
        for (int i = 0; i < 8; ++i) w[i] = std::max(w[i], static_cast<int>(cells[i]->size()));
    }
    // Text columns are padded on the right, numbers on the left so their digits line up, with two
    // spaces between columns. Rows with an empty letter, such as the headings and the totals,
    // would end in blanks; the loop before printing strips them.
    for (const Row& x : rows) {
        QString text =
            x.data.leftJustified(w[0]) + QStringLiteral("  ") + x.lancamento.rightJustified(w[1]) +
            QStringLiteral("  ") + x.filial.rightJustified(w[2]) + QStringLiteral("  ") +
            x.conta.leftJustified(w[3]) + QStringLiteral("  ") + x.historico.leftJustified(w[4]) +
            QStringLiteral("  ") + x.debito.rightJustified(w[5]) + QStringLiteral("  ") +
            x.credito.rightJustified(w[6]) + QStringLiteral("  ") + x.saldo.rightJustified(w[7]) +
            QLatin1Char(' ') + x.letra;
        while (text.endsWith(QLatin1Char(' '))) text.chop(1);
        out << text << "\n";
    }
    out << "\n" << r.conferencia.texto() << "\n";
}

// Writes items only: the previous balance, the totals and the check have no line here, so every
// line after the heading has the same ten fields. A period without items yields just the heading.
void csv(QTextStream& out, const trial_balance::LedgerResult& r) {
    out << "DATA,LANCAMENTO,FILIAL,CLASSIFICACAO,CONTA,HISTORICO,DEBITO,CREDITO,SALDO,"
           "SIGLA_SALDO\n";
    for (const trial_balance::LedgerItem& it : r.itens) {
        // The order must match the heading written above; nothing else ties a value to its column
        // name.
        QStringList f{it.data.toString(QStringLiteral("dd/MM/yyyy")),
                      QString::number(it.lancamento),
                      QString::number(it.filial),
                      it.classificacao,
                      it.conta,
                      it.historico,
                      amount(it.debito),
                      amount(it.credito),
                      amount(it.saldo),
                      trial_balance::LedgerLetter(it.saldo)};
        // Each field is escaped before joining, since a comma inside a history text could not be
        // told from a separator afterwards.
        for (QString& v : f) v = cli::csvField(v);
        out << f.join(QLatin1Char(',')) << "\n";
    }
}

// Returns 2 for a bad command line, 1 when the company is refused or the ledger disagrees with the
// trial balance, and 0 otherwise.
int runRazao(const QStringList& args) {
    QTextStream out(stdout), err(stderr);
    const cli::Options o(args, options());
    // Returns the exit code as well as printing, so each refusal is a single return statement.
    auto usage = [&](const QString& why) {
        err << "balancete razao: " << why << "\nuso: balancete razao " << kUsage << "\n";
        return 2;
    };
    if (!o.error().isEmpty()) return usage(o.error());
    if (!o.positional().isEmpty())
        return usage(QStringLiteral("argumento inesperado: ") + o.positional().first());
    if (o.has(QStringLiteral("csv")) && o.has(QStringLiteral("json")))
        return usage(QStringLiteral("escolha --csv ou --json"));
    // The explicit trim catches a value made of blanks only, which has() alone would accept.
    if (!o.has(QStringLiteral("conta")) || o.value(QStringLiteral("conta")).trimmed().isEmpty())
        return usage(QStringLiteral("falta --conta"));
    trial_balance::LedgerRequest r;
    QString error;
    // A range is read as a YearRequest and its parts copied over; a single month fills only
    // r.pedido and leaves the final month and year as LedgerRequest initialises them.
    if (cli::wantsRange(o)) {
        trial_balance::YearRequest y;
        if (!cli::readYearRequest(o, y, error)) return usage(error);
        r.pedido = y.pedido;
        r.mesFinal = y.mesFinal;
        r.anoFinal = y.anoFinal;
    } else if (!cli::readTrialBalanceRequest(o, r.pedido, error)) {
        return usage(error);
    }
    r.classificacao = o.value(QStringLiteral("conta")).trimmed();

    return cli::onBooks(QStringLiteral("razao"), err, [&] {
        // Held until the lambda ends although it is not named again, so it outlives the company
        // check and the ledger run that follow.
        const auto books = cli::openBooks(o.value(QStringLiteral("db")), {{}, true});
        if (!cli::checkCompany(r.pedido.empresa, error)) {
            err << "balancete razao: " << error << "\n";
            return 1;
        }
        const trial_balance::LedgerResult result = trial_balance::RunLedger(r);
        if (o.has(QStringLiteral("json")))
            out << QJsonDocument(json(result)).toJson(QJsonDocument::Indented);
        else if (o.has(QStringLiteral("csv")))
            csv(out, result);
        else
            table(out, result);
        // Flushed before the error stream is written, so that on a shared terminal the ledger
        // appears ahead of the message about its disagreement.
        out.flush();
        if (!result.conferencia.confere()) {
            err << "balancete razao: " << result.conferencia.texto() << "\n";
            return 1;
        }
        return 0;
    });
}

}  // namespace

// Registers the same options() that runRazao parses with, so the registered list and the accepted
// one cannot drift apart.
REGISTER_CONSOLE_COMMAND(
    razao_cmd, "razao",
    "--db ARQUIVO --empresa N --filiais 0,1,2 --conta CLASSIFICACAO --mes M --ano A [opções]   "
    "razão da conta",
    options(), runRazao);

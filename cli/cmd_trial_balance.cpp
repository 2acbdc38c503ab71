// `balancete trial-balance`: runs the trial balance of a request on a database file and
// prints its rows as an aligned table followed by the check line, as CSV, or as JSON.
// Amounts in the table and the CSV are as the report prints them; in JSON they are
// numbers, signed with debit positive. --check exits 1 when the books do not balance.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>
#include <functional>
#include <vector>

#include "cli/Books.h"
#include "cli/Command.h"
#include "cli/Comparative.h"
#include "cli/Render.h"
#include "cli/RequestOptions.h"
#include "platform/db/DB.h"
#include "trial_balance/BooksCheck.h"
#include "trial_balance/TrialBalanceStatements.h"

namespace {

// Turns a request typed on the command line into a printed trial balance and an exit code.
// runTrialBalance settles usage errors with exit 2 before a database is opened, then either hands
// a range to runRange or runs one month itself. Both do their work inside cli::onBooks, where a
// refused company, or under --check a balance that does not close, gives 1. The single-month rows
// stay in an open query owned by a local statements object, and the helpers walk that query with
// its one cursor, each starting from First().
const char* const kUsage =
    "--db ARQUIVO --empresa N --filiais 0,1,2 --mes M --ano A [--nivel N] [--classificacao "
    "PREFIXO] [--ordem C|A] [--sem-encerramento] [--com-contas-sem-movimento] [--abertura "
    "TEXTO] [--csv | --json] [--check]\n       balancete trial-balance --db ARQUIVO --empresa N "
    "--filiais 0,1,2 --de MM/AAAA --ate MM/AAAA [--saldos] [mesmas opções]";

// A null second member marks a switch without a value, and commandHelp then prints no argument
// after the name. The list goes both to the registration and to the parser in runTrialBalance, so
// main and the command accept the same options.
cli::OptionSpecs options() {
    cli::OptionSpecs o = cli::requestOptionSpecs();
    o.push_back({"csv", nullptr,
                 "linhas em CSV com cabeçalho: CLASSIFICACAO, CONTA, DESCRICAO e, para o saldo "
                 "anterior, o movimento e o saldo atual, o valor e sua letra"});
    o.push_back(
        {"json", nullptr, "linhas e conferência em JSON, valores como números (débito positivo)"});
    o.push_back({"check", nullptr, "sai com 1 quando a conferência não fecha"});
    for (const cli::OptionSpec& r : cli::rangeOptionSpecs()) o.push_back(r);
    return o;
}

// Each pair is a value column and the column of its letter. The order must match kKeys in jsonRows
// and the heading lists given to printCsv and printTable, because the amounts are matched to them
// by position alone.
const char* const kAmounts[3][2] = {{"SALDO_ANTERIOR", "SIGLA_SALDO_ANTERIOR"},
                                    {"MOVIMENTO", "SIGLA_MOVIMENTO"},
                                    {"SALDO_ATUAL", "SIGLA_SALDO_ATUAL"}};

// A database null becomes JSON null, which keeps it distinct from an empty text.
QJsonValue textOrNull(const TField& f) {
    return f.IsNull() ? QJsonValue() : QJsonValue(f.AsString());
}

// The rows of the open trial balance Q as JSON.
QJsonArray jsonRows(TQuery& q) {
    QJsonArray rows;
    // The fields are looked up once and read again on each row, since a TField gives the value of
    // the row the cursor is on.
    TField& classificacao = q.FieldByName("CLASSIFICACAO");
    TField& conta = q.FieldByName("CONTA");
    TField& descricao = q.FieldByName("DESCRICAO");
    TField& nivel = q.FieldByName("NIVEL");
    TField& debito = q.FieldByName("VALOR_DEBITO");
    TField& credito = q.FieldByName("VALOR_CREDITO");
    // The letter's key is built from the same entry: for i = 1, MOVIMENTO goes to "movimento" and
    // SIGLA_MOVIMENTO to "sigla_movimento".
    static const char* const kKeys[3] = {"saldo_anterior", "movimento", "saldo_atual"};
    for (q.First(); !q.Eof(); q.Next()) {
        QJsonObject row{{"classificacao", textOrNull(classificacao)},
                        {"conta", textOrNull(conta)},
                        {"descricao", textOrNull(descricao)},
                        {"nivel", nivel.AsInteger()}};
        for (int i = 0; i < 3; ++i) {
            row.insert(QLatin1String(kKeys[i]),
                       cli::jsonAmount(q.FieldByName(kAmounts[i][0]).AsCents()));
            row.insert(QLatin1String("sigla_") + QLatin1String(kKeys[i]),
                       textOrNull(q.FieldByName(kAmounts[i][1])));
        }
        row.insert("debito", cli::jsonAmount(debito.AsCents()));
        row.insert("credito", cli::jsonAmount(credito.AsCents()));
        rows.append(row);
    }
    return rows;
}

// The rows of the open trial balance Q as the table and the CSV print them.
std::vector<cli::PrintedRow> printedRows(TQuery& q) {
    std::vector<cli::PrintedRow> rows;
    rows.reserve(static_cast<size_t>(q.RecordCount()));
    TField& classificacao = q.FieldByName("CLASSIFICACAO");
    TField& conta = q.FieldByName("CONTA");
    TField& descricao = q.FieldByName("DESCRICAO");
    // Pointers, because an array of references is not allowed; they hold the lookups of kAmounts
    // so that the row loop does none by name.
    TField* amount[3];
    TField* letter[3];
    for (int i = 0; i < 3; ++i) {
        amount[i] = &q.FieldByName(kAmounts[i][0]);
        letter[i] = &q.FieldByName(kAmounts[i][1]);
    }
    for (q.First(); !q.Eof(); q.Next()) {
        // The reference is used only within this pass; a later emplace_back that outgrows the
        // reserved space would invalidate it.
        cli::PrintedRow& r = rows.emplace_back();
        r.classificacao = classificacao.AsString();
        r.conta = conta.AsString();
        r.descricao = descricao.AsString();
        for (int i = 0; i < 3; ++i) {
            // Value and letter are appended together, so valores[i] and siglas[i] both belong to
            // kAmounts[i].
            r.valores.push_back(amount[i]->AsCents());
            r.siglas << letter[i]->AsString();
        }
    }
    return rows;
}

// The company line of the header: the first row's.
QString companyText(TQuery& q) {
    TField& empresa = q.FieldByName("P_EMPRESA");
    // Rows with an empty P_EMPRESA are passed over, and the result is empty when no row has one.
    // The search moves the shared cursor, so whatever reads the rows afterwards has to begin with
    // First() again.
    for (q.First(); !q.Eof(); q.Next())
        if (!empresa.AsString().isEmpty()) return empresa.AsString();
    return QString();
}

// `trial-balance --de --ate`: the comparative of a range.
int runRange(const cli::Options& o, QTextStream& out, QTextStream& err,
             const std::function<int(const QString&)>& usage) {
    trial_balance::YearRequest r;
    QString error;
    if (!cli::readYearRequest(o, r, error)) return usage(error);
    return cli::onBooks(QStringLiteral("trial-balance"), err, [&] {
        // Not read again, but it must have a name: a temporary would be destroyed at the end of
        // this statement, before the report runs.
        const auto books = cli::openBooks(o.value(QStringLiteral("db")), {{}, true});
        if (!cli::checkCompany(r.pedido.empresa, error)) {
            err << "balancete trial-balance: " << error << "\n";
            return 1;
        }
        // Only --check reads the journal, as for one month.
        const cli::Comparative c = cli::runComparative(r, o.has(QStringLiteral("check")));
        cli::printComparative(out, c, o.has(QStringLiteral("saldos")), cli::outputFormat(o));
        // Without --check the exit code is 0 even when the comparative does not close.
        if (!o.has(QStringLiteral("check")) || c.check.confere()) return 0;
        err << "balancete trial-balance: a conferência não fecha:\n";
        for (const QString& line : c.failures()) err << line << "\n";
        return 1;
    });
}

int runTrialBalance(const QStringList& args) {
    QTextStream out(stdout), err(stderr);
    const cli::Options o(args, options());
    // Returns 2 so that each failed validation below can report and leave in a single return
    // statement; runRange receives it for the same purpose.
    auto usage = [&](const QString& why) {
        err << "balancete trial-balance: " << why << "\nuso: balancete trial-balance " << kUsage
            << "\n";
        return 2;
    };
    if (!o.error().isEmpty()) return usage(o.error());
    if (!o.positional().isEmpty())
        return usage(QStringLiteral("argumento inesperado: ") + o.positional().first());
    // Tested ahead of the range branch, so the conflict is refused for a range as well as for one
    // month.
    if (o.has(QStringLiteral("csv")) && o.has(QStringLiteral("json")))
        return usage(QStringLiteral("escolha --csv ou --json"));
    if (cli::wantsRange(o)) return runRange(o, out, err, usage);
    // Only a single-month request gets this far, and --saldos applies to the comparative alone.
    if (o.has(QStringLiteral("saldos"))) return usage(QStringLiteral("--saldos pede --de e --ate"));
    trial_balance::TrialBalanceRequest r;
    QString error;
    if (!cli::readTrialBalanceRequest(o, r, error)) return usage(error);

    return cli::onBooks(QStringLiteral("trial-balance"), err, [&] {
        const auto books = cli::openBooks(o.value(QStringLiteral("db")), {{}, true});
        if (!cli::checkCompany(r.empresa, error)) {
            err << "balancete trial-balance: " << error << "\n";
            return 1;
        }
        // Owns Q_Relatorio, to which q refers below, so it has to live until the last row is
        // printed.
        trial_balance::TrialBalanceStatements st;
        const trial_balance::TrialBalanceResult result = trial_balance::RunTrialBalance(st, r);
        TQuery& q = st.Q_Relatorio;
        // Computed before any output, and completed from the journal under --check, because the
        // JSON and the table both print it.
        trial_balance::TrialBalanceCheck check = trial_balance::CheckTrialBalance(q, r);
        // Only --check reads the journal: the plain run's line costs what it did.
        if (o.has(QStringLiteral("check")))
            trial_balance::ConfereComDiario(check, r, result.matriz);

        switch (cli::outputFormat(o)) {
            case cli::Format::Json: {
                // An empty notice is written as null, so the key is present either way.
                // QJsonObject sorts its keys, so the printed order is not the order listed here.
                const QString aviso = result.avisoLiberacao();
                const QJsonObject doc{
                    {"titulo", result.titulo},
                    {"empresa", companyText(q)},
                    {"filial", result.filial},
                    {"referencia", result.referencia},
                    {"aviso_liberacao", aviso.isEmpty() ? QJsonValue() : QJsonValue(aviso)},
                    {"linhas", jsonRows(q)},
                    {"conferencia", cli::checkJson(check)},
                };
                out << QJsonDocument(doc).toJson(QJsonDocument::Indented);
                break;
            }
            case cli::Format::Csv:
                // The CSV carries rows only; a failed check shows in the error output and the exit
                // code.
                cli::printCsv(out, {"SALDO_ANTERIOR", "MOVIMENTO", "SALDO_ATUAL"}, printedRows(q));
                break;
            case cli::Format::Table: {
                // An empty company text drops its line from the header instead of leaving a blank
                // one.
                const QString empresa = companyText(q);
                out << result.titulo << "\n";
                if (!empresa.isEmpty()) out << empresa << "\n";
                out << "Filial: " << result.filial << "\n" << result.referencia << "\n";
                if (!result.avisoLiberacao().isEmpty()) out << result.avisoLiberacao() << "\n";
                out << "\n";
                cli::printTable(out, {"Saldo Anterior", "Movimento", "Saldo Atual"},
                                printedRows(q));
                out << "\n" << check.texto() << "\n";
                break;
            }
        }
        // Pushes the buffered report out before the failure message is written, so the two keep
        // their order when both streams go to the same terminal.
        out.flush();
        if (!o.has(QStringLiteral("check")) || check.confere()) return 0;
        err << "balancete trial-balance: a conferência não fecha: " << check.texto() << "\n";
        return 1;
    });
}

}  // namespace

// The short usage text here is what main prints in the command list and in --help, while kUsage
// appears on this command's own usage errors. A new option belongs in options(), since main
// refuses names outside that list before calling runTrialBalance.
REGISTER_CONSOLE_COMMAND(
    trial_balance_cmd, "trial-balance",
    "--db ARQUIVO --empresa N --filiais 0,1,2 --mes M --ano A [opções]   imprime o balancete",
    options(), runTrialBalance);

// `balancete trial-balance`: runs the trial balance of a request on a database file and
// prints its rows as an aligned table followed by the check line, as CSV, or as JSON.
// Amounts in the table and the CSV are as the report prints them; in JSON they are
// numbers, signed with debit positive. --check exits 1 when the books do not balance.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>
#include <algorithm>
#include <memory>
#include <vector>

#include "cli/Command.h"
#include "cli/Comparative.h"
#include "cli/RequestOptions.h"
#include "platform/db/DB.h"
#include "platform/db/Engine.h"
#include "server/Connection.h"
#include "trial_balance/U_RelBalancete_Check.h"
#include "trial_balance/U_RelBalancete_Statements.h"

namespace {

const char* const kUsage =
    "--db ARQUIVO --empresa N --filiais 0,1,2 --mes M --ano A [--nivel N] [--classificacao "
    "PREFIXO] [--ordem C|A] [--sem-encerramento] [--com-contas-sem-movimento] [--abertura "
    "TEXTO] [--csv | --json] [--check]\n       balancete trial-balance --db ARQUIVO --empresa N "
    "--filiais 0,1,2 --de MM/AAAA --ate MM/AAAA [--saldos] [mesmas opções]";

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

// One printed row: the previous balance, the movement and the current balance, each as
// the report prints it, with its letter ("D", "C" or empty).
struct Line {
    QString classificacao, conta, descricao;
    QString amount[3];
    QString letter[3];
};

const char* const kAmounts[3][2] = {{"SALDO_ANTERIOR", "SIGLA_SALDO_ANTERIOR"},
                                    {"MOVIMENTO", "SIGLA_MOVIMENTO"},
                                    {"SALDO_ATUAL", "SIGLA_SALDO_ATUAL"}};

QString csvField(const QString& v) {
    if (!v.contains(QLatin1Char(',')) && !v.contains(QLatin1Char('"')) &&
        !v.contains(QLatin1Char('\n')))
        return v;
    QString q = v;
    q.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

QJsonValue textOrNull(const TField& f) {
    return f.IsNull() ? QJsonValue() : QJsonValue(f.AsString());
}

QJsonObject checkJson(const trial_balance::TrialBalanceCheck& c) {
    QJsonObject o{{"aplica", c.aplica}, {"confere", c.confere()}, {"texto", c.texto()}};
    if (c.aplica) {
        auto money = [](std::int64_t cents) { return static_cast<double>(cents) / 100.0; };
        o.insert("debitos", money(c.debitos));
        o.insert("creditos", money(c.creditos));
        o.insert("diferenca", money(c.diferenca()));
        o.insert("saldo_anterior_nivel_1", money(c.saldoAnteriorNivel1));
        o.insert("saldo_atual_nivel_1", money(c.saldoAtualNivel1));
        if (c.diarioConferido) {
            QJsonArray diferencas;
            for (const trial_balance::JournalDifference& d : c.divergencias)
                diferencas.append(QJsonObject{{"classificacao", d.classificacao},
                                              {"filial", d.filial},
                                              {"item", d.item},
                                              {"saldos", money(d.lido)},
                                              {"diario", money(d.diario)}});
            o.insert("diario", QJsonObject{{"mes", c.mes},
                                           {"ano", c.ano},
                                           {"confere", c.divergencias.empty()},
                                           {"divergencias", diferencas}});
        }
    }
    return o;
}

int runTrialBalance(const QStringList& args) {
    QTextStream out(stdout), err(stderr);
    const cli::Options o(args, options());
    auto usage = [&](const QString& why) {
        err << "balancete trial-balance: " << why << "\nuso: balancete trial-balance " << kUsage
            << "\n";
        return 2;
    };
    if (!o.error().isEmpty()) return usage(o.error());
    if (!o.positional().isEmpty())
        return usage(QStringLiteral("argumento inesperado: ") + o.positional().first());
    if (o.has(QStringLiteral("csv")) && o.has(QStringLiteral("json")))
        return usage(QStringLiteral("escolha --csv ou --json"));
    if (cli::wantsRange(o)) return cli::runComparative(o, out, err, usage);
    if (o.has(QStringLiteral("saldos"))) return usage(QStringLiteral("--saldos pede --de e --ate"));
    trial_balance::TrialBalanceRequest r;
    QString error;
    if (!cli::readTrialBalanceRequest(o, r, error)) return usage(error);

    TDatabase db;
    db.DatabaseName = QStringLiteral("Data_Base");
    db.Params.Add(QStringLiteral("SERVER NAME=") + o.value(QStringLiteral("db")));
    try {
        db.Open();
        if (server::Connection* file = db.Connection()->sqlite()) file->readOnce();
        // The whole run reads one state of the books, whatever is posted meanwhile.
        const TReadRun run;
        if (!cli::checkCompany(r.empresa, error)) {
            err << "balancete trial-balance: " << error << "\n";
            return 1;
        }
        trial_balance::TrialBalanceStatements st;
        const trial_balance::TrialBalanceResult result = trial_balance::RunTrialBalance(st, r);
        TQuery& q = st.Q_Relatorio;
        trial_balance::TrialBalanceCheck check = trial_balance::CheckTrialBalance(q, r);
        // Only --check reads the journal: the plain run's line costs what it did.
        if (o.has(QStringLiteral("check")))
            trial_balance::ConfereComDiario(check, r, result.matriz);
        const bool failed = o.has(QStringLiteral("check")) && !check.confere();
        auto finish = [&]() {
            if (!failed) return 0;
            err << "balancete trial-balance: a conferência não fecha: " << check.texto() << "\n";
            return 1;
        };

        if (o.has(QStringLiteral("json"))) {
            QJsonArray rows;
            TField& classificacao = q.FieldByName("CLASSIFICACAO");
            TField& conta = q.FieldByName("CONTA");
            TField& descricao = q.FieldByName("DESCRICAO");
            TField& nivel = q.FieldByName("NIVEL");
            TField& debito = q.FieldByName("VALOR_DEBITO");
            TField& credito = q.FieldByName("VALOR_CREDITO");
            QString empresaText;
            for (q.First(); !q.Eof(); q.Next()) {
                if (empresaText.isEmpty()) empresaText = q.FieldByName("P_EMPRESA").AsString();
                QJsonObject row{{"classificacao", textOrNull(classificacao)},
                                {"conta", textOrNull(conta)},
                                {"descricao", textOrNull(descricao)},
                                {"nivel", nivel.AsInteger()}};
                static const char* const kKeys[3] = {"saldo_anterior", "movimento", "saldo_atual"};
                for (int i = 0; i < 3; ++i) {
                    row.insert(QLatin1String(kKeys[i]), q.FieldByName(kAmounts[i][0]).AsFloat());
                    row.insert(QLatin1String("sigla_") + QLatin1String(kKeys[i]),
                               textOrNull(q.FieldByName(kAmounts[i][1])));
                }
                row.insert("debito", debito.AsFloat());
                row.insert("credito", credito.AsFloat());
                rows.append(row);
            }
            const QJsonObject doc{
                {"titulo", result.titulo},
                {"empresa", empresaText},
                {"filial", result.filial},
                {"referencia", result.referencia},
                {"aviso_liberacao", result.avisoLiberacao().isEmpty()
                                        ? QJsonValue()
                                        : QJsonValue(result.avisoLiberacao())},
                {"linhas", rows},
                {"conferencia", checkJson(check)},
            };
            out << QJsonDocument(doc).toJson(QJsonDocument::Indented);
            out.flush();
            return finish();
        }

        std::vector<Line> lines;
        lines.reserve(static_cast<size_t>(q.RecordCount()));
        QString empresaText;
        TField& empresa = q.FieldByName("P_EMPRESA");
        TField& classificacao = q.FieldByName("CLASSIFICACAO");
        TField& conta = q.FieldByName("CONTA");
        TField& descricao = q.FieldByName("DESCRICAO");
        TField* amount[3];
        TField* letter[3];
        for (int i = 0; i < 3; ++i) {
            amount[i] = &q.FieldByName(kAmounts[i][0]);
            letter[i] = &q.FieldByName(kAmounts[i][1]);
        }
        for (q.First(); !q.Eof(); q.Next()) {
            if (empresaText.isEmpty()) empresaText = empresa.AsString();
            Line& l = lines.emplace_back();
            l.classificacao = classificacao.AsString();
            l.conta = conta.AsString();
            l.descricao = descricao.AsString();
            for (int i = 0; i < 3; ++i) {
                l.amount[i] = trial_balance::FormatTrialBalanceCents(amount[i]->AsCents());
                l.letter[i] = letter[i]->AsString();
            }
        }

        if (o.has(QStringLiteral("csv"))) {
            out << "CLASSIFICACAO,CONTA,DESCRICAO,SALDO_ANTERIOR,SIGLA_SALDO_ANTERIOR,MOVIMENTO,"
                   "SIGLA_MOVIMENTO,"
                   "SALDO_ATUAL,SIGLA_SALDO_ATUAL\n";
            for (const Line& l : lines) {
                QStringList f{l.classificacao, l.conta, l.descricao};
                for (int i = 0; i < 3; ++i) f << l.amount[i] << l.letter[i];
                for (QString& v : f) v = csvField(v);
                out << f.join(QLatin1Char(',')) << "\n";
            }
            out.flush();
            return finish();
        }

        out << result.titulo << "\n";
        if (!empresaText.isEmpty()) out << empresaText << "\n";
        out << "Filial: " << result.filial << "\n" << result.referencia << "\n";
        if (!result.avisoLiberacao().isEmpty()) out << result.avisoLiberacao() << "\n";
        out << "\n";
        // Headings, then one row per account; each amount is followed by a column of
        // one character for its letter.
        const Line head{QStringLiteral("Classificação"),
                        QStringLiteral("Red."),
                        QStringLiteral("Descrição"),
                        {QStringLiteral("Saldo Anterior"), QStringLiteral("Movimento"),
                         QStringLiteral("Saldo Atual")},
                        {}};
        int w[6] = {0, 0, 0, 0, 0, 0};
        auto widen = [&](const Line& l) {
            const QString* cells[6] = {&l.classificacao, &l.conta,     &l.descricao,
                                       &l.amount[0],     &l.amount[1], &l.amount[2]};
            for (int i = 0; i < 6; ++i) w[i] = std::max(w[i], static_cast<int>(cells[i]->size()));
        };
        widen(head);
        for (const Line& l : lines) widen(l);
        auto print = [&](const Line& l) {
            QString text = l.classificacao.leftJustified(w[0]) + QStringLiteral("  ") +
                           l.conta.rightJustified(w[1]) + QStringLiteral("  ") +
                           l.descricao.leftJustified(w[2]);
            for (int i = 0; i < 3; ++i)
                text += QStringLiteral("  ") + l.amount[i].rightJustified(w[3 + i]) +
                        QLatin1Char(' ') + l.letter[i].leftJustified(1);
            out << text.trimmed() << "\n";
        };
        print(head);
        for (const Line& l : lines) print(l);
        out << "\n" << check.texto() << "\n";
        out.flush();
        return finish();
    } catch (const trial_balance::ETrialBalanceInput& e) {
        err << e.Message() << "\n";
        return 1;
    } catch (const Exception& e) {
        err << "balancete trial-balance: " << e.Message() << "\n";
        return 1;
    }
}

}  // namespace

REGISTER_CONSOLE_COMMAND(
    trial_balance_cmd, "trial-balance",
    "--db ARQUIVO --empresa N --filiais 0,1,2 --mes M --ano A [opções]   imprime o balancete",
    options(), runTrialBalance);

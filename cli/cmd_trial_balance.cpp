// `balancete trial-balance`: runs the trial balance of a request on a database file and
// prints its rows as an aligned table or as CSV, amounts as the report prints them.
#include <QTextStream>
#include <algorithm>
#include <memory>
#include <vector>

#include "cli/Command.h"
#include "cli/RequestOptions.h"
#include "platform/db/DB.h"
#include "trial_balance/U_RelBalancete_Statements.h"

namespace {

const char* const kUsage =
    "--db ARQUIVO --empresa N --filiais 0,1,2 --mes M --ano A [--nivel N] [--classificacao "
    "PREFIXO] "
    "[--ordem C|A] [--sem-encerramento] [--com-contas-sem-movimento] [--abertura TEXTO] [--csv]";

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

int runTrialBalance(const QStringList& args) {
    QTextStream out(stdout), err(stderr);
    const cli::Options o(args, {QStringLiteral("sem-encerramento"),
                                QStringLiteral("com-contas-sem-movimento"), QStringLiteral("csv")});
    auto usage = [&](const QString& why) {
        err << "balancete trial-balance: " << why << "\nuso: balancete trial-balance " << kUsage
            << "\n";
        return 2;
    };
    if (!o.error().isEmpty()) return usage(o.error());
    if (!o.positional().isEmpty())
        return usage(QStringLiteral("argumento inesperado: ") + o.positional().first());
    trial_balance::TrialBalanceRequest r;
    QString error;
    if (!cli::readTrialBalanceRequest(o, r, error)) return usage(error);

    TDatabase db;
    db.DatabaseName = QStringLiteral("Data_Base");
    db.Params.Add(QStringLiteral("SERVER NAME=") + o.value(QStringLiteral("db")));
    try {
        db.Open();
        trial_balance::TrialBalanceStatements st;
        const trial_balance::TrialBalanceResult result = trial_balance::RunTrialBalance(st, r);
        TQuery& q = st.Q_Relatorio;

        std::vector<Line> lines;
        QString empresaText;
        for (q.First(); !q.Eof(); q.Next()) {
            if (empresaText.isEmpty()) empresaText = q.FieldByName("P_EMPRESA").AsString();
            Line l{q.FieldByName("CLASSIFICACAO").AsString(),
                   q.FieldByName("CONTA").AsString(),
                   q.FieldByName("DESCRICAO").AsString(),
                   {},
                   {}};
            for (int i = 0; i < 3; ++i) {
                l.amount[i] = trial_balance::FormatTrialBalanceAmount(
                    q.FieldByName(kAmounts[i][0]).AsFloat());
                l.letter[i] = q.FieldByName(kAmounts[i][1]).AsString();
            }
            lines.push_back(l);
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
            return 0;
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
        return 0;
    } catch (const trial_balance::ETrialBalanceInput& e) {
        err << e.Message() << "\n";
        return 1;
    } catch (const Exception& e) {
        err << "balancete trial-balance: " << e.Message() << "\n";
        return 1;
    }
}

}  // namespace

REGISTER_COMMAND(
    trial_balance_cmd, "trial-balance",
    "--db ARQUIVO --empresa N --filiais 0,1,2 --mes M --ano A [opções]   imprime o balancete",
    runTrialBalance);

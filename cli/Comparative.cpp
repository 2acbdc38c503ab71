// The comparative trial balance of the command line: a range of months side by side.
#include "cli/Comparative.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <algorithm>

#include "cli/RequestOptions.h"
#include "platform/db/DB.h"
#include "platform/db/Engine.h"
#include "server/Connection.h"

namespace cli {

namespace {

// "MM/AAAA" into month and year.
bool monthYear(const QString& text, int& mes, int& ano) {
    static const QRegularExpression re(QStringLiteral("^\\s*(\\d{1,2})/(\\d{4})\\s*$"));
    const auto m = re.match(text);
    if (!m.hasMatch()) return false;
    mes = m.captured(1).toInt();
    ano = m.captured(2).toInt();
    return mes >= 1 && mes <= 12 && ano >= 1980;
}

QString csvField(const QString& v) {
    if (!v.contains(QLatin1Char(',')) && !v.contains(QLatin1Char('"')) &&
        !v.contains(QLatin1Char('\n')))
        return v;
    QString q = v;
    q.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

double money(std::int64_t c) { return static_cast<double>(c) / 100.0; }

QJsonValue letterOrNull(std::int64_t c) {
    return c == 0 ? QJsonValue() : QJsonValue(amountLetter(c));
}

QJsonObject monthCheckJson(const trial_balance::TrialBalanceCheck& c) {
    QJsonObject o{{"aplica", c.aplica}, {"confere", c.confere()}, {"texto", c.texto()}};
    if (c.aplica) {
        o.insert("debitos", money(c.debitos));
        o.insert("creditos", money(c.creditos));
        o.insert("diferenca", money(c.diferenca()));
        o.insert("saldo_anterior_nivel_1", money(c.saldoAnteriorNivel1));
        o.insert("saldo_atual_nivel_1", money(c.saldoAtualNivel1));
    }
    return o;
}

}  // namespace

OptionSpecs rangeOptionSpecs() {
    return {
        {"de", "MM/AAAA", "balancete comparativo: primeiro mês (no lugar de --mes e --ano)"},
        {"ate", "MM/AAAA", "balancete comparativo: último mês, no mesmo exercício"},
        {"saldos", nullptr, "no comparativo, o saldo final de cada mês em vez do movimento"},
    };
}

bool wantsRange(const Options& o) {
    return o.has(QStringLiteral("de")) || o.has(QStringLiteral("ate"));
}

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
    if (!readTrialBalanceRequest(o, r.pedido, error, false)) return false;
    if (!monthYear(o.value(QStringLiteral("de")), r.pedido.mes, r.pedido.ano)) {
        error = QStringLiteral("--de deve ser um mês no formato MM/AAAA");
        return false;
    }
    if (!monthYear(o.value(QStringLiteral("ate")), r.mesFinal, r.anoFinal)) {
        error = QStringLiteral("--ate deve ser um mês no formato MM/AAAA");
        return false;
    }
    return true;
}

QString amountText(std::int64_t cents) {
    return trial_balance::FormatTrialBalanceAmount(static_cast<double>(cents) / 100.0);
}

QString amountLetter(std::int64_t cents) {
    return cents > 0 ? QStringLiteral("D") : (cents < 0 ? QStringLiteral("C") : QString());
}

ComparativeValues comparativeValues(const trial_balance::YearRow& row, bool saldos) {
    ComparativeValues v;
    if (row.meses.empty()) return v;
    v.saldoAnterior = row.meses.front().saldoAnterior;
    for (const trial_balance::YearAmounts& a : row.meses) {
        v.meses.push_back(saldos ? a.saldoAtual() : a.movimento());
        v.movimento += a.movimento();
    }
    v.saldoAtual = row.meses.back().saldoAtual();
    return v;
}

int runComparative(const Options& o, QTextStream& out, QTextStream& err,
                   const std::function<int(const QString&)>& usage) {
    trial_balance::YearRequest r;
    QString error;
    if (!readYearRequest(o, r, error)) return usage(error);
    const bool saldos = o.has(QStringLiteral("saldos"));

    TDatabase db;
    db.DatabaseName = QStringLiteral("Data_Base");
    db.Params.Add(QStringLiteral("SERVER NAME=") + o.value(QStringLiteral("db")));
    try {
        db.Open();
        if (server::Connection* file = db.Connection()->sqlite()) file->readOnce();
        // The whole run reads one state of the books, whatever is posted meanwhile.
        const TReadRun run;
        if (!checkCompany(r.pedido.empresa, error)) {
            err << "balancete trial-balance: " << error << "\n";
            return 1;
        }
        const trial_balance::YearResult result = trial_balance::RunYearStatement(r);
        const trial_balance::YearCheck check = trial_balance::CheckYear(result, r);
        const bool failed = o.has(QStringLiteral("check")) && !check.confere();
        auto finish = [&]() {
            if (!failed) return 0;
            err << "balancete trial-balance: a conferência não fecha:\n";
            for (const QString& line : check.texto(result))
                if (!line.contains(QStringLiteral("débitos = créditos")) ||
                    line.contains(QStringLiteral("≠")))
                    err << line << "\n";
            return 1;
        };
        const size_t n = result.meses();

        if (o.has(QStringLiteral("json"))) {
            QJsonArray meses;
            for (size_t i = 0; i < n; ++i) meses.append(result.rotuloMes(i));
            QJsonArray rows;
            for (const trial_balance::YearRow& row : result.linhas) {
                const ComparativeValues v = comparativeValues(row, saldos);
                QJsonArray porMes;
                for (size_t i = 0; i < n; ++i) {
                    const trial_balance::YearAmounts& a = row.meses[i];
                    porMes.append(QJsonObject{
                        {"mes", result.rotuloMes(i)},
                        {"saldo_anterior", money(a.saldoAnterior)},
                        {"debito", money(a.debito)},
                        {"credito", money(a.credito)},
                        {"movimento", money(a.movimento())},
                        {"sigla_movimento", letterOrNull(a.movimento())},
                        {"saldo_atual", money(a.saldoAtual())},
                        {"sigla_saldo_atual", letterOrNull(a.saldoAtual())},
                    });
                }
                rows.append(QJsonObject{
                    {"classificacao", row.classificacao},
                    {"conta", row.conta.isEmpty() ? QJsonValue() : QJsonValue(row.conta)},
                    {"descricao", row.descricao},
                    {"nivel", row.nivel},
                    {"saldo_anterior", money(v.saldoAnterior)},
                    {"sigla_saldo_anterior", letterOrNull(v.saldoAnterior)},
                    {"meses", porMes},
                    {"movimento", money(v.movimento)},
                    {"sigla_movimento", letterOrNull(v.movimento)},
                    {"saldo_atual", money(v.saldoAtual)},
                    {"sigla_saldo_atual", letterOrNull(v.saldoAtual)},
                });
            }
            QJsonArray checks;
            for (size_t i = 0; i < n; ++i) {
                QJsonObject c = monthCheckJson(check.meses[i]);
                c.insert("mes", result.rotuloMes(i));
                checks.append(c);
            }
            QJsonArray quebras;
            for (const trial_balance::ContinuityBreak& b : check.quebras) {
                const trial_balance::YearRow& row = result.linhas[b.linha];
                quebras.append(QJsonObject{
                    {"classificacao", row.classificacao},
                    {"descricao", row.descricaoConta},
                    {"mes", result.rotuloMes(b.mes)},
                    {"saldo_final_mes_anterior", money(b.fechamentoAnterior)},
                    {"saldo_anterior", money(b.abertura)},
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
                 QJsonObject{{"confere", check.confere()},
                             {"meses", checks},
                             {"continuidade", QJsonObject{{"confere", check.quebras.empty()},
                                                          {"quebras", quebras}}}}},
            };
            out << QJsonDocument(doc).toJson(QJsonDocument::Indented);
            out.flush();
            return finish();
        }

        if (o.has(QStringLiteral("csv"))) {
            QStringList head{"CLASSIFICACAO", "CONTA", "DESCRICAO", "SALDO_ANTERIOR",
                             "SIGLA_SALDO_ANTERIOR"};
            for (size_t i = 0; i < n; ++i) {
                const QString name =
                    (saldos ? QStringLiteral("SALDO_") : QStringLiteral("MOVIMENTO_")) +
                    result.rotuloMes(i);
                head << name << QStringLiteral("SIGLA_") + name;
            }
            head << "MOVIMENTO"
                 << "SIGLA_MOVIMENTO"
                 << "SALDO_ATUAL"
                 << "SIGLA_SALDO_ATUAL";
            out << head.join(QLatin1Char(',')) << "\n";
            for (const trial_balance::YearRow& row : result.linhas) {
                const ComparativeValues v = comparativeValues(row, saldos);
                QStringList f{row.classificacao, row.conta, row.descricao,
                              amountText(v.saldoAnterior), amountLetter(v.saldoAnterior)};
                for (std::int64_t m : v.meses) f << amountText(m) << amountLetter(m);
                f << amountText(v.movimento) << amountLetter(v.movimento)
                  << amountText(v.saldoAtual) << amountLetter(v.saldoAtual);
                for (QString& x : f) x = csvField(x);
                out << f.join(QLatin1Char(',')) << "\n";
            }
            out.flush();
            return finish();
        }

        out << result.cabecalho.titulo << "\n";
        if (!result.empresa.isEmpty()) out << result.empresa << "\n";
        out << "Filial: " << result.cabecalho.filial << "\n" << result.cabecalho.referencia << "\n";
        if (!result.cabecalho.avisoLiberacao().isEmpty())
            out << result.cabecalho.avisoLiberacao() << "\n";
        out << (saldos ? "Colunas dos meses: saldo final do mês\n"
                       : "Colunas dos meses: movimento do mês\n")
            << "\n";
        // Cells: classification, reduced number, description, then each amount with its
        // letter column.
        std::vector<QStringList> table;
        QStringList headRow{QStringLiteral("Classificação"), QStringLiteral("Red."),
                            QStringLiteral("Descrição"), QStringLiteral("Saldo Anterior"),
                            QString()};
        for (size_t i = 0; i < n; ++i)
            headRow << QStringLiteral("%1/%2")
                           .arg(result.mes[i], 2, 10, QLatin1Char('0'))
                           .arg(result.ano[i])
                    << QString();
        headRow << QStringLiteral("Movimento") << QString() << QStringLiteral("Saldo Atual")
                << QString();
        table.push_back(headRow);
        for (const trial_balance::YearRow& row : result.linhas) {
            const ComparativeValues v = comparativeValues(row, saldos);
            QStringList cells{row.classificacao, row.conta, row.descricao,
                              amountText(v.saldoAnterior), amountLetter(v.saldoAnterior)};
            for (std::int64_t m : v.meses) cells << amountText(m) << amountLetter(m);
            cells << amountText(v.movimento) << amountLetter(v.movimento)
                  << amountText(v.saldoAtual) << amountLetter(v.saldoAtual);
            table.push_back(cells);
        }
        std::vector<int> w(static_cast<size_t>(headRow.size()), 0);
        for (const QStringList& cells : table)
            for (qsizetype i = 0; i < cells.size(); ++i)
                w[static_cast<size_t>(i)] =
                    std::max(w[static_cast<size_t>(i)], static_cast<int>(cells[i].size()));
        for (const QStringList& cells : table) {
            QString text = cells[0].leftJustified(w[0]) + QStringLiteral("  ") +
                           cells[1].rightJustified(w[1]) + QStringLiteral("  ") +
                           cells[2].leftJustified(w[2]);
            for (qsizetype i = 3; i + 1 < cells.size(); i += 2)
                text += QStringLiteral("  ") + cells[i].rightJustified(w[static_cast<size_t>(i)]) +
                        QLatin1Char(' ') + cells[i + 1].leftJustified(1);
            out << text.trimmed() << "\n";
        }
        out << "\n";
        for (const QString& line : check.texto(result)) out << line << "\n";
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

}  // namespace cli

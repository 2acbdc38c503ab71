/*
 * Turns the command line's text options into a filled trial balance request, and checks a company
 * against the list of permitted ones. Reading stops at the first problem: each check returns false
 * and leaves a Portuguese message in the caller's error string, with no exception raised here.
 * Number options pass through one range-checked reader and the branch list through a digit check,
 * before the remaining fields are copied. The company check is separate because it runs a query
 * and so needs an open database, while the reading itself touches none.
 */
#include "cli/RequestOptions.h"

#include <algorithm>
#include <cstring>

namespace cli {

OptionSpecs requestOptionSpecs() {
    return {
        {"db", "ARQUIVO", "banco de dados"},
        {"empresa", "N", "código da empresa"},
        {"filiais", "0,1,2", "códigos das filiais separados por vírgula (0: matriz)"},
        {"mes", "M", "mês, de 1 a 12"},
        {"ano", "A", "ano"},
        {"nivel", "N", "imprimir até o nível N (1 a 9)"},
        {"classificacao", "PREFIXO", "filtrar as contas por classificação"},
        {"ordem", "C|A", "ordem de classificação (C, padrão) ou alfabética (A)"},
        {"sem-encerramento", nullptr, "desconsiderar movimento de encerramento do exercício"},
        {"com-contas-sem-movimento", nullptr, "listar também as contas sem movimentação"},
        {"abertura", "TEXTO", "balancete de abertura, com TEXTO como referência"},
    };
}

bool checkCompany(double empresa, QString& error) {
    TQuery q;
    q.SQL.Assign(trial_balance::EmpresaSql());
    q.Open();
    if (q.Locate(QStringLiteral("CODIGO_EMPRESA"), empresa)) return true;
    error = QStringLiteral("Empresa %1 não encontrada entre as empresas permitidas.")
                .arg(static_cast<long long>(empresa));
    return false;
}

bool intOption(const Options& o, const char* name, int low, int high, int& out, QString& error) {
    bool ok = false;
    // An empty or missing value fails the conversion and is reported like a wrong number. The
    // variable out is overwritten even then, so callers must not use it after a false result.
    out = o.value(QString::fromLatin1(name)).trimmed().toInt(&ok);
    if (!ok || out < low || out > high) {
        error = QStringLiteral("--%1 deve ser um número inteiro de %2 a %3")
                    .arg(QString::fromLatin1(name))
                    .arg(low)
                    .arg(high);
        return false;
    }
    return true;
}

bool branchCodes(const QStringList& lines, QString& error) {
    for (const QString& line : lines) {
        const QString code = line.trimmed();
        // Blank codes pass, so a list such as "0,,2" is accepted. Comparing with '0' to '9'
        // refuses signs and the digits of other scripts.
        if (code.isEmpty() || std::all_of(code.begin(), code.end(), [](QChar c) {
                return c >= QLatin1Char('0') && c <= QLatin1Char('9');
            }))
            continue;
        error = QStringLiteral("--filiais: \"%1\" não é um código de filial (um número inteiro)")
                    .arg(code);
        return false;
    }
    return true;
}

bool readTrialBalanceRequest(const Options& o, trial_balance::TrialBalanceRequest& r,
                             QString& error, bool month) {
    // strcmp gives nonzero for different texts, so without month the test skips "mes" and "ano"
    // and still demands "db" and "empresa".
    for (const char* required : {"db", "empresa", "mes", "ano"})
        if ((month || (std::strcmp(required, "mes") && std::strcmp(required, "ano"))) &&
            !o.has(QString::fromLatin1(required))) {
            error = QStringLiteral("falta --%1").arg(QString::fromLatin1(required));
            return false;
        }
    int empresa = 0;
    if (!intOption(o, "empresa", 0, 999999, empresa, error)) return false;
    if (month && (!intOption(o, "mes", 1, 12, r.mes, error) ||
                  !intOption(o, "ano", 1980, 9999, r.ano, error)))
        return false;
    r.empresa = empresa;
    if (o.has(QStringLiteral("nivel"))) {
        int nivel = 0;
        if (!intOption(o, "nivel", 1, 9, nivel, error)) return false;
        r.nivel = nivel;
    }
    // One branch code per comma, kept as typed, as the lines of the dialog's branch list.
    const QString filiais = o.value(QStringLiteral("filiais"));
    // An empty list leaves r.filiais as the caller had it.
    if (!filiais.isEmpty()) r.filiais = filiais.split(QLatin1Char(','));
    if (!branchCodes(r.filiais, error)) return false;
    if (o.has(QStringLiteral("classificacao")))
        r.classificacao = o.value(QStringLiteral("classificacao"));
    // Upper-casing lets "c" and "a" through as well.
    const QString ordem = o.value(QStringLiteral("ordem"), QStringLiteral("C")).toUpper();
    if (ordem != QLatin1String("C") && ordem != QLatin1String("A")) {
        error = QStringLiteral("--ordem deve ser C ou A");
        return false;
    }
    // The check above leaves exactly one letter here, so index 0 exists.
    r.ordem = ordem[0];
    r.desconsiderarEncerramento = o.has(QStringLiteral("sem-encerramento"));
    // The option asks to list the accounts without movement while the field hides them, hence the
    // negation: they are hidden unless asked for.
    r.ocultarSemMovimento = !o.has(QStringLiteral("com-contas-sem-movimento"));
    if (o.has(QStringLiteral("abertura"))) {
        r.abertura = true;
        r.textoAbertura = o.value(QStringLiteral("abertura"));
    }
    return true;
}

}  // namespace cli

// The self-check of a trial balance.
#include "trial_balance/U_RelBalancete_Check.h"

#include <algorithm>
#include <cmath>

#include "platform/db/DB.h"

namespace trial_balance {

namespace {

// Amounts of the rows are rounded to the cent by the statement.
std::int64_t cents(TField& field) { return std::llround(field.AsFloat() * 100.0); }

QString amount(std::int64_t c) { return FormatTrialBalanceAmount(static_cast<double>(c) / 100.0); }

}  // namespace

bool TrialBalanceCheck::confere() const {
    return !aplica || (debitos == creditos && saldoAnteriorNivel1 == 0 && saldoAtualNivel1 == 0);
}

QString FormatSignedAmount(std::int64_t c) {
    if (c == 0) return amount(0);
    return amount(c) + (c > 0 ? QStringLiteral(" D") : QStringLiteral(" C"));
}

QString TrialBalanceCheck::texto() const {
    if (!aplica)
        return QStringLiteral(
            "Conferência: não se aplica a balancete com filtro de classificação ou limite de "
            "nível");
    QString t = QStringLiteral("Conferência: ");
    if (debitos == creditos)
        t += QStringLiteral("débitos = créditos = ") + amount(debitos);
    else
        t += QStringLiteral("débitos ") + amount(debitos) + QStringLiteral(" ≠ créditos ") +
             amount(creditos) + QStringLiteral(" (diferença ") + FormatSignedAmount(diferenca()) +
             QLatin1Char(')');
    t += QStringLiteral("; saldos de nível 1 somam ") + FormatSignedAmount(saldoAtualNivel1);
    if (saldoAnteriorNivel1 != 0)
        t += QStringLiteral("; saldos anteriores de nível 1 somam ") +
             FormatSignedAmount(saldoAnteriorNivel1);
    return t;
}

TrialBalanceCheck CheckTrialBalance(TDataSet& rows, const TrialBalanceRequest& request) {
    TrialBalanceCheck check;
    check.aplica = !request.classificacao && !request.nivel;
    if (!check.aplica) return check;
    TField& nivel = rows.FieldByName(QStringLiteral("NIVEL"));
    TField& debito = rows.FieldByName(QStringLiteral("VALOR_DEBITO"));
    TField& credito = rows.FieldByName(QStringLiteral("VALOR_CREDITO"));
    TField& anterior = rows.FieldByName(QStringLiteral("SALDO_ANTERIOR"));
    TField& atual = rows.FieldByName(QStringLiteral("SALDO_ATUAL"));
    // Each level-1 row carries the sums of its whole sub-tree (an account listed once per
    // activity flag splits its sub-tree between its rows), so the level-1 rows together
    // hold every account once.
    for (rows.First(); !rows.Eof(); rows.Next()) {
        if (nivel.AsInteger() != 1) continue;
        check.debitos += cents(debito);
        check.creditos += cents(credito);
        check.saldoAnteriorNivel1 += cents(anterior);
        check.saldoAtualNivel1 += cents(atual);
    }
    rows.First();
    return check;
}

}  // namespace trial_balance

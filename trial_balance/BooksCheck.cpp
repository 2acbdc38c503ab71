// The self-check of a trial balance.
#include "trial_balance/BooksCheck.h"

#include <algorithm>
#include <cmath>

#include "platform/db/DB.h"

namespace trial_balance {

namespace {

// Proves that a trial balance adds up and says so in one line of text. CheckTrialBalance sums the
// level-1 rows; ConfereComDiario, or ConfereMesesComDiario for a run of months, then compares the
// stored balances with the journal and adds the differences to the same check. Afterwards
// confere() gives the verdict and texto() the wording. A check of a filtered report is marked as
// not applicable, and the later steps leave it alone. Amounts are whole cents, so equality tests
// are exact.
std::int64_t cents(TField& field) { return field.AsCents(); }

QString amount(std::int64_t c) { return FormatTrialBalanceCents(c); }

// Differences named in the one line; the workbook lists them all.
constexpr int kDivergenciasNoTexto = 5;

}  // namespace

QString JournalDifference::texto() const {
    // An opening balance can lie on either side and is shown with D or C; debits and credits are
    // plain amounts.
    const bool saldo = item == QLatin1String("saldo anterior");
    auto value = [&](std::int64_t c) { return saldo ? FormatSignedAmount(c) : amount(c); };
    return QStringLiteral("conta %1, filial %2, %3 %4 nos saldos ≠ %5 no diário")
        .arg(classificacao)
        .arg(filial)
        .arg(item, value(lido), value(diario));
}

// A check that does not apply counts as passed. The journal takes part just through its
// differences, so the result is also true when the totals balance and no journal comparison has
// run.
bool TrialBalanceCheck::confere() const {
    return !aplica || (debitos == creditos && saldoAnteriorNivel1 == 0 && saldoAtualNivel1 == 0 &&
                       divergencias.empty());
}

// Positive cents are a debit balance (D), negative a credit balance (C), and zero carries no
// letter.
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
    // The opening sum is mentioned just when it is off zero, whereas the current sum is always
    // printed.
    if (saldoAnteriorNivel1 != 0)
        t += QStringLiteral("; saldos anteriores de nível 1 somam ") +
             FormatSignedAmount(saldoAnteriorNivel1);
    // Without a journal comparison the text stops here, so it does not claim that the balances
    // agree with the journal.
    if (!diarioConferido) return t;
    if (divergencias.empty()) return t + QStringLiteral("; saldos conferem com o diário");
    t += QStringLiteral("; divergência com o diário em %1/%2: ")
             .arg(mes, 2, 10, QLatin1Char('0'))
             .arg(ano);
    // With 8 differences, 5 are written out and the text ends in (e mais 3).
    const int shown = std::min<int>(kDivergenciasNoTexto, static_cast<int>(divergencias.size()));
    for (int i = 0; i < shown; ++i) {
        if (i > 0) t += QStringLiteral("; ");
        t += divergencias[i].texto();
    }
    if (shown < static_cast<int>(divergencias.size()))
        t += QStringLiteral(" (e mais %1)").arg(divergencias.size() - shown);
    return t;
}

TrialBalanceCheck CheckTrialBalance(TDataSet& rows, const TrialBalanceRequest& request) {
    TrialBalanceCheck check;
    // A filter on classification or level leaves out part of the accounts, so the sums need not
    // balance. The rows are then not touched at all.
    check.aplica = !request.classificacao && !request.nivel;
    if (!check.aplica) return check;
    // The field objects are looked up once and read whichever row is current, so the loop needs no
    // search by name.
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
    // The loop leaves the dataset at its end; going back to the first row lets the caller read it
    // from the start.
    rows.First();
    return check;
}

}  // namespace trial_balance

namespace trial_balance {

namespace {

// Reads the rows of an open proof (ConferenciaDiarioSql or ConferenciaDiarioMesesSql) into
// the divergences of the check of each row's month: CHECKS[MES], or CHECKS[0] without MES.
void readDifferences(TQuery& q, std::vector<TrialBalanceCheck*>& checks) {
    // FindField is used because the column is optional: the single-month query has none, and the
    // null result sends its rows to entry 0. The other columns are required.
    TField* mes = q.FindField(QStringLiteral("MES"));
    TField& classificacao = q.FieldByName(QStringLiteral("CLASSIFICACAO"));
    TField& filial = q.FieldByName(QStringLiteral("CODIGO_FILIAL"));
    struct Pair {
        const char* item;
        TField& lido;
        TField& diario;
    };
    const Pair pairs[] = {
        {"saldo anterior", q.FieldByName(QStringLiteral("SALDO_ANTERIOR")),
         q.FieldByName(QStringLiteral("DIARIO_ANTERIOR"))},
        {"débitos", q.FieldByName(QStringLiteral("SALDO_DEBITO")),
         q.FieldByName(QStringLiteral("DIARIO_DEBITO"))},
        {"créditos", q.FieldByName(QStringLiteral("SALDO_CREDITO")),
         q.FieldByName(QStringLiteral("DIARIO_CREDITO"))},
    };
    // Starts from the row where the query stands, with no First(), and just moves forward; a
    // one-directional query can therefore be read too.
    for (; !q.Eof(); q.Next()) {
        const int m = mes ? mes->AsInteger() : 0;
        // Skips months outside the list and those whose entry is null, that is, checks that do not
        // apply.
        if (m < 0 || m >= static_cast<int>(checks.size()) || !checks[static_cast<size_t>(m)])
            continue;
        for (const Pair& p : pairs) {
            const std::int64_t lido = p.lido.AsCents();
            const std::int64_t diario = p.diario.AsCents();
            // The three pairs are compared separately, so one row adds from none to three
            // differences.
            if (lido == diario) continue;
            checks[static_cast<size_t>(m)]->divergencias.push_back(
                {classificacao.AsString(), filial.AsInteger(), QString::fromUtf8(p.item), lido,
                 diario});
        }
    }
}

}  // namespace

void ConfereComDiario(TrialBalanceCheck& check, const TrialBalanceRequest& request, int matriz) {
    if (!check.aplica) return;
    TQuery q;
    q.SQL.Assign(ConferenciaDiarioSql());
    q.ParamByName(QStringLiteral("P_DATA_INICIAL"))
        .SetAsDateTime(PrimeiroDiaDoMes(request.mes, request.ano));
    q.ParamByName(QStringLiteral("P_CODIGO_EMPRESA_MATRIZ")).SetAsInteger(matriz);
    q.Open();
    // Differences of an earlier run are dropped, so repeating the comparison does not list them
    // twice.
    check.divergencias.clear();
    std::vector<TrialBalanceCheck*> checks{&check};
    readDifferences(q, checks);
    q.Close();
    // Set after the read has finished: if the query throws, the flag is not raised on a half-read
    // result.
    check.diarioConferido = true;
    check.mes = request.mes;
    check.ano = request.ano;
}

void ConfereMesesComDiario(std::vector<TrialBalanceCheck>& checks, int mes, int ano, int matriz) {
    // The month and year of the I-th month of the range.
    auto mesDe = [&](size_t i) { return (mes - 1 + static_cast<int>(i)) % 12 + 1; };
    // Counting from January of the first year handles the turn of the year: from month 11 of year
    // 2000, index 2 gives (10 + 2) % 12 + 1 = 1 and 2000 + 12 / 12 = 2001.
    auto anoDe = [&](size_t i) { return ano + (mes - 1 + static_cast<int>(i)) / 12; };
    std::vector<TrialBalanceCheck*> proved;
    for (size_t i = 0; i < checks.size(); ++i) {
        TrialBalanceCheck& c = checks[i];
        // A check that does not apply still takes up a place as null, because MES is used as an
        // index into this list.
        proved.push_back(c.aplica ? &c : nullptr);
        if (!c.aplica) continue;
        c.divergencias.clear();
        c.mes = mesDe(i);
        c.ano = anoDe(i);
    }
    // Also true for an empty list, so checks.size() - 1 below cannot wrap around.
    if (std::none_of(proved.begin(), proved.end(), [](const auto* c) { return c != nullptr; }))
        return;
    TQuery q;
    q.SQL.Assign(ConferenciaDiarioMesesSql());
    q.ParamByName(QStringLiteral("P_DATA_INICIAL")).SetAsDateTime(PrimeiroDiaDoMes(mes, ano));
    // The end of the range is the first day of its last month, not the last day.
    q.ParamByName(QStringLiteral("P_DATA_FINAL"))
        .SetAsDateTime(PrimeiroDiaDoMes(mesDe(checks.size() - 1), anoDe(checks.size() - 1)));
    q.ParamByName(QStringLiteral("P_CODIGO_EMPRESA_MATRIZ")).SetAsInteger(matriz);
    // The rows are read once from front to back, which is all that readDifferences needs.
    q.UniDirectional = true;
    q.Open();
    readDifferences(q, proved);
    q.Close();
    // The months are marked together once the shared query has been read, including those for
    // which it returned no rows: no row means no difference.
    for (TrialBalanceCheck* c : proved)
        if (c) c->diarioConferido = true;
}

}  // namespace trial_balance

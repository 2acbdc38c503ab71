// The account's ledger: its statements, its run and the check of its totals against the
// trial balance.
#include "trial_balance/Ledger.h"

#include "routines/U_VELOR.h"
#include "trial_balance/BooksCheck.h"
#include "trial_balance/YearStatement.h"

namespace trial_balance {

namespace {

// Each literal becomes one line of the statement, in the order given and decoded as UTF-8.
// SQL.Assign receives the list, so the blanks inside the literals matter only for layout and a
// keyword must never be split across two of them.
QStringList lines(std::initializer_list<const char*> texts) {
    QStringList out;
    for (const char* t : texts) out << QString::fromUtf8(t);
    return out;
}

QDate dateOf(TField& f) { return DateTimeToQDate(f.AsDateTime()); }

// "Março", the month's Portuguese name with a capital initial.
QString monthName(int mes, int ano) {
    // Day 1 exists in every month, so the date is valid for any valid month and year. RunLedger
    // passes both ends of its period through PrimeiroDiaDoMes before it asks for a name.
    QString name = FormatDateTime(QStringLiteral("mmmm"), EncodeDate(ano, mes, 1));
    if (!name.isEmpty()) name[0] = name[0].toUpper();
    return name;
}

}  // namespace

// clang-format off
QStringList LedgerAccountSql() {
    // Two companies take part: the chart is searched under the head company
    // (P_CODIGO_EMPRESA_MATRIZ), while the heading P_EMPRESA names the company that was asked for.
    // The left join keeps the account's row even if that company has no record, so an empty result
    // means only that the chart lacks the classification.
    return lines({
        "SELECT /*PRG # 8364*/ C.CODIGO_CONTA_CONTABIL,",
        "       TO_CHAR(C.CONTA) CONTA,",
        "       C.DESCRICAO,",
        "       VELOR_FIS.PKG_CONTA_CONTABIL.POSSUI_FILHOS(C.CODIGO_CONTA_CONTABIL) POSSUI_FILHOS,",
        "       'Empresa: (' || TO_CHAR(E.CODIGO_EMPRESA, '09') || ') ' || E.RAZAO_SOCIAL P_EMPRESA",
        "  FROM VELOR_FIS.CONTA_CONTABIL C",
        "  LEFT JOIN VELOR_FIS.EMPRESA E ON E.CODIGO_EMPRESA = :P_CODIGO_EMPRESA",
        " WHERE C.CODIGO_EMPRESA = :P_CODIGO_EMPRESA_MATRIZ",
        "   AND C.CLASSIFICACAO = :P_CLASSIFICACAO",
    });
}

// Whether a classification exists in any chart: tells an account of another company from
// one that does not exist.
static QStringList anyChartSql() {
    // There is no company filter here, on purpose of the message it serves. A bare COUNT(*) gives
    // one row even when nothing matches, so the caller can read QTDE without testing for an empty
    // result.
    return lines({
        "SELECT /*PRG # 8364*/ COUNT(*) QTDE",
        "  FROM VELOR_FIS.CONTA_CONTABIL C",
        " WHERE C.CLASSIFICACAO = :P_CLASSIFICACAO",
    });
}

QStringList LedgerPreviousBalanceSql() {
    // Needs the chosen branches under key 1. Ids 0 and 4 there give the arguments 1 and 5: the 5
    // from FILIAL, the 1 from the DUAL part. Accounts are matched by their leading characters: for
    // 1.1, the classification 1.1.01 is cut to 1.1 and matches, as does 1.1 itself. The outer NVL
    // turns a sum over no rows into 0, so the statement returns a number in its single row.
    return lines({
        // The sub-tree's accounts first, then per account its balance in each chosen branch (argument id + 1) and the head office (argument 1)
        // when 0 is among the chosen ids, as the trial balance reads them.
        "SELECT /*PRG # 8364*/ NVL(SUM((SELECT SUM(VELOR_FIS.PKG_CONTA_CONTABIL.SALDO_ANTERIOR(C.CODIGO_CONTA_CONTABIL, :P_DATA_INICIAL,",
        "                                                                                  B.ARGUMENTO, NULL, NULL, NULL))",
        "                                 FROM (SELECT FI.ID_FILIAL + 1 ARGUMENTO",
        "                                         FROM VELOR_FIS.FILIAL FI",
        "                                        WHERE FI.ID_FILIAL IN (SELECT NUMERO FROM VELOR.CLAUSULA_IN WHERE CHAVE = 1)",
        "                                       UNION ALL",
        "                                       SELECT 1 ARGUMENTO",
        "                                         FROM DUAL",
        "                                        WHERE 0 IN (SELECT NUMERO FROM VELOR.CLAUSULA_IN WHERE CHAVE = 1)) B)), 0) SALDO_ANTERIOR",
        "  FROM VELOR_FIS.CONTA_CONTABIL C",
        " WHERE C.CODIGO_EMPRESA = :P_CODIGO_EMPRESA_MATRIZ",
        "   AND SUBSTR(C.CLASSIFICACAO, 1, LENGTH(:P_CLASSIFICACAO)) = :P_CLASSIFICACAO",
    });
}

QStringList LedgerItemsSql() {
    // One row per journal item, its value on one side and 0 on the other. P_DATA_FINAL is the
    // first day of the last month and LAST_DAY stretches it: 01/03 takes the items up to 31/03. An
    // item without a branch counts as branch 0, so it appears only when 0 is under key 1. The
    // order is part of the result, because RunLedger accumulates the running balance row by row;
    // the two ids settle the order within a day, so repeated runs give the same balances.
    return lines({
        "SELECT /*PRG # 8364*/ L.DATA,",
        "       L.ID_LANCAMENTO_CONTABIL LANCAMENTO,",
        "       I.ID_ITEM_LANCAMENTO_CONTABIL ITEM,",
        "       NVL(FI.CODIGO_FILIAL, 0) FILIAL,",
        "       C.CLASSIFICACAO,",
        "       TO_CHAR(C.CONTA) CONTA,",
        "       C.DESCRICAO,",
        "       L.HISTORICO,",
        "       DECODE(I.TIPO, 'D', I.VALOR, 0) DEBITO,",
        "       DECODE(I.TIPO, 'C', I.VALOR, 0) CREDITO",
        "  FROM VELOR_FIS.CONTA_CONTABIL C",
        // The journal's ledger index: the items of an account by day, one range per account.
        "  JOIN VELOR_FIS.RAZAO_CONTA R",
        "    ON R.CODIGO_CONTA_CONTABIL = C.CODIGO_CONTA_CONTABIL",
        "   AND R.DATA BETWEEN :P_DATA_INICIAL AND LAST_DAY(:P_DATA_FINAL)",
        "  JOIN VELOR_FIS.ITEM_LANCAMENTO_CONTABIL I",
        "    ON I.ID_ITEM_LANCAMENTO_CONTABIL = R.ID_ITEM_LANCAMENTO_CONTABIL",
        "  JOIN VELOR_FIS.LANCAMENTO_CONTABIL L",
        "    ON L.ID_LANCAMENTO_CONTABIL = I.ID_LANCAMENTO_CONTABIL",
        "  LEFT JOIN VELOR_FIS.FILIAL FI",
        "    ON FI.ID_FILIAL = I.ID_FILIAL",
        " WHERE C.CODIGO_EMPRESA = :P_CODIGO_EMPRESA_MATRIZ",
        "   AND SUBSTR(C.CLASSIFICACAO, 1, LENGTH(:P_CLASSIFICACAO)) = :P_CLASSIFICACAO",
        "   AND NVL(I.ID_FILIAL, 0) IN (SELECT NUMERO FROM VELOR.CLAUSULA_IN WHERE CHAVE = 1)",
        // The trial balance's comparison: an entry without origin fails it too.
        "   AND (:P_ENCERRAMENTO = 'N' OR L.ORIGEM <> 9)",
        " ORDER BY L.DATA, L.ID_LANCAMENTO_CONTABIL, I.ID_ITEM_LANCAMENTO_CONTABIL",
    });
}

QStringList LedgerEntrySql() {
    // Filters by the entry's id alone, not by branch, account or period, so both sides of the
    // entry come back even when the ledger shows just one of its items. Debits sort before
    // credits. The items are inner joined: an entry that has none yields no row.
    return lines({
        "SELECT /*PRG # 8364*/ L.DATA,",
        "       L.HISTORICO,",
        "       TO_CHAR(L.ORIGEM) ORIGEM,",
        "       I.ID_ITEM_LANCAMENTO_CONTABIL ITEM,",
        "       NVL(FI.CODIGO_FILIAL, 0) FILIAL,",
        "       C.CLASSIFICACAO,",
        "       TO_CHAR(C.CONTA) CONTA,",
        "       C.DESCRICAO,",
        "       DECODE(I.TIPO, 'D', I.VALOR, 0) DEBITO,",
        "       DECODE(I.TIPO, 'C', I.VALOR, 0) CREDITO",
        "  FROM VELOR_FIS.LANCAMENTO_CONTABIL L",
        "  JOIN VELOR_FIS.ITEM_LANCAMENTO_CONTABIL I",
        "    ON I.ID_LANCAMENTO_CONTABIL = L.ID_LANCAMENTO_CONTABIL",
        "  JOIN VELOR_FIS.CONTA_CONTABIL C",
        "    ON C.CODIGO_CONTA_CONTABIL = I.CODIGO_CONTA_CONTABIL",
        "  LEFT JOIN VELOR_FIS.FILIAL FI",
        "    ON FI.ID_FILIAL = I.ID_FILIAL",
        " WHERE L.ID_LANCAMENTO_CONTABIL = :P_LANCAMENTO",
        " ORDER BY DECODE(I.TIPO, 'D', 0, 1), I.ID_ITEM_LANCAMENTO_CONTABIL",
    });
}

QStringList LedgerAccountsWithMovementSql() {
    // Lists only accounts without children. EXISTS gives an account once, however many items it
    // has. The period, branch and closing conditions repeat those of LedgerItemsSql, so an account
    // listed here has at least one item in its ledger for the same request; a change to one
    // statement's conditions belongs in the other too. Branches must be under key 1.
    return lines({
        "SELECT /*PRG # 8364*/ C.CLASSIFICACAO",
        "  FROM VELOR_FIS.CONTA_CONTABIL C",
        " WHERE C.CODIGO_EMPRESA = :P_CODIGO_EMPRESA_MATRIZ",
        "   AND VELOR_FIS.PKG_CONTA_CONTABIL.POSSUI_FILHOS(C.CODIGO_CONTA_CONTABIL) = 0",
        "   AND EXISTS (SELECT 1",
        "                 FROM VELOR_FIS.RAZAO_CONTA R",
        "                 JOIN VELOR_FIS.ITEM_LANCAMENTO_CONTABIL I",
        "                   ON I.ID_ITEM_LANCAMENTO_CONTABIL = R.ID_ITEM_LANCAMENTO_CONTABIL",
        "                 JOIN VELOR_FIS.LANCAMENTO_CONTABIL L",
        "                   ON L.ID_LANCAMENTO_CONTABIL = I.ID_LANCAMENTO_CONTABIL",
        "                WHERE R.CODIGO_CONTA_CONTABIL = C.CODIGO_CONTA_CONTABIL",
        "                  AND R.DATA BETWEEN :P_DATA_INICIAL AND LAST_DAY(:P_DATA_FINAL)",
        "                  AND NVL(I.ID_FILIAL, 0) IN (SELECT NUMERO FROM VELOR.CLAUSULA_IN WHERE CHAVE = 1)",
        "                  AND (:P_ENCERRAMENTO = 'N' OR L.ORIGEM <> 9))",
        " ORDER BY C.CLASSIFICACAO",
    });
}
// clang-format on

QString LedgerLetter(std::int64_t cents) {
    // Zero has no letter, unlike ecd::formatSide, which gives D to zero as the bookkeeping file's
    // layout asks for a side.
    return cents > 0 ? QStringLiteral("D") : (cents < 0 ? QStringLiteral("C") : QString());
}

// A check that did not run counts as agreeing, so a caller that must tell the two apart reads
// conferido as well. The amounts are whole cents and are compared exactly, with no tolerance.
// Whether the trial balance listed the account (listada) plays no part here.
bool LedgerCheck::confere() const {
    if (!conferido) return true;
    return saldoAnterior == razaoSaldoAnterior && debitos == razaoDebitos &&
           creditos == razaoCreditos && saldoAtual == razaoSaldoAtual;
}

QString LedgerCheck::texto() const {
    // Tested before confere(), which is also true for a check that did not run and would otherwise
    // report an agreement nobody verified.
    if (!conferido) return QStringLiteral("Conferência com o balancete: não realizada");
    if (confere())
        return QStringLiteral(
            "Conferência com o balancete: saldo anterior, débitos, créditos e saldo atual "
            "conferem");
    QStringList diffs;
    // Takes the ledger's amount first and the trial balance's second, the order in which the
    // message shows them. Equal amounts add nothing, so the text names just what disagrees.
    auto compare = [&](const char* name, std::int64_t razao, std::int64_t balancete) {
        if (razao != balancete)
            diffs << QStringLiteral("%1 %2 no razão ≠ %3 no balancete")
                         .arg(QString::fromUtf8(name), FormatSignedAmount(razao),
                              FormatSignedAmount(balancete));
    };
    // These are the same four pairs that confere() compares, so at least one of them adds a text
    // here and the message cannot end up without a difference. An amount added to one place must
    // be added to the other.
    compare("saldo anterior", razaoSaldoAnterior, saldoAnterior);
    compare("débitos", razaoDebitos, debitos);
    compare("créditos", razaoCreditos, creditos);
    compare("saldo atual", razaoSaldoAtual, saldoAtual);
    return QStringLiteral("Divergência com o balancete: ") + diffs.join(QStringLiteral("; "));
}

// The account number appears in parentheses only when there is one. RunLedger empties it for an
// account with children, so 1.1 gives "Razão da conta 1.1 - " and the description.
QString LedgerResult::titulo() const {
    QString t = QStringLiteral("Razão da conta ") + classificacao;
    if (!conta.isEmpty()) t += QStringLiteral(" (") + conta + QLatin1Char(')');
    return t + QStringLiteral(" - ") + descricao;
}

namespace {

// The trial balance's row of the account for a month: the month's statement restricted to
// the account's classification, its rows of that classification summed. Returns the branch
// header of the run, whose branches stay under key 1.
TrialBalanceResult checkMonth(LedgerCheck& check, const LedgerRequest& request) {
    // Works on a copy, so the caller's request keeps its own filter, order and options. The level
    // limit is dropped because one shallower than the account could keep its row out of the run.
    TrialBalanceRequest r = request.pedido;
    r.classificacao = request.classificacao;
    r.nivel.reset();
    r.ordem = QLatin1Char('C');
    r.ocultarSemMovimento = true;
    r.abertura = false;
    TrialBalanceStatements st;
    // Besides opening Q_Relatorio, this run stores the branches under key 1, which RunLedger's own
    // statements read afterwards.
    TrialBalanceResult header = RunTrialBalance(st, r);
    TQuery& q = st.Q_Relatorio;
    TField& classificacao = q.FieldByName(QStringLiteral("CLASSIFICACAO"));
    for (q.First(); !q.Eof(); q.Next()) {
        // Only an equal classification counts: for the ledger of 1.1, a row of 1.1.01 is passed
        // over, since adding it to the row of its superior would count its amounts twice.
        if (classificacao.AsString() != request.classificacao) continue;
        check.listada = true;
        check.saldoAnterior += q.FieldByName(QStringLiteral("SALDO_ANTERIOR")).AsCents();
        check.debitos += q.FieldByName(QStringLiteral("VALOR_DEBITO")).AsCents();
        check.creditos += q.FieldByName(QStringLiteral("VALOR_CREDITO")).AsCents();
        check.saldoAtual += q.FieldByName(QStringLiteral("SALDO_ATUAL")).AsCents();
    }
    // Set after the last row, so an exception on the way leaves the check as not done. It is also
    // set when no row matched; listada then stays unset and tells that case apart.
    check.conferido = true;
    return header;
}

// The same for a range, from the year statement: the opening of the first month, the
// months' debits and credits, the closing of the last month. Also refuses a range that
// leaves its fiscal year. Returns the branch header as checkMonth does.
TrialBalanceResult checkRange(LedgerCheck& check, const LedgerRequest& request) {
    // Carries the same settings as checkMonth, so that a month and a range are checked on the same
    // terms; a setting changed in one should be changed in the other.
    YearRequest r;
    r.pedido = request.pedido;
    r.pedido.classificacao = request.classificacao;
    r.pedido.nivel.reset();
    r.pedido.ordem = QLatin1Char('C');
    r.pedido.ocultarSemMovimento = true;
    r.pedido.abertura = false;
    r.mesFinal = request.mesFinal;
    r.anoFinal = request.anoFinal;
    YearResult year = RunYearStatement(r);
    for (const YearRow& row : year.linhas) {
        // The test for an empty list of months protects front() and back() below, which are
        // undefined on an empty vector.
        if (row.classificacao != request.classificacao || row.meses.empty()) continue;
        check.listada = true;
        // Balances are taken at the two ends and movements from each month between. For January to
        // March, that is January's opening, the debits and credits of the three months, and
        // March's closing; adding each month's balance would count the same money repeatedly.
        check.saldoAnterior += row.meses.front().saldoAnterior;
        for (const YearAmounts& a : row.meses) {
            check.debitos += a.debito;
            check.creditos += a.credito;
        }
        check.saldoAtual += row.meses.back().saldoAtual();
    }
    check.conferido = true;
    // The header is a member of a local object, which a plain return would copy; the move avoids
    // that, and year is not used again.
    return std::move(year.cabecalho);
}

bool isRange(const LedgerRequest& r) {
    // A final month of 0 means no range, and the final year is then ignored. A range that ends in
    // its own first month is treated as a single month: 3/2024 to 3/2024 is false, while 3/2024 to
    // 5/2024 and 3/2024 to 3/2025 are true. The order of the two ends is not tested here.
    return r.mesFinal != 0 && (r.mesFinal != r.pedido.mes || r.anoFinal != r.pedido.ano);
}

// Binds the parameters the ledger's statements share.
void bindPeriod(TQuery& q, const LedgerRequest& request, int matriz) {
    // Both dates are first days of a month. For a single month they are equal, and the LAST_DAY in
    // the statements extends the end: March gives 01/03 twice and reads 01/03 to 31/03.
    const TDateTime inicio = PrimeiroDiaDoMes(request.pedido.mes, request.pedido.ano);
    const TDateTime fim =
        isRange(request) ? PrimeiroDiaDoMes(request.mesFinal, request.anoFinal) : inicio;
    // The statements use different subsets of these parameters; the previous balance, for example,
    // has neither a final date nor the closing flag. Each is looked up first and skipped when
    // absent, so a misspelt name in a statement is not reported here but stays unbound.
    if (q.Params.FindParam(QStringLiteral("P_DATA_INICIAL")))
        q.ParamByName(QStringLiteral("P_DATA_INICIAL")).SetAsDateTime(inicio);
    if (q.Params.FindParam(QStringLiteral("P_DATA_FINAL")))
        q.ParamByName(QStringLiteral("P_DATA_FINAL")).SetAsDateTime(fim);
    if (q.Params.FindParam(QStringLiteral("P_CODIGO_EMPRESA_MATRIZ")))
        q.ParamByName(QStringLiteral("P_CODIGO_EMPRESA_MATRIZ")).SetAsInteger(matriz);
    if (q.Params.FindParam(QStringLiteral("P_CLASSIFICACAO")))
        q.ParamByName(QStringLiteral("P_CLASSIFICACAO")).SetAsString(request.classificacao);
    // 'N' makes the statements' closing condition true for every entry; 'S' leaves the test on the
    // entry's origin to decide.
    if (q.Params.FindParam(QStringLiteral("P_ENCERRAMENTO")))
        q.ParamByName(QStringLiteral("P_ENCERRAMENTO"))
            .SetAsString(request.pedido.desconsiderarEncerramento ? QStringLiteral("S")
                                                                  : QStringLiteral("N"));
}

}  // namespace

// The steps depend on their order. The period is validated and the account found first, so bad
// input ends before any branches are stored. Next the branches go under key 1, through the check's
// run, a plain store or the caller's earlier run, because the opening balance and the items are
// filtered by them. The ledger's own totals are copied into the check last, once all items are
// summed. Input errors leave as ETrialBalanceInput and no partial result is returned.
LedgerResult RunLedger(const LedgerRequest& request) {
    LedgerResult result;
    result.classificacao = request.classificacao;
    result.mes = request.pedido.mes;
    result.ano = request.pedido.ano;
    // With no range the final month repeats the first, so readers of the result need not know that
    // 0 stands for no range in the request.
    result.mesFinal = isRange(request) ? request.mesFinal : request.pedido.mes;
    result.anoFinal = isRange(request) ? request.anoFinal : request.pedido.ano;
    result.semEncerramento = request.pedido.desconsiderarEncerramento;
    PrimeiroDiaDoMes(result.mes, result.ano);  // a bad month or year ends here
    if (isRange(request)) PrimeiroDiaDoMes(result.mesFinal, result.anoFinal);
    // Three forms: "Março a Maio de 2024" within a year, "Novembro de 2023 a Fevereiro de 2024"
    // across two, and "Março de 2024" for a single month.
    result.periodo =
        isRange(request)
            ? (result.ano == result.anoFinal ? QStringLiteral("%1 a %2 de %3")
                                                   .arg(monthName(result.mes, result.ano),
                                                        monthName(result.mesFinal, result.anoFinal))
                                                   .arg(result.ano)
                                             : QStringLiteral("%1 de %2 a %3 de %4")
                                                   .arg(monthName(result.mes, result.ano))
                                                   .arg(result.ano)
                                                   .arg(monthName(result.mesFinal, result.anoFinal))
                                                   .arg(result.anoFinal))
            : QStringLiteral("%1 de %2").arg(monthName(result.mes, result.ano)).arg(result.ano);

    // The range's check runs first: it refuses a range that leaves its fiscal year before
    // anything is read. It needs the account to exist, which the branch part below checks
    // for the month; for a range the account is checked here first too.
    TQuery conta;
    conta.SQL.Assign(LedgerAccountSql());
    // Returns with conta open on the account's row, which the lines after the call read, or
    // throws. When the chart has no such account, a second query picks the message: the
    // classification exists in another company's chart, or in none.
    auto findAccount = [&](int matriz) {
        conta.Close();
        conta.ParamByName(QStringLiteral("P_CODIGO_EMPRESA")).SetAsFloat(request.pedido.empresa);
        conta.ParamByName(QStringLiteral("P_CODIGO_EMPRESA_MATRIZ")).SetAsInteger(matriz);
        conta.ParamByName(QStringLiteral("P_CLASSIFICACAO")).SetAsString(request.classificacao);
        conta.Open();
        if (!conta.IsEmpty()) return;
        TQuery any;
        any.SQL.Assign(anyChartSql());
        any.ParamByName(QStringLiteral("P_CLASSIFICACAO")).SetAsString(request.classificacao);
        any.Open();
        if (any.FieldByName(QStringLiteral("QTDE")).AsInteger() > 0)
            throw ETrialBalanceInput(
                QStringLiteral("A conta %1 não pertence ao plano de contas da empresa %2.")
                    .arg(request.classificacao)
                    .arg(static_cast<long long>(request.pedido.empresa)));
        throw ETrialBalanceInput(QStringLiteral("Conta %1 não cadastrada no plano de contas.")
                                     .arg(request.classificacao));
    };
    // The head company is looked up here because the header that carries it (cabecalho.matriz)
    // exists only after the branches are stored, further down.
    findAccount(GetEmpresaDaFilial(request.pedido.empresa));
    result.conta = conta.FieldByName(QStringLiteral("CONTA")).AsString();
    result.descricao = conta.FieldByName(QStringLiteral("DESCRICAO")).AsString();
    // An account without children is analytic, the kind that receives entries itself.
    result.analitica = conta.FieldByName(QStringLiteral("POSSUI_FILHOS")).AsInteger() == 0;
    result.empresa = conta.FieldByName(QStringLiteral("P_EMPRESA")).AsString();
    if (!result.analitica) result.conta.clear();

    // Branches under key 1, as the trial balance stores them: the check's run stores them.
    // A range is checked unless its caller ran it already (it stored the branches).
    if (isRange(request) && (request.conferir || !request.filiais)) {
        // A range comes here even when no check was asked for, unless the caller supplies the
        // branches: the year statement is what refuses a range outside its fiscal year, and it
        // stores the branches too. The result then carries a completed check although conferir was
        // false.
        result.cabecalho = checkRange(result.conferencia, request);
    } else if (request.conferir) {
        result.cabecalho = checkMonth(result.conferencia, request);
    } else if (request.filiais) {
        // Nothing is stored in this case. The caller's header must describe the branches that are
        // still under key 1, or the statements below would read another selection.
        result.cabecalho = *request.filiais;
    } else {
        // No check and no earlier run: only the branches are stored, and the check stays marked as
        // not done.
        TQuery qId;
        qId.SQL.Assign(IdFilialSql());
        result.cabecalho = StoreTrialBalanceBranches(qId, request.pedido);
    }
    const int matriz = result.cabecalho.matriz;

    {
        TQuery q;
        q.SQL.Assign(LedgerPreviousBalanceSql());
        bindPeriod(q, request, matriz);
        q.Open();
        // The statement is a sum without GROUP BY, so it returns exactly one row and needs no test
        // for an empty result.
        result.saldoAnterior = q.FieldByName(QStringLiteral("SALDO_ANTERIOR")).AsCents();
    }
    {
        TQuery q;
        q.SQL.Assign(LedgerItemsSql());
        bindPeriod(q, request, matriz);
        q.Open();
        TField& data = q.FieldByName(QStringLiteral("DATA"));
        TField& lancamento = q.FieldByName(QStringLiteral("LANCAMENTO"));
        TField& item = q.FieldByName(QStringLiteral("ITEM"));
        TField& filial = q.FieldByName(QStringLiteral("FILIAL"));
        TField& classificacao = q.FieldByName(QStringLiteral("CLASSIFICACAO"));
        TField& contaItem = q.FieldByName(QStringLiteral("CONTA"));
        TField& descricao = q.FieldByName(QStringLiteral("DESCRICAO"));
        TField& historico = q.FieldByName(QStringLiteral("HISTORICO"));
        TField& debito = q.FieldByName(QStringLiteral("DEBITO"));
        TField& credito = q.FieldByName(QStringLiteral("CREDITO"));
        // Starts from the opening balance, so each item's balance is the account's position after
        // that item and not just the movement of the period.
        std::int64_t saldo = result.saldoAnterior;
        for (q.First(); !q.Eof(); q.Next()) {
            // The reference is valid only until the next emplace_back, which may move the items;
            // it is used within this turn of the loop alone.
            LedgerItem& it = result.itens.emplace_back();
            it.data = dateOf(data);
            // The ids pass through a double, which holds whole numbers exactly up to 2 to the
            // power of 53.
            it.lancamento = static_cast<std::int64_t>(lancamento.AsFloat());
            it.item = static_cast<std::int64_t>(item.AsFloat());
            it.filial = filial.AsInteger();
            it.classificacao = classificacao.AsString();
            it.conta = contaItem.AsString();
            it.descricao = descricao.AsString();
            it.historico = historico.AsString();
            it.debito = debito.AsCents();
            it.credito = credito.AsCents();
            // Debits add and credits subtract, in cents: an opening of 10000 followed by a credit
            // of 15000 gives -5000, which LedgerLetter shows as C.
            saldo += it.debito - it.credito;
            it.saldo = saldo;
            result.debitos += it.debito;
            result.creditos += it.credito;
        }
    }
    // The ledger's side is filled whether or not the check ran; confere() ignores it while
    // conferido is false.
    LedgerCheck& c = result.conferencia;
    c.razaoSaldoAnterior = result.saldoAnterior;
    c.razaoDebitos = result.debitos;
    c.razaoCreditos = result.creditos;
    c.razaoSaldoAtual = result.saldoAtual();
    return result;
}

// Stands apart from RunLedger: it needs no period and no branches under key 1, only the entry's
// id. An id that yields no row, be it unknown or an entry without items, throws
// ETrialBalanceInput.
LedgerEntry RunLedgerEntry(std::int64_t lancamento) {
    LedgerEntry e;
    e.lancamento = lancamento;
    TQuery q;
    q.SQL.Assign(LedgerEntrySql());
    q.ParamByName(QStringLiteral("P_LANCAMENTO")).SetAsFloat(static_cast<double>(lancamento));
    q.Open();
    if (q.IsEmpty())
        throw ETrialBalanceInput(QStringLiteral("Lançamento %1 não encontrado.")
                                     .arg(static_cast<long long>(lancamento)));
    // The entry's date, history and origin repeat on every row, so they are read once from the
    // first row, where Open leaves the cursor.
    e.data = dateOf(q.FieldByName(QStringLiteral("DATA")));
    e.historico = q.FieldByName(QStringLiteral("HISTORICO")).AsString();
    e.origem = q.FieldByName(QStringLiteral("ORIGEM")).AsString();
    for (q.First(); !q.Eof(); q.Next()) {
        LedgerEntryItem& it = e.itens.emplace_back();
        it.item = static_cast<std::int64_t>(q.FieldByName(QStringLiteral("ITEM")).AsFloat());
        it.filial = q.FieldByName(QStringLiteral("FILIAL")).AsInteger();
        it.classificacao = q.FieldByName(QStringLiteral("CLASSIFICACAO")).AsString();
        it.conta = q.FieldByName(QStringLiteral("CONTA")).AsString();
        it.descricao = q.FieldByName(QStringLiteral("DESCRICAO")).AsString();
        it.debito = q.FieldByName(QStringLiteral("DEBITO")).AsCents();
        it.credito = q.FieldByName(QStringLiteral("CREDITO")).AsCents();
        // Both sides are summed over all items of the entry; whether they are equal is left for
        // the caller to compare.
        e.debitos += it.debito;
        e.creditos += it.credito;
    }
    return e;
}

// Serves a run over many accounts: it stores the branches once and hands back their header, which
// the caller can pass to RunLedger in filiais so that they are not stored again for each account.
// The header may be null when it is not wanted. The request's classification has no effect, since
// the statement has no such parameter.
QStringList LedgerAccountsWithMovement(const LedgerRequest& request, TrialBalanceResult* header) {
    TQuery qId;
    qId.SQL.Assign(IdFilialSql());
    // Must come before the query is opened, because the statement reads the branches from key 1;
    // with none there it would find no movement at all.
    const TrialBalanceResult branches = StoreTrialBalanceBranches(qId, request.pedido);
    if (header) *header = branches;
    TQuery q;
    q.SQL.Assign(LedgerAccountsWithMovementSql());
    bindPeriod(q, request, branches.matriz);
    q.Open();
    QStringList out;
    TField& classificacao = q.FieldByName(QStringLiteral("CLASSIFICACAO"));
    for (q.First(); !q.Eof(); q.Next()) out << classificacao.AsString();
    return out;
}

}  // namespace trial_balance

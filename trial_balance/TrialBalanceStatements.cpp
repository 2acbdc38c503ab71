// Statement texts of the trial balance dialog and the run of a trial balance request.
#include "trial_balance/TrialBalanceStatements.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "platform/core/FormatSettings.h"
#include "platform/db/SqlText.h"
#include "routines/U_VELOR.h"

namespace trial_balance {

namespace {

using db::lines;

}  // namespace

// The statement texts keep one SQL line per C++ line.
// clang-format off
QStringList EmpresaSql() {
    // Lists the companies the user may choose: one that is a branch with COLIGADA = 0 of another
    // company is left out, since it is reached through that company, and the rest must be in
    // EMPRESAS_PERMITIDAS. A CGC of 14 characters is punctuated, 12345678000199 giving
    // 12.345.678/0001-99; one of another length comes as stored. The code breaks ties between
    // equal names.
    return lines({
        "SELECT /*PRG # 8364*/ E.CODIGO_EMPRESA,",
        "       E.RAZAO_SOCIAL,",
        "       '(' || TO_CHAR(E.CODIGO_EMPRESA, '09') || ') ' || E.RAZAO_SOCIAL EMPRESA,",
        "       DECODE(LENGTH(E.CGC), 14,",
        "              SUBSTR(E.CGC, 1, 2) || '.' || SUBSTR(E.CGC, 3, 3) || '.' || SUBSTR(E.CGC, 6, 3) || '/' ||",
        "              SUBSTR(E.CGC, 9, 4) || '-' || SUBSTR(E.CGC, 13, 2),",
        "              E.CGC) CGC,",
        "       E.INSCRICAO_ESTADUAL",
        "  FROM VELOR_FIS.EMPRESA E",
        " WHERE NOT EXISTS (SELECT 1",
        "                     FROM VELOR_FIS.FILIAL F",
        "                    WHERE F.CODIGO_EMPRESA_FILIAL = E.CODIGO_EMPRESA",
        "                      AND F.CODIGO_EMPRESA <> F.CODIGO_EMPRESA_FILIAL",
        "                      AND F.COLIGADA = 0)",
        "   AND E.CODIGO_EMPRESA IN (SELECT P.CODIGO_EMPRESA FROM VELOR.EMPRESAS_PERMITIDAS P)",
        " ORDER BY E.RAZAO_SOCIAL, E.CODIGO_EMPRESA",
    });
}

// Three sources are joined: the company's own rows as a branch with COLIGADA = 1, the branches
// with COLIGADA = 0 under it, and a fixed head office row. UNION, unlike UNION ALL, drops a row
// delivered twice, and the final ORDER BY sorts the whole union.
QStringList FilialSql() {
    // ID_FILIAL is shifted by one so that the head office, id 0, becomes 1: a branch with id 4 is
    // listed as 5. RelatorioSql shifts its branch argument in the same way, but IdFilialSql
    // returns the id unshifted; the two kinds must not be mixed.
    return lines({
        "SELECT /*PRG # 8364*/ F.ID_FILIAL + 1 ID_FILIAL,",
        "       F.CODIGO_EMPRESA,",
        "       F.CODIGO_EMPRESA_FILIAL,",
        "       F.CODIGO_FILIAL,",
        "       '(' || TO_CHAR(F.CODIGO_FILIAL, '09') || ') ' || E.RAZAO_SOCIAL RAZAO_SOCIAL",
        "  FROM VELOR_FIS.FILIAL F",
        "  JOIN VELOR_FIS.EMPRESA E ON E.CODIGO_EMPRESA = F.CODIGO_EMPRESA_FILIAL",
        " WHERE F.CODIGO_EMPRESA_FILIAL = :CODIGO_EMPRESA",
        "   AND F.PADRAO = 1",
        "   AND F.ATIVO = 1",
        "   AND F.COLIGADA = 1",
        "UNION",
        "SELECT F.ID_FILIAL + 1 ID_FILIAL,",
        "       F.CODIGO_EMPRESA,",
        "       F.CODIGO_EMPRESA_FILIAL,",
        "       F.CODIGO_FILIAL,",
        "       '(' || TO_CHAR(F.CODIGO_FILIAL, '09') || ') ' || E.RAZAO_SOCIAL RAZAO_SOCIAL",
        "  FROM VELOR_FIS.FILIAL F",
        "  JOIN VELOR_FIS.EMPRESA E ON E.CODIGO_EMPRESA = F.CODIGO_EMPRESA_FILIAL",
        " WHERE F.CODIGO_EMPRESA = :CODIGO_EMPRESA",
        "   AND F.PADRAO = 1",
        "   AND F.ATIVO = 1",
        "   AND F.COLIGADA = 0",
        "UNION",
        "SELECT 1 ID_FILIAL, 1 CODIGO_EMPRESA, 1 CODIGO_EMPRESA_FILIAL, 0 CODIGO_FILIAL, '<Matriz>' RAZAO_SOCIAL",
        "  FROM DUAL",
        " ORDER BY CODIGO_FILIAL",
    });
}

QStringList ImpressaoSql() {
    // The row is the one whose period contains :DATA, both end days included; a date outside the
    // company's configured periods gives no row.
    return lines({
        "SELECT /*PRG # 8364*/ C.NUMERO_LIVRO,",
        "       C.ULTIMA_PAGINA,",
        "       C.CODIGO_EMPRESA,",
        "       C.CONTADOR_NOME,",
        "       C.CONTADOR_CRC,",
        "       C.DIRETOR_NOME,",
        "       C.DIRETOR_CPF,",
        "       C.DATA_INICIO",
        "  FROM VELOR_FIS.CONFIGURACAO_EXERCICIO C",
        " WHERE C.CODIGO_EMPRESA = :EMPRESA",
        "   AND :DATA BETWEEN C.DATA_INICIO AND C.DATA_FINAL",
    });
}

QStringList ColigadaSql() {
    // An existence test: the selected 1 means nothing in itself, the answer is whether a row comes
    // back. There may be several rows, one per matching branch record.
    return lines({
        " Select /*PRG # 8364*/ 1 from velor_fis.filial ",
        "  where codigo_empresa_filial = :codigo_empresa ",
        "    and coligada = 1 ",
    });
}

QStringList EmpresaPadraoSql() {
    // For a company that is a branch with COLIGADA = 0 the answer is the company it belongs to,
    // otherwise the company itself. Both halves can deliver a row, so the ROWNUM filter relies on
    // the branch half coming first: swapping the halves would make a branch answer with its own
    // code.
    return lines({
        "SELECT /*PRG # 8364*/ CODIGO_EMPRESA",
        "  FROM (SELECT F.CODIGO_EMPRESA",
        "          FROM VELOR_FIS.FILIAL F",
        "         WHERE F.CODIGO_EMPRESA_FILIAL = :CODIGO_EMPRESA",
        "           AND F.COLIGADA = 0",
        "        UNION ALL",
        "        SELECT E.CODIGO_EMPRESA",
        "          FROM VELOR_FIS.EMPRESA E",
        "         WHERE E.CODIGO_EMPRESA = :CODIGO_EMPRESA)",
        " WHERE ROWNUM = 1",
    });
}

QStringList QuantidadeFiliaisSql() {
    // COUNT without GROUP BY gives one row even for a company without branches, so QTDE is then 1,
    // the head office alone. StoreTrialBalanceBranches compares this number with the distinct
    // branches chosen.
    return lines({
        "SELECT /*PRG # 8364*/ COUNT(*) + 1 QTDE FROM VELOR_FIS.FILIAL ",
        " WHERE CODIGO_EMPRESA = :CODIGO_EMPRESA",
        "   AND ATIVO = 1 ",
    });
}

// Turns a typed branch code into the id that goes under key 1. Code 0, also typed as "00", gives
// the fixed head office row with id 0, whatever the company; another code must be an active branch
// of the company. No row means the code is unknown, which StoreTrialBalanceBranches reports as an
// input error.
QStringList IdFilialSql() {
    // The typed code is compared as a number: a line that is not one is an error of the
    // server, blanks around the digits are not.
    return lines({
        "SELECT /*PRG # 8364*/ F.ID_FILIAL,",
        "       F.CODIGO_FILIAL || '-' || E.RAZAO_SOCIAL RAZAO_FILIAL",
        "  FROM VELOR_FIS.FILIAL F",
        "  JOIN VELOR_FIS.EMPRESA E ON F.CODIGO_EMPRESA_FILIAL = E.CODIGO_EMPRESA",
        " WHERE F.CODIGO_EMPRESA = :codigo_empresa",
        "   AND F.CODIGO_FILIAL = TO_NUMBER(:codigo_filial)",
        "   AND F.ATIVO = 1",
        "UNION ALL",
        "SELECT 0 ID_FILIAL, '< Matriz >' RAZAO_FILIAL",
        "  FROM DUAL",
        " WHERE TO_NUMBER(:codigo_filial) = 0",
    });
}

// Month 3 gives "Março" whatever the session's language, because the date language is named in the
// call. The 'month' format pads the name with blanks to a fixed width, so the caller trims it
// before building its caption.
QStringList NomeMesSql(int month, int year) {
    // Month and year are integers formatted here, never text from the user.
    return {QStringLiteral("select /*PRG # 8364*/ initcap(to_char(to_date('01/%1/%2','dd/mm/yyyy'), 'month', "
                           "'nls_date_language=Portuguese')) mes from dual")
                .arg(month)
                .arg(year)};
}

// Read from the inside out. A gives each account's movement of the month, V adds its balance
// before the month, and B pairs every account F with each account C whose classification starts
// F's. With 1, 1.1 and 1.1.01 in the chart, an amount on 1.1.01 reaches all three rows once. The
// match is plain text, so no classification may be the start of one outside its sub-tree. C then
// sums per row, D and E round and filter, F sorts.
QStringList RelatorioSql() {
    // The classification filter applies to F, not to C: with the filter 1.1 the row of account 1
    // is still listed, summing just the accounts under 1.1. P_NIVEL limits C alone, so deeper
    // accounts still count in the rows above them. P_ENCERRAMENTO picks one half of A, "N" the
    // stored balances and "S" the journal; the previous balance does not depend on it. A null
    // ORIGEM fails the comparison with 9 and is left out too. The row filter adds absolute values,
    // so 100 debit against 100 credit stays listed although the movement is 0.
    return lines({
        "SELECT /*PRG # 8364*/ *",
        "  FROM (SELECT R.CLASSIFICACAO,",
        "               R.CONTA,",
        "               R.DESCRICAO,",
        "               R.SALDO_ANTERIOR,",
        "               CASE WHEN R.SALDO_ANTERIOR < 0 THEN 'C' WHEN R.SALDO_ANTERIOR > 0 THEN 'D' END SIGLA_SALDO_ANTERIOR,",
        "               R.MOVIMENTO,",
        "               CASE WHEN R.MOVIMENTO < 0 THEN 'C' WHEN R.MOVIMENTO > 0 THEN 'D' END SIGLA_MOVIMENTO,",
        "               R.SALDO_ATUAL,",
        "               CASE WHEN R.SALDO_ATUAL < 0 THEN 'C' WHEN R.SALDO_ATUAL > 0 THEN 'D' END SIGLA_SALDO_ATUAL,",
        "               R.ORDEM,",
        "               R.VALOR_DEBITO,",
        "               R.VALOR_CREDITO,",
        "               R.NIVEL,",
        "               :P_ENCERRAMENTO P_ENCERRAMENTO,",
        "               :P_TITULO P_TITULO,",
        "               :P_IMPRIMIR_TEXTO P_IMPRIMIR_TEXTO,",
        "               'Empresa: (' || TO_CHAR(E.CODIGO_EMPRESA, '09') || ') ' || E.RAZAO_SOCIAL P_EMPRESA,",
        "               'CNPJ: ' || E.CGC P_CNPJ,",
        "               'Inscr.Estadual: ' || E.INSCRICAO_ESTADUAL P_INSCRICAO_ESTADUAL,",
        "               :P_REFERENCIA P_REFERENCIA,",
        "               USER USUARIO",
        // D, E: row values of each group and the row filter.
        "          FROM (SELECT G.CLASSIFICACAO,",
        "                       G.CODIGO_CONTA_CONTABIL,",
        "                       G.CONTA_ATIVA_F,",
        "                       DECODE(G.POSSUI_FILHOS, 0, TO_CHAR(G.CONTA), NULL) CONTA,",
        "                       SUBSTR(SUBSTR('                                                                                          ',",
        "                                     1, 4 * (G.NIVEL - 1)) || G.DESCRICAO, 1, 90) DESCRICAO,",
        "                       ROUND(G.SALDO_ANTERIOR, 2) SALDO_ANTERIOR,",
        "                       ROUND(G.MOVIMENTO, 2) MOVIMENTO,",
        "                       ROUND(G.SALDO_ANTERIOR + G.MOVIMENTO, 2) SALDO_ATUAL,",
        "                       ROUND(G.VALOR_DEBITO, 2) VALOR_DEBITO,",
        "                       ROUND(G.VALOR_CREDITO, 2) VALOR_CREDITO,",
        "                       G.NIVEL,",
        "                       DECODE(:P_ORDEM, 'C', G.CLASSIFICACAO,",
        "                              CASE WHEN G.POSSUI_FILHOS = 0 AND NVL(G.CONTA, 0) <> 0 AND G.NIVEL >= 5",
        "                                   THEN SUBSTR(G.CLASSIFICACAO, 1,",
        "                                               VELOR_FIS.PKG_CONTA_CONTABIL.CLASSIFICACAO(G.CLASSIFICACAO)) ||",
        "                                        TRIM(G.DESCRICAO)",
        "                                   ELSE G.CLASSIFICACAO END) ORDEM",
        // C: sums of each account over the accounts of its sub-tree, one group per
        // activity flag of the sub-accounts.
        "                  FROM (SELECT C.CLASSIFICACAO,",
        "                               C.DESCRICAO,",
        "                               C.CONTA,",
        "                               C.CODIGO_CONTA_CONTABIL,",
        "                               NVL(F.ATIVA, 0) CONTA_ATIVA_F,",
        "                               NVL(C.ATIVA, 0) CONTA_ATIVA_C,",
        "                               VELOR_FIS.PKG_CONTA_CONTABIL.NIVEL(C.CLASSIFICACAO) NIVEL,",
        "                               VELOR_FIS.PKG_CONTA_CONTABIL.POSSUI_FILHOS(C.CODIGO_CONTA_CONTABIL) POSSUI_FILHOS,",
        "                               NVL(SUM(V.SALDO_ANTERIOR), 0) SALDO_ANTERIOR,",
        "                               NVL(SUM(V.VALOR_DEBITO), 0) VALOR_DEBITO,",
        "                               NVL(SUM(V.VALOR_CREDITO), 0) VALOR_CREDITO,",
        "                               NVL(SUM(V.MOVIMENTO), 0) MOVIMENTO",
        // B: pairs (C, F) where C's classification is a prefix of F's. The prefix of F
        // of each length that a classification of the chart has is looked up by
        // equality, so each pair is found once through the classification index.
        "                          FROM VELOR_FIS.CONTA_CONTABIL F",
        "                          JOIN (SELECT DISTINCT LENGTH(T.CLASSIFICACAO) TAMANHO",
        "                                  FROM VELOR_FIS.CONTA_CONTABIL T",
        "                                 WHERE T.CODIGO_EMPRESA = :P_CODIGO_EMPRESA_MATRIZ) L",
        "                            ON L.TAMANHO <= LENGTH(F.CLASSIFICACAO)",
        "                          JOIN VELOR_FIS.CONTA_CONTABIL C",
        "                            ON C.CODIGO_EMPRESA = :P_CODIGO_EMPRESA_MATRIZ",
        "                           AND C.CLASSIFICACAO = SUBSTR(F.CLASSIFICACAO, 1, L.TAMANHO)",
        // Balance before the month and movement of the month of each account, on its own.
        "                          LEFT JOIN (SELECT A.CODIGO_CONTA_CONTABIL,",
        // Balance before the month: each chosen branch (argument id + 1) and the head
        // office (argument 1) when 0 is among the chosen ids.
        "                                            (SELECT SUM(VELOR_FIS.PKG_CONTA_CONTABIL.SALDO_ANTERIOR(A.CODIGO_CONTA_CONTABIL, :P_DATA_INICIAL,",
        "                                                                                                   B.ARGUMENTO, NULL, NULL, NULL))",
        "                                               FROM (SELECT FI.ID_FILIAL + 1 ARGUMENTO",
        "                                                       FROM VELOR_FIS.FILIAL FI",
        "                                                      WHERE FI.ID_FILIAL IN (SELECT NUMERO FROM VELOR.CLAUSULA_IN WHERE CHAVE = 1)",
        "                                                     UNION ALL",
        "                                                     SELECT 1 ARGUMENTO",
        "                                                       FROM DUAL",
        "                                                      WHERE 0 IN (SELECT NUMERO FROM VELOR.CLAUSULA_IN WHERE CHAVE = 1)) B) SALDO_ANTERIOR,",
        "                                            SUM(M.VALOR_DEBITO) VALOR_DEBITO,",
        "                                            SUM(M.VALOR_CREDITO) VALOR_CREDITO,",
        "                                            SUM(M.MOVIMENTO) MOVIMENTO",
        "                                       FROM VELOR_FIS.CONTA_CONTABIL A",
        // A: movement of the month, from the balances or, without the closing
        // entries, from the journal; one row per account at most.
        "                                       LEFT JOIN (SELECT SC.CODIGO_CONTA_CONTABIL,",
        "                                                         SUM(SC.TOTAL_DEBITO) VALOR_DEBITO,",
        "                                                         SUM(SC.TOTAL_CREDITO) VALOR_CREDITO,",
        "                                                         SUM(SC.TOTAL_DEBITO - SC.TOTAL_CREDITO) MOVIMENTO",
        "                                                    FROM VELOR_FIS.SALDO_CONTA SC",
        "                                                   WHERE :P_ENCERRAMENTO = 'N'",
        "                                                     AND SC.DATA BETWEEN :P_DATA_INICIAL AND LAST_DAY(:P_DATA_INICIAL)",
        "                                                     AND NVL(SC.ID_FILIAL, 0) IN (SELECT NUMERO FROM VELOR.CLAUSULA_IN WHERE CHAVE = 1)",
        "                                                   GROUP BY SC.CODIGO_CONTA_CONTABIL",
        "                                                  UNION ALL",
        "                                                  SELECT I.CODIGO_CONTA_CONTABIL,",
        "                                                         SUM(DECODE(I.TIPO, 'D', I.VALOR, 0)) VALOR_DEBITO,",
        "                                                         SUM(DECODE(I.TIPO, 'C', I.VALOR, 0)) VALOR_CREDITO,",
        "                                                         SUM(DECODE(I.TIPO, 'D', I.VALOR, 0)) - SUM(DECODE(I.TIPO, 'C', I.VALOR, 0)) MOVIMENTO",
        "                                                    FROM VELOR_FIS.LANCAMENTO_CONTABIL LC",
        "                                                    JOIN VELOR_FIS.ITEM_LANCAMENTO_CONTABIL I",
        "                                                      ON I.ID_LANCAMENTO_CONTABIL = LC.ID_LANCAMENTO_CONTABIL",
        "                                                   WHERE :P_ENCERRAMENTO = 'S'",
        "                                                     AND LC.DATA BETWEEN :P_DATA_INICIAL AND LAST_DAY(:P_DATA_INICIAL)",
        "                                                     AND NVL(I.ID_FILIAL, 0) IN (SELECT NUMERO FROM VELOR.CLAUSULA_IN WHERE CHAVE = 1)",
        "                                                     AND LC.ORIGEM <> 9",
        "                                                   GROUP BY I.CODIGO_CONTA_CONTABIL) M",
        "                                         ON M.CODIGO_CONTA_CONTABIL = A.CODIGO_CONTA_CONTABIL",
        "                                      WHERE A.CODIGO_EMPRESA = :P_CODIGO_EMPRESA_MATRIZ",
        "                                        AND (:classificacao IS NULL OR SUBSTR(A.CLASSIFICACAO, 1, LENGTH(:classificacao)) = :classificacao)",
        // One row per account already; grouped so that a server evaluates V once, not
        // again for each row of F it is joined to.
        "                                      GROUP BY A.CODIGO_CONTA_CONTABIL) V",
        "                            ON V.CODIGO_CONTA_CONTABIL = F.CODIGO_CONTA_CONTABIL",
        "                         WHERE F.CODIGO_EMPRESA = :P_CODIGO_EMPRESA_MATRIZ",
        "                           AND (:classificacao IS NULL OR SUBSTR(F.CLASSIFICACAO, 1, LENGTH(:classificacao)) = :classificacao)",
        "                           AND (:P_NIVEL IS NULL OR VELOR_FIS.PKG_CONTA_CONTABIL.NIVEL(C.CLASSIFICACAO) <= :P_NIVEL)",
        "                         GROUP BY C.CLASSIFICACAO, C.DESCRICAO, C.CONTA, C.CODIGO_CONTA_CONTABIL,",
        "                                  NVL(F.ATIVA, 0), NVL(C.ATIVA, 0)) G",
        "                 WHERE ROUND(ABS(G.SALDO_ANTERIOR) + ABS(G.VALOR_DEBITO) + ABS(G.VALOR_CREDITO), 2) <> 0",
        "                    OR (:P_SEM_MOVIMENTO = 'N' AND G.CONTA_ATIVA_F = 1 AND G.CONTA_ATIVA_C = 1)) R",
        "          LEFT JOIN VELOR_FIS.EMPRESA E ON E.CODIGO_EMPRESA = :P_CODIGO_EMPRESA",
        // F: order; ties (an account listed once per activity flag) active first.
        "         ORDER BY R.ORDEM, R.CLASSIFICACAO, R.CODIGO_CONTA_CONTABIL, R.CONTA_ATIVA_F DESC)",
    });
}

// No row means the routine found no disagreement. Each remaining row carries three pairs of
// figures, a SALDO_ column beside its DIARIO_ counterpart, for the previous balance, the debits
// and the credits.
QStringList ConferenciaDiarioSql() {
    // The database's routine compares every account and branch itself and returns those
    // that disagree; only they are named and ordered here.
    return lines({
        "SELECT /*PRG # 8364*/ C.CLASSIFICACAO,",
        "       D.CODIGO_FILIAL,",
        "       D.SALDO_ANTERIOR,",
        "       D.DIARIO_ANTERIOR,",
        "       D.SALDO_DEBITO,",
        "       D.DIARIO_DEBITO,",
        "       D.SALDO_CREDITO,",
        "       D.DIARIO_CREDITO",
        "  FROM VELOR_FIS.PKG_CONTA_CONTABIL.CONFERE_DIARIO(:P_DATA_INICIAL, :P_CODIGO_EMPRESA_MATRIZ, 1) D",
        "  JOIN VELOR_FIS.CONTA_CONTABIL C ON C.CODIGO_CONTA_CONTABIL = D.CODIGO_CONTA_CONTABIL",
        " ORDER BY C.CLASSIFICACAO, D.CODIGO_FILIAL",
    });
}

QStringList ConferenciaDiarioMesesSql() {
    // The same comparison over several months: the fourth argument gives the end of the range, and
    // the extra column MES tells which month a row belongs to. MES also leads the order, so the
    // rows of one month stay together.
    return lines({
        "SELECT /*PRG # 8364*/ D.MES,",
        "       C.CLASSIFICACAO,",
        "       D.CODIGO_FILIAL,",
        "       D.SALDO_ANTERIOR,",
        "       D.DIARIO_ANTERIOR,",
        "       D.SALDO_DEBITO,",
        "       D.DIARIO_DEBITO,",
        "       D.SALDO_CREDITO,",
        "       D.DIARIO_CREDITO",
        "  FROM VELOR_FIS.PKG_CONTA_CONTABIL.CONFERE_DIARIO(:P_DATA_INICIAL, :P_CODIGO_EMPRESA_MATRIZ, 1, :P_DATA_FINAL) D",
        "  JOIN VELOR_FIS.CONTA_CONTABIL C ON C.CODIGO_CONTA_CONTABIL = D.CODIGO_CONTA_CONTABIL",
        " ORDER BY D.MES, C.CLASSIFICACAO, D.CODIGO_FILIAL",
    });
}

QStringList LiberacaoSql() {
    // One row always comes back from dual, so the answer lies in the value. Oracle treats an empty
    // text as null, so a result of blanks is null after the trim, which is what RunTrialBalance
    // tests.
    return lines({
        "select /*PRG # 8364*/ trim(velor_fis.pkg_contabilizacao.verifica_liberacao(:codigo_empresa, :data_inicial)) datas",
        "  from dual",
    });
}

// clang-format on

TrialBalanceStatements::TrialBalanceStatements() {
    // The texts are set once here; RunTrialBalance sets parameters and reopens these same queries.
    // Parameter values therefore last from one run to the next, and each run has to set or clear
    // every one it depends on.
    Q_Relatorio.SQL.Assign(RelatorioSql());
    Q_Id.SQL.Assign(IdFilialSql());
    Q_Liberacao.SQL.Assign(LiberacaoSql());
}

QString TrialBalanceResult::avisoLiberacao() const {
    // Without a stored text there is nothing to warn about, and the empty string tells the caller
    // so.
    if (!liberacao.isValid() || liberacao.isNull()) return QString();
    return QStringLiteral(
               "Os dados deste relatório podem estar inconsistentes, pois houve liberação de "
               "fechamento nos dias ") +
           liberacao.toString() + QStringLiteral(" que ainda não foram reprocessadas.");
}

// The result is the first day of the month, on which the report statement relies: it takes the
// movement from this date to LAST_DAY of it, so a later day would cut off the start of the month.
TDateTime PrimeiroDiaDoMes(int mes, int ano) {
    // The ranges are checked before the date is built so that the message names the field at
    // fault; 13 is reported as a wrong month, not as a date that cannot be read.
    if (mes < 1 || mes > 12)
        throw Exception(QStringLiteral("Mês informado inválido (%1): o campo \"Mês\" aceita "
                                       "um número de 1 a 12.")
                            .arg(mes));
    if (ano < 1980 || ano > 9999)
        throw Exception(QStringLiteral("Ano informado inválido (%1): o campo \"Ano\" aceita "
                                       "um número de 1980 a 9999.")
                            .arg(ano));
    TDateTime date = 0;
    // Month 3 of 2024 gives "01/3/2024", without a leading zero. When the text cannot be read as a
    // date the function throws, so the initial 0 is never returned as a date.
    const QString text = QStringLiteral("01/%1/%2").arg(mes).arg(ano);
    if (!TryStrToDate(text, date))
        throw Exception(
            QStringLiteral("A data %1, formada pelos campos \"Mês\" e \"Ano\", não é válida.")
                .arg(text));
    return date;
}

// Resolves the typed branch lines, puts their ids under key 1 of VELOR.CLAUSULA_IN and builds the
// header's branch caption. Statements that filter by key 1 depend on this having run for their own
// request, because each call clears the key first. A list without lines is refused like one of
// blank lines, since all_of is true for no elements, and that happens before the key is touched.
TrialBalanceResult StoreTrialBalanceBranches(TQuery& Q_Id, const TrialBalanceRequest& request) {
    TrialBalanceResult result;

    // Full-list count: the company's active branches plus the head office.
    {
        TQuery q;
        q.SQL.Assign(QuantidadeFiliaisSql());
        q.ParamByName(QStringLiteral("CODIGO_EMPRESA")).SetAsFloat(request.empresa);
        q.Open();
        // If no count could be read, 0 matches no selection below, because at least one branch is
        // counted by then; the caption then never becomes "<Todas>".
        result.quantidadeFiliais =
            q.IsEmpty() ? 0 : q.FieldByName(QStringLiteral("QTDE")).AsInteger();
        q.Close();
    }
    // The branch lines below are looked up under this company, and RunTrialBalance takes the chart
    // of accounts from it, while request.empresa stays the company the user chose.
    result.matriz = GetEmpresaDaFilial(request.empresa);

    // A list whose lines are all blank names no branch, however many lines it has.
    if (std::all_of(request.filiais.begin(), request.filiais.end(),
                    [](const QString& line) { return line.trimmed().isEmpty(); }))
        throw ETrialBalanceInput(QStringLiteral("É necessário informar a filial!"));

    // Key 1 of the key list receives the id of every branch line.
    LimpaClausulaIn(1);
    QString caption;
    QString razaoFilial;
    // The header counts branches, not lines: a branch typed twice is one branch.
    std::set<double> counted;
    for (const QString& line : request.filiais) {
        if (line.trimmed().isEmpty()) continue;
        // The query is reused for every line, so the previous line's result is closed before the
        // new parameters are set.
        Q_Id.Close();
        // The line goes in as typed, blanks included, because TO_NUMBER in the statement ignores
        // blanks around the digits.
        Q_Id.ParamByName(QStringLiteral("codigo_filial")).SetAsString(line);
        Q_Id.ParamByName(QStringLiteral("codigo_empresa")).SetAsInteger(result.matriz);
        Q_Id.Open();
        // By now key 1 has been cleared and may hold the ids of the lines before this one. After
        // this error the key does not describe the request, and a statement reading it must wait
        // for a successful call.
        if (Q_Id.IsEmpty())
            throw ETrialBalanceInput(QStringLiteral("Filial (") + line +
                                     QStringLiteral(") não cadastrada para empresa informada!"));
        const double id = Q_Id.FieldByName(QStringLiteral("ID_FILIAL")).AsFloat();
        // The id goes in unshifted, 0 for the head office, to match the NVL(ID_FILIAL, 0) of the
        // statement. An id repeated by a line typed twice changes no sum, as the list is read with
        // IN.
        InsereClausulaIn(1, QVariant(id));
        if (!caption.isEmpty()) caption += QStringLiteral(" / ");
        // Lines "1" and " 2" give "1 / 2". This text survives just for a selection of several
        // branches that is not the full list.
        caption += line.trimmed();
        razaoFilial = Q_Id.FieldByName(QStringLiteral("RAZAO_FILIAL")).AsString();
        counted.insert(id);
    }
    const int branches = static_cast<int>(counted.size());
    // The order of these two tests matters. In a company without active branches the head office
    // is the full list, 1 of 1: the caption first becomes "<Todas>" and is then replaced by the
    // head office's own name.
    if (branches == result.quantidadeFiliais) caption = QStringLiteral("<Todas>");
    // Only one distinct id was found, so every line named the same branch and the name read last
    // is the right one. A branch typed twice thus shows its name, not "1 / 1".
    if (branches == 1) caption = razaoFilial;
    result.filial = caption;
    return result;
}

// Stores the branches, fills the parameters and opens the report. The rows stay in st.Q_Relatorio,
// open for the caller, while the returned value holds the header data. The branches come first
// because the statement reads key 1 and needs the head office found there. A further run on the
// same st closes those rows.
TrialBalanceResult RunTrialBalance(TrialBalanceStatements& st, const TrialBalanceRequest& request) {
    TrialBalanceResult result = StoreTrialBalanceBranches(st.Q_Id, request);

    TQuery& q = st.Q_Relatorio;
    q.Close();
    // The date is checked after the branches are stored, so an invalid month or year ends the run
    // with key 1 already replaced.
    const TDateTime dataInicial = PrimeiroDiaDoMes(request.mes, request.ano);
    q.ParamByName(QStringLiteral("P_DATA_INICIAL")).SetAsDateTime(dataInicial);
    // This parameter just picks the company whose name, CNPJ and state registration head each row;
    // the accounts are those of P_CODIGO_EMPRESA_MATRIZ.
    q.ParamByName(QStringLiteral("P_CODIGO_EMPRESA")).SetAsFloat(request.empresa);
    q.ParamByName(QStringLiteral("P_CODIGO_EMPRESA_MATRIZ")).SetAsInteger(result.matriz);
    // Any order other than 'C' becomes "A". Then accounts without sub-accounts, from level 5 on
    // and with a reduced number, sort by description within their group, while the others keep the
    // classification order.
    q.ParamByName(QStringLiteral("P_ORDEM"))
        .SetAsString(request.ordem == QLatin1Char('C') ? QStringLiteral("C") : QStringLiteral("A"));
    // A null parameter means no filter in the statement. Clearing is needed because the query is
    // reused: without it the classification of an earlier run would still restrict this one. The
    // level below follows the same rule.
    if (request.classificacao)
        q.ParamByName(QStringLiteral("classificacao")).SetAsString(*request.classificacao);
    else
        q.ParamByName(QStringLiteral("classificacao")).Clear();
    if (request.nivel)
        q.ParamByName(QStringLiteral("P_NIVEL")).SetAsInteger(*request.nivel);
    else
        q.ParamByName(QStringLiteral("P_NIVEL")).Clear();
    // The statement compares this value with 'N' in one half of the movement and with 'S' in the
    // other; a different letter would empty both halves and leave the month without movement.
    q.ParamByName(QStringLiteral("P_ENCERRAMENTO"))
        .SetAsString(request.desconsiderarEncerramento ? QStringLiteral("S") : QStringLiteral("N"));
    // The flag is 'S' to hide. With 'N' an account without amounts is still listed, provided it
    // and the sub-accounts of its row are active.
    q.ParamByName(QStringLiteral("P_SEM_MOVIMENTO"))
        .SetAsString(request.ocultarSemMovimento ? QStringLiteral("S") : QStringLiteral("N"));

    // The opening mode changes just the title and the reference text; the balances are still those
    // of the request's month and year.
    if (request.abertura) {
        result.titulo = QStringLiteral("Balancete de Abertura");
        result.referencia = request.textoAbertura;
        q.ParamByName(QStringLiteral("P_TITULO")).SetAsString(result.titulo);
        q.ParamByName(QStringLiteral("P_REFERENCIA")).SetAsString(result.referencia);
    } else {
        result.titulo = QStringLiteral("Balancete");
        q.ParamByName(QStringLiteral("P_TITULO")).SetAsString(result.titulo);
        TQuery mes;
        mes.SQL.Assign(NomeMesSql(request.mes, request.ano));
        mes.Open();
        if (!mes.IsEmpty()) {
            // March 2024 gives "Referência: Março de 2024". The same text goes to the parameter,
            // so the header and the P_REFERENCIA column of the rows agree.
            result.referencia = QStringLiteral("Referência: ") +
                                mes.FieldByName(QStringLiteral("MES")).AsString().trimmed() +
                                QStringLiteral(" de ") + QString::number(request.ano);
            q.ParamByName(QStringLiteral("P_REFERENCIA")).SetAsString(result.referencia);
        } else {
            // Without a month name the parameter keeps the value it has, and the result takes that
            // same text.
            result.referencia = q.ParamByName(QStringLiteral("P_REFERENCIA")).AsString();
        }
        mes.Close();
    }
    // The statement does no more with this letter than repeat it on each row, where the report can
    // read it.
    q.ParamByName(QStringLiteral("P_IMPRIMIR_TEXTO"))
        .SetAsString(request.textoApenasPrimeiraFolha ? QStringLiteral("P") : QStringLiteral("T"));

    q.Open();
    // Every row read now: an amount a server refuses (beyond the amount bound) ends the run
    // here, before any of it is printed or exported.
    q.RecordCount();

    // Asked after the report has been read in full, with the chosen company and not its head
    // office. It changes no row; it just supplies the text behind avisoLiberacao.
    st.Q_Liberacao.Close();
    st.Q_Liberacao.ParamByName(QStringLiteral("data_inicial")).SetAsDateTime(dataInicial);
    st.Q_Liberacao.ParamByName(QStringLiteral("codigo_empresa")).SetAsFloat(request.empresa);
    st.Q_Liberacao.Open();
    TField& datas = st.Q_Liberacao.FieldByName(QStringLiteral("DATAS"));
    // If the value is null, liberacao stays unset and avisoLiberacao returns no warning.
    if (!st.Q_Liberacao.IsEmpty() && !datas.IsNull()) result.liberacao = datas.AsString();
    return result;
}

// Writes the amount without its sign; a caller that needs the side has to show it separately, as
// the statement does with its SIGLA_ columns. With "." and "," as separators, -123456789 gives
// "1.234.567,89".
QString FormatTrialBalanceCents(std::int64_t cents) {
    // The negation is done on the unsigned value because the lowest 64-bit number has no positive
    // counterpart, and negating it as signed would overflow.
    const std::uint64_t c =
        cents < 0 ? 0 - static_cast<std::uint64_t>(cents) : static_cast<std::uint64_t>(cents);
    const QString whole = QString::number(c / 100);
    const TFormatSettings& settings = FormatSettings();
    QString text;
    // Room for the digits, at most one separator per three digits, and three more characters for
    // the decimal separator and the two cent digits.
    text.reserve(whole.size() + whole.size() / 3 + 3);
    for (qsizetype i = 0; i < whole.size(); ++i) {
        // A separator goes in where the digits still to come are a multiple of three: 1234567 gets
        // one before the 2 and one before the 5. The test on i keeps 123456 from starting with
        // one.
        if (i > 0 && (whole.size() - i) % 3 == 0) text += settings.ThousandSeparator;
        text += whole[i];
    }
    text += settings.DecimalSeparator;
    // Both cent digits are written one by one so that a leading zero is kept: 205 cents give 0 and
    // 5, hence "2" followed by "05".
    text += QLatin1Char(static_cast<char>('0' + c % 100 / 10));
    text += QLatin1Char(static_cast<char>('0' + c % 10));
    return text;
}

QString FormatTrialBalanceAmount(double amount) {
    // An amount to the cent, as the statement delivers them, is written from its whole
    // cents; any other value goes through the format pattern.
    const double magnitude = std::fabs(amount);
    // Below this bound the cents stay under 1e15, inside the range where a double holds every
    // whole number exactly. A NaN fails the comparison and goes to the format pattern.
    if (magnitude < 1e13) {
        // Rounding absorbs the binary error of the product: 0.29 * 100 comes out just below 29 and
        // becomes 29.
        const double cents = std::nearbyint(magnitude * 100);
        // Dividing back shows whether the amount really was one to the cent. 29 / 100 equals 0.29
        // and is accepted; 1.005 rounds to 100 cents, which gives 1 and not 1.005, so it takes the
        // pattern below.
        if (cents / 100 == magnitude) return FormatTrialBalanceCents(static_cast<long long>(cents));
    }
    // The three sections of the pattern, for positive, negative and zero, are alike, so a negative
    // amount loses its sign here as it does in FormatTrialBalanceCents.
    return FormatFloat(QStringLiteral(",0.00;,0.00;,0.00"), amount);
}

}  // namespace trial_balance

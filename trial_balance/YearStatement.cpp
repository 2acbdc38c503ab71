// The statement of a range of months, its run and the checks of the range.
#include "trial_balance/YearStatement.h"

#include <QDate>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "platform/db/Engine.h"
#include "platform/db/SqlText.h"
#include "routines/U_VELOR.h"

namespace trial_balance {

namespace {

std::int64_t cents(TField& f) { return f.AsCents(); }

using db::lines;

QString nomeMes(int mes, int ano) {
    TQuery q;
    q.SQL.Assign(NomeMesSql(mes, ano));
    q.Open();
    return q.IsEmpty() ? QString() : q.FieldByName(QStringLiteral("MES")).AsString().trimmed();
}

// The first and last day of the fiscal year of the company that covers DIA; false when no
// fiscal-year configuration covers it.
bool exercicio(double empresa, TDateTime dia, QDate& inicio, QDate& fim) {
    TQuery q;
    q.SQL.Assign(QStringList{
        QStringLiteral("SELECT /*PRG # 8364*/ C.DATA_INICIO, C.DATA_FINAL"),
        QStringLiteral("  FROM VELOR_FIS.CONFIGURACAO_EXERCICIO C"),
        QStringLiteral(" WHERE C.CODIGO_EMPRESA = :EMPRESA"),
        QStringLiteral("   AND :DATA BETWEEN C.DATA_INICIO AND C.DATA_FINAL"),
    });
    q.ParamByName(QStringLiteral("EMPRESA")).SetAsFloat(empresa);
    q.ParamByName(QStringLiteral("DATA")).SetAsDateTime(dia);
    q.Open();
    if (q.IsEmpty()) return false;
    inicio = DateTimeToQDateTime(q.FieldByName(QStringLiteral("DATA_INICIO")).AsDateTime()).date();
    fim = DateTimeToQDateTime(q.FieldByName(QStringLiteral("DATA_FINAL")).AsDateTime()).date();
    return true;
}

// True when the queries run on a PostgreSQL server.
bool noPostgreSQL() {
    TDatabase* d = TDatabase::FindDatabase(QStringLiteral("Data_Base"));
    return d && d->Connected() && d->Connection() &&
           d->Connection()->kind() == db::EngineKind::PostgreSQL;
}

QString mesAno(int mes, int ano) {
    return QStringLiteral("%1/%2").arg(mes, 2, 10, QLatin1Char('0')).arg(ano);
}

}  // namespace

// The statement keeps one SQL line per C++ line.
// clang-format off
QStringList YearStatementSql() {
    return lines({
        "SELECT /*PRG # 8364*/ A.CODIGO_CONTA_CONTABIL,",
        "       M.NUMERO MES,",
        // Balance before the month over the chosen branches (key 1 of the key list).
        "       VELOR_FIS.PKG_CONTA_CONTABIL.SALDO_ANTERIOR_FILIAIS(A.CODIGO_CONTA_CONTABIL, M.DATA, 1) SALDO_ANTERIOR",
        "  FROM VELOR_FIS.CONTA_CONTABIL A",
        // The months: their first days and their places in the range under key 2 of the key
        // list; account by account.
        " CROSS JOIN VELOR.CLAUSULA_IN M",
        " WHERE A.CODIGO_EMPRESA = :P_CODIGO_EMPRESA_MATRIZ",
        "   AND M.CHAVE = 2",
        "   AND (:classificacao IS NULL OR SUBSTR(A.CLASSIFICACAO, 1, LENGTH(:classificacao)) = :classificacao)",
    });
}

QStringList YearStatementServerSql() {
    return lines({
        // The same balances on a server, without a seek per account, branch and month: one
        // seek per account and branch for the balance before the range (MES 0), then every
        // running balance of the range's days before its last month, each counted in the
        // month after its own (the month it opens). A branch's running balances taken as the
        // changes from the one before add up, up to any month, to the last one before it.
        "WITH B AS (SELECT F.ID_FILIAL + 1 ARGUMENTO",
        "             FROM VELOR_FIS.FILIAL F",
        "            WHERE F.ID_FILIAL IN (SELECT NUMERO FROM VELOR.CLAUSULA_IN WHERE CHAVE = 1)",
        "           UNION ALL",
        "           SELECT 1 FROM DUAL WHERE 0 IN (SELECT NUMERO FROM VELOR.CLAUSULA_IN WHERE CHAVE = 1)),",
        "     A AS (SELECT C.CODIGO_CONTA_CONTABIL",
        "             FROM VELOR_FIS.CONTA_CONTABIL C",
        "            WHERE C.CODIGO_EMPRESA = :P_CODIGO_EMPRESA_MATRIZ",
        "              AND (:classificacao IS NULL OR SUBSTR(C.CLASSIFICACAO, 1, LENGTH(:classificacao)) = :classificacao)),",
        "     P AS (SELECT A.CODIGO_CONTA_CONTABIL, B.ARGUMENTO FILIAL, 0 MES, CAST(NULL AS DATE) DIA,",
        "                  VELOR_FIS.PKG_CONTA_CONTABIL.SALDO_ANTERIOR(A.CODIGO_CONTA_CONTABIL, :P_DATA_INICIAL,",
        "                                                              B.ARGUMENTO, NULL, NULL, NULL) SALDO",
        "             FROM A CROSS JOIN B",
        "           UNION ALL",
        "           SELECT S.CODIGO_CONTA_CONTABIL, S.FILIAL,",
        "                  (EXTRACT(YEAR FROM S.DIA) - :P_ANO_INICIAL) * 12 + EXTRACT(MONTH FROM S.DIA) - :P_MES_INICIAL + 1,",
        "                  S.DIA, S.SALDO",
        "             FROM VELOR_FIS.SALDO_ACUMULADO S",
        "            WHERE S.DIA >= :P_DATA_INICIAL",
        "              AND S.DIA < :P_DATA_FINAL",
        "              AND S.CODIGO_CONTA_CONTABIL IN (SELECT CODIGO_CONTA_CONTABIL FROM A)",
        "              AND S.FILIAL IN (SELECT ARGUMENTO FROM B)),",
        "     D AS (SELECT CODIGO_CONTA_CONTABIL, MES,",
        "                  SALDO - LAG(SALDO, 1, 0) OVER (PARTITION BY CODIGO_CONTA_CONTABIL, FILIAL ORDER BY MES, DIA) VARIACAO",
        "             FROM P),",
        "     K AS (SELECT CODIGO_CONTA_CONTABIL, MES, SUM(VARIACAO) VARIACAO",
        "             FROM D",
        "            GROUP BY CODIGO_CONTA_CONTABIL, MES)",
        "SELECT /*PRG # 8364*/ A.CODIGO_CONTA_CONTABIL,",
        "       M.NUMERO MES,",
        "       COALESCE(SUM(SUM(K.VARIACAO)) OVER (PARTITION BY A.CODIGO_CONTA_CONTABIL ORDER BY M.NUMERO), 0) SALDO_ANTERIOR",
        "  FROM A",
        " CROSS JOIN VELOR.CLAUSULA_IN M",
        "  LEFT JOIN K",
        "    ON K.CODIGO_CONTA_CONTABIL = A.CODIGO_CONTA_CONTABIL",
        "   AND K.MES = M.NUMERO",
        " WHERE M.CHAVE = 2",
        " GROUP BY A.CODIGO_CONTA_CONTABIL, M.NUMERO",
    });
}

QStringList YearMovementSql() {
    return lines({
        // The months' debits and credits per account from the daily totals (closing
        // entries included), account by account.
        "SELECT /*PRG # 8364*/ A.CODIGO_CONTA_CONTABIL,",
        "       SM.NUMERO MES,",
        "       SUM(SC.TOTAL_DEBITO) DEBITO_TOTAL,",
        "       SUM(SC.TOTAL_CREDITO) CREDITO_TOTAL",
        "  FROM VELOR_FIS.CONTA_CONTABIL A",
        "  JOIN VELOR.CLAUSULA_IN SM",
        "    ON SM.CHAVE = 2",
        "  JOIN VELOR_FIS.SALDO_CONTA SC",
        "    ON SC.CODIGO_CONTA_CONTABIL = A.CODIGO_CONTA_CONTABIL",
        "   AND SC.DATA BETWEEN SM.DATA AND LAST_DAY(SM.DATA)",
        " WHERE A.CODIGO_EMPRESA = :P_CODIGO_EMPRESA_MATRIZ",
        "   AND (:classificacao IS NULL OR SUBSTR(A.CLASSIFICACAO, 1, LENGTH(:classificacao)) = :classificacao)",
        "   AND COALESCE(SC.ID_FILIAL, 0) IN (SELECT NUMERO FROM VELOR.CLAUSULA_IN WHERE CHAVE = 1)",
        " GROUP BY A.CODIGO_CONTA_CONTABIL, SM.NUMERO",
    });
}

QStringList YearMovementServerSql() {
    return lines({
        // The same sums on a server: the range's days read once, account by account, each
        // day's month (numbered from 0 at P_MES_INICIAL/P_ANO_INICIAL) worked out from its
        // date, joined to nothing the planner cannot count. A day past midnight of a month's
        // last day stays out, as BETWEEN leaves it.
        "SELECT /*PRG # 8364*/ SC.CODIGO_CONTA_CONTABIL,",
        "       (EXTRACT(YEAR FROM SC.DATA) - :P_ANO_INICIAL) * 12 + EXTRACT(MONTH FROM SC.DATA) - :P_MES_INICIAL MES,",
        "       SUM(SC.TOTAL_DEBITO) DEBITO_TOTAL,",
        "       SUM(SC.TOTAL_CREDITO) CREDITO_TOTAL",
        "  FROM VELOR_FIS.SALDO_CONTA SC",
        " WHERE SC.DATA BETWEEN :P_DATA_INICIAL AND LAST_DAY(:P_DATA_FINAL)",
        "   AND (DATE_TRUNC('day', SC.DATA) = SC.DATA OR SC.DATA <= LAST_DAY(DATE_TRUNC('month', SC.DATA)))",
        "   AND SC.CODIGO_CONTA_CONTABIL IN (SELECT A.CODIGO_CONTA_CONTABIL",
        "                                      FROM VELOR_FIS.CONTA_CONTABIL A",
        "                                     WHERE A.CODIGO_EMPRESA = :P_CODIGO_EMPRESA_MATRIZ",
        "                                       AND (:classificacao IS NULL OR SUBSTR(A.CLASSIFICACAO, 1, LENGTH(:classificacao)) = :classificacao))",
        "   AND COALESCE(SC.ID_FILIAL, 0) IN (SELECT NUMERO FROM VELOR.CLAUSULA_IN WHERE CHAVE = 1)",
        " GROUP BY SC.CODIGO_CONTA_CONTABIL, EXTRACT(YEAR FROM SC.DATA), EXTRACT(MONTH FROM SC.DATA)",
    });
}

QStringList YearClosingSql() {
    return lines({
        // The months' movement per account from the journal, split by origin 9.
        "SELECT /*PRG # 8364*/ I.CODIGO_CONTA_CONTABIL,",
        "       LM.NUMERO MES,",
        "       SUM(CASE WHEN LC.ORIGEM <> 9 AND I.TIPO = 'D' THEN I.VALOR ELSE 0 END) DEBITO_SEM_ENCERRAMENTO,",
        "       SUM(CASE WHEN LC.ORIGEM <> 9 AND I.TIPO = 'C' THEN I.VALOR ELSE 0 END) CREDITO_SEM_ENCERRAMENTO,",
        "       SUM(CASE WHEN LC.ORIGEM = 9 AND I.TIPO = 'D' THEN I.VALOR ELSE 0 END) DEBITO_ENCERRAMENTO,",
        "       SUM(CASE WHEN LC.ORIGEM = 9 AND I.TIPO = 'C' THEN I.VALOR ELSE 0 END) CREDITO_ENCERRAMENTO",
        "  FROM VELOR.CLAUSULA_IN LM",
        "  JOIN VELOR_FIS.LANCAMENTO_CONTABIL LC",
        "    ON LC.DATA BETWEEN LM.DATA AND LAST_DAY(LM.DATA)",
        "  JOIN VELOR_FIS.ITEM_LANCAMENTO_CONTABIL I",
        "    ON I.ID_LANCAMENTO_CONTABIL = LC.ID_LANCAMENTO_CONTABIL",
        " WHERE LM.CHAVE = 2",
        "   AND NVL(I.ID_FILIAL, 0) IN (SELECT NUMERO FROM VELOR.CLAUSULA_IN WHERE CHAVE = 1)",
        " GROUP BY I.CODIGO_CONTA_CONTABIL, LM.NUMERO",
    });
}

QStringList PlanoDeContasSql() {
    return lines({
        "SELECT /*PRG # 8364*/ C.CODIGO_CONTA_CONTABIL,",
        "       C.CLASSIFICACAO,",
        "       DECODE(VELOR_FIS.PKG_CONTA_CONTABIL.POSSUI_FILHOS(C.CODIGO_CONTA_CONTABIL), 0, TO_CHAR(C.CONTA), NULL) CONTA,",
        "       SUBSTR(SUBSTR('                                                                                          ',",
        "                     1, 4 * (VELOR_FIS.PKG_CONTA_CONTABIL.NIVEL(C.CLASSIFICACAO) - 1)) || C.DESCRICAO, 1, 90) DESCRICAO,",
        "       C.DESCRICAO DESCRICAO_CONTA,",
        "       NVL(C.ATIVA, 0) ATIVA,",
        "       VELOR_FIS.PKG_CONTA_CONTABIL.NIVEL(C.CLASSIFICACAO) NIVEL,",
        "       VELOR_FIS.PKG_CONTA_CONTABIL.POSSUI_FILHOS(C.CODIGO_CONTA_CONTABIL) POSSUI_FILHOS,",
        "       DECODE(:P_ORDEM, 'C', C.CLASSIFICACAO,",
        "              CASE WHEN VELOR_FIS.PKG_CONTA_CONTABIL.POSSUI_FILHOS(C.CODIGO_CONTA_CONTABIL) = 0",
        "                        AND NVL(C.CONTA, 0) <> 0",
        "                        AND VELOR_FIS.PKG_CONTA_CONTABIL.NIVEL(C.CLASSIFICACAO) >= 5",
        "                   THEN SUBSTR(C.CLASSIFICACAO, 1, VELOR_FIS.PKG_CONTA_CONTABIL.CLASSIFICACAO(C.CLASSIFICACAO)) ||",
        "                        TRIM(C.DESCRICAO)",
        "                   ELSE C.CLASSIFICACAO END) ORDEM,",
        "       CASE WHEN :classificacao IS NULL OR SUBSTR(C.CLASSIFICACAO, 1, LENGTH(:classificacao)) = :classificacao",
        "            THEN 1 ELSE 0 END FILTRADA",
        "  FROM VELOR_FIS.CONTA_CONTABIL C",
        " WHERE C.CODIGO_EMPRESA = :P_CODIGO_EMPRESA_MATRIZ",
        " ORDER BY C.CLASSIFICACAO",
    });
}
// clang-format on

bool YearRow::listadaNoMes(size_t mes, bool ocultarSemMovimento) const {
    const YearAmounts& a = meses.at(mes);
    if (a.saldoAnterior != 0 || a.debito != 0 || a.credito != 0) return true;
    return !ocultarSemMovimento && contaAtiva && subcontasAtivas;
}

QString YearResult::rotuloMes(size_t i) const {
    return QStringLiteral("%1_%2").arg(ano.at(i)).arg(mes.at(i), 2, 10, QLatin1Char('0'));
}

YearResult RunYearStatement(const YearRequest& request) {
    const TrialBalanceRequest& p = request.pedido;
    // The range: forwards, at most twelve months, within one fiscal year.
    const TDateTime inicio = PrimeiroDiaDoMes(p.mes, p.ano);
    PrimeiroDiaDoMes(request.mesFinal, request.anoFinal);
    const int meses = (request.anoFinal - p.ano) * 12 + (request.mesFinal - p.mes) + 1;
    const QString de = mesAno(p.mes, p.ano), ate = mesAno(request.mesFinal, request.anoFinal);
    if (meses < 1)
        throw ETrialBalanceInput(
            QStringLiteral("O mês final (%1) é anterior ao mês inicial (%2).").arg(ate, de));
    if (meses > 12)
        throw ETrialBalanceInput(
            QStringLiteral("O período de %1 a %2 tem %3 meses: informe no máximo 12 meses, de um "
                           "mesmo exercício.")
                .arg(de, ate)
                .arg(meses));

    YearResult result;
    if (request.idsFiliais) {
        result.cabecalho.quantidadeFiliais = 0;
        result.cabecalho.matriz = GetEmpresaDaFilial(p.empresa);
        LimpaClausulaIn(1);
        for (double id : *request.idsFiliais) InsereClausulaIn(1, QVariant(id));
    } else {
        TQuery qid;
        qid.SQL.Assign(IdFilialSql());
        result.cabecalho = StoreTrialBalanceBranches(qid, p);
    }

    QDate exInicio, exFim;
    if (exercicio(p.empresa, inicio, exInicio, exFim) &&
        QDate(request.anoFinal, request.mesFinal, 1) > exFim)
        throw ETrialBalanceInput(
            QStringLiteral("O período de %1 a %2 passa do exercício de %3 a %4: informe meses de "
                           "um mesmo exercício.")
                .arg(de, ate, exInicio.toString(QStringLiteral("dd/MM/yyyy")),
                     exFim.toString(QStringLiteral("dd/MM/yyyy"))));

    for (int i = 0; i < meses; ++i) {
        result.mes.push_back((p.mes - 1 + i) % 12 + 1);
        result.ano.push_back(p.ano + (p.mes - 1 + i) / 12);
    }
    result.cabecalho.titulo = QStringLiteral("Balancete Comparativo");
    {
        const QString primeiro = nomeMes(p.mes, p.ano);
        const QString ultimo = nomeMes(request.mesFinal, request.anoFinal);
        result.cabecalho.referencia =
            p.ano == request.anoFinal
                ? QStringLiteral("Referência: %1 a %2 de %3").arg(primeiro, ultimo).arg(p.ano)
                : QStringLiteral("Referência: %1 de %2 a %3 de %4")
                      .arg(primeiro)
                      .arg(p.ano)
                      .arg(ultimo)
                      .arg(request.anoFinal);
        if (meses == 1)
            result.cabecalho.referencia =
                QStringLiteral("Referência: %1 de %2").arg(primeiro).arg(p.ano);
    }

    // The company lines.
    {
        TQuery q;
        q.SQL.Assign(QStringList{
            QStringLiteral("SELECT /*PRG # 8364*/ 'Empresa: (' || TO_CHAR(E.CODIGO_EMPRESA, '09') "
                           "|| ') ' || E.RAZAO_SOCIAL P_EMPRESA,"),
            QStringLiteral("       'CNPJ: ' || E.CGC P_CNPJ,"),
            QStringLiteral(
                "       'Inscr.Estadual: ' || E.INSCRICAO_ESTADUAL P_INSCRICAO_ESTADUAL"),
            QStringLiteral("  FROM VELOR_FIS.EMPRESA E WHERE E.CODIGO_EMPRESA = :P_CODIGO_EMPRESA"),
        });
        q.ParamByName(QStringLiteral("P_CODIGO_EMPRESA")).SetAsFloat(p.empresa);
        q.Open();
        if (!q.IsEmpty()) {
            result.empresa = q.FieldByName(QStringLiteral("P_EMPRESA")).AsString();
            result.cnpj = q.FieldByName(QStringLiteral("P_CNPJ")).AsString();
            result.inscricaoEstadual =
                q.FieldByName(QStringLiteral("P_INSCRICAO_ESTADUAL")).AsString();
        }
    }

    // The months: their first days under key 2 of the key list, numbered from 0.
    LimpaClausulaIn(2);
    {
        TQuery q;
        q.SQL.Assign(QStringList{
            QStringLiteral("INSERT INTO VELOR.CLAUSULA_IN (CHAVE, NUMERO, DATA)"),
            QStringLiteral("VALUES (2, :NUMERO, :DATA)"),
        });
        for (size_t i = 0; i < result.mes.size(); ++i) {
            q.ParamByName(QStringLiteral("NUMERO")).SetAsInteger(static_cast<int>(i));
            q.ParamByName(QStringLiteral("DATA"))
                .SetAsDateTime(PrimeiroDiaDoMes(result.mes[i], result.ano[i]));
            q.ExecSQL();
        }
    }

    auto bind = [&](TQuery& q) {
        for (int i = 0; i < q.Params.Count(); ++i) {
            TParam& prm = q.Params.Items(i);
            const QString name = prm.Name().toUpper();
            if (name == QLatin1String("P_CODIGO_EMPRESA_MATRIZ"))
                prm.SetAsInteger(result.cabecalho.matriz);
            else if (name == QLatin1String("P_ORDEM"))
                prm.SetAsString(p.ordem == QLatin1Char('C') ? QStringLiteral("C")
                                                            : QStringLiteral("A"));
            else if (name == QLatin1String("P_DATA_INICIAL"))
                prm.SetAsDateTime(inicio);
            else if (name == QLatin1String("P_ANO_INICIAL"))
                prm.SetAsInteger(p.ano);
            else if (name == QLatin1String("P_MES_INICIAL"))
                prm.SetAsInteger(p.mes);
            else if (name == QLatin1String("P_DATA_FINAL"))
                prm.SetAsDateTime(PrimeiroDiaDoMes(request.mesFinal, request.anoFinal));
            else if (name == QLatin1String("CLASSIFICACAO"))
                p.classificacao ? prm.SetAsString(*p.classificacao) : prm.Clear();
        }
    };

    // The chart, and each account's parent: the longest classification of the chart that
    // begins the account's own and has a lower level.
    struct Conta {
        QString descricaoIndentada, ordem;
        bool filtrada = false;
    };
    std::vector<Conta> extra;
    QHash<QString, size_t> porClassificacao;
    QHash<std::int64_t, size_t> porCodigo;
    std::vector<qsizetype> tamanhos;
    {
        TQuery q;
        q.SQL.Assign(PlanoDeContasSql());
        bind(q);
        q.Open();
        TField& codigo = q.FieldByName(QStringLiteral("CODIGO_CONTA_CONTABIL"));
        TField& classificacao = q.FieldByName(QStringLiteral("CLASSIFICACAO"));
        TField& conta = q.FieldByName(QStringLiteral("CONTA"));
        TField& descricao = q.FieldByName(QStringLiteral("DESCRICAO"));
        TField& descricaoConta = q.FieldByName(QStringLiteral("DESCRICAO_CONTA"));
        TField& ativa = q.FieldByName(QStringLiteral("ATIVA"));
        TField& nivel = q.FieldByName(QStringLiteral("NIVEL"));
        TField& filhos = q.FieldByName(QStringLiteral("POSSUI_FILHOS"));
        TField& ordem = q.FieldByName(QStringLiteral("ORDEM"));
        TField& filtrada = q.FieldByName(QStringLiteral("FILTRADA"));
        for (q.First(); !q.Eof(); q.Next()) {
            ChartAccount a;
            a.codigo = std::llround(codigo.AsFloat());
            a.classificacao = classificacao.AsString();
            a.analitica = filhos.AsInteger() == 0;
            a.conta = conta.AsString();
            a.descricao = descricaoConta.AsString();
            a.ativa = ativa.AsInteger() != 0;
            a.nivel = nivel.AsInteger();
            porClassificacao.insert(a.classificacao, result.plano.size());
            porCodigo.insert(a.codigo, result.plano.size());
            result.plano.push_back(a);
            extra.push_back({descricao.AsString(), ordem.AsString(), filtrada.AsInteger() != 0});
        }
        QSet<qsizetype> distintos;
        for (const ChartAccount& a : result.plano) distintos.insert(a.classificacao.size());
        tamanhos.assign(distintos.begin(), distintos.end());
        std::sort(tamanhos.begin(), tamanhos.end());
        for (ChartAccount& a : result.plano)
            for (auto t = tamanhos.rbegin(); t != tamanhos.rend(); ++t) {
                if (*t >= a.classificacao.size()) continue;
                const auto it = porClassificacao.constFind(a.classificacao.left(*t));
                if (it != porClassificacao.constEnd() && result.plano[*it].nivel < a.nivel) {
                    a.classificacaoPai = a.classificacao.left(*t);
                    break;
                }
            }
    }

    // Each account's own amounts per month: the balances before the months, then the
    // months' movement, each statement in one pass over the range.
    const auto mesesCount = static_cast<size_t>(meses);
    std::vector<std::vector<YearAmounts>> proprios(result.plano.size());
    // Runs SQL and adds each row's amounts into the account's month, column by column; a row
    // of zeros leaves the account without months.
    using Coluna = std::pair<const char*, std::int64_t YearAmounts::*>;
    auto somaMeses = [&](const QStringList& sql, std::initializer_list<Coluna> colunas) {
        TQuery q;
        q.SQL.Assign(sql);
        bind(q);
        q.Open();
        TField& codigo = q.FieldByName(QStringLiteral("CODIGO_CONTA_CONTABIL"));
        TField& numeroMes = q.FieldByName(QStringLiteral("MES"));
        std::vector<std::pair<TField*, std::int64_t YearAmounts::*>> campos;
        for (const Coluna& c : colunas)
            campos.emplace_back(&q.FieldByName(QString::fromLatin1(c.first)), c.second);
        std::vector<std::int64_t> valores(campos.size());
        for (q.First(); !q.Eof(); q.Next()) {
            bool algum = false;
            for (size_t i = 0; i < campos.size(); ++i)
                algum |= (valores[i] = cents(*campos[i].first)) != 0;
            if (!algum) continue;
            const auto it = porCodigo.constFind(std::llround(codigo.AsFloat()));
            const int m = numeroMes.AsInteger();
            if (it == porCodigo.constEnd() || m < 0 || m >= meses) continue;
            std::vector<YearAmounts>& v = proprios[*it];
            if (v.empty()) v.assign(mesesCount, YearAmounts());
            for (size_t i = 0; i < campos.size(); ++i)
                v[static_cast<size_t>(m)].*campos[i].second += valores[i];
        }
    };
    somaMeses(noPostgreSQL() ? YearStatementServerSql() : YearStatementSql(),
              {{"SALDO_ANTERIOR", &YearAmounts::saldoAnterior}});
    somaMeses(noPostgreSQL() ? YearMovementServerSql() : YearMovementSql(),
              {{"DEBITO_TOTAL", &YearAmounts::debitoTotal},
               {"CREDITO_TOTAL", &YearAmounts::creditoTotal}});
    if (p.desconsiderarEncerramento)
        somaMeses(YearClosingSql(), {{"DEBITO_SEM_ENCERRAMENTO", &YearAmounts::debito},
                                     {"CREDITO_SEM_ENCERRAMENTO", &YearAmounts::credito},
                                     {"DEBITO_ENCERRAMENTO", &YearAmounts::debitoEncerramento},
                                     {"CREDITO_ENCERRAMENTO", &YearAmounts::creditoEncerramento}});
    // Without the closing entries apart, the month's debits and credits are all of them.
    if (!p.desconsiderarEncerramento)
        for (std::vector<YearAmounts>& v : proprios)
            for (YearAmounts& a : v) {
                a.debito = a.debitoTotal;
                a.credito = a.creditoTotal;
                a.debitoEncerramento = a.creditoEncerramento = 0;
            }

    // The monthly statement's rows: each account C up to the level limit carries the sums of
    // the accounts F whose classification begins with C's and passes the filter, one row per
    // activity flag of those F.
    struct Chave {
        size_t conta;
        bool ativa;
        bool operator==(const Chave& o) const { return conta == o.conta && ativa == o.ativa; }
    };
    struct ChaveHash {
        size_t operator()(const Chave& k) const { return k.conta * 2 + (k.ativa ? 1 : 0); }
    };
    std::unordered_map<Chave, size_t, ChaveHash> grupos;
    std::vector<YearRow> rows;
    std::vector<size_t> contaDaLinha;
    for (size_t f = 0; f < result.plano.size(); ++f) {
        if (!extra[f].filtrada) continue;
        const ChartAccount& F = result.plano[f];
        for (qsizetype t : tamanhos) {
            if (t > F.classificacao.size()) break;
            const auto it = porClassificacao.constFind(F.classificacao.left(t));
            if (it == porClassificacao.constEnd()) continue;
            const size_t c = *it;
            const ChartAccount& C = result.plano[c];
            if (p.nivel && C.nivel > *p.nivel) continue;
            auto [g, novo] = grupos.try_emplace(Chave{c, F.ativa}, rows.size());
            if (novo) {
                YearRow r;
                r.classificacao = C.classificacao;
                r.conta = C.conta;
                r.descricao = extra[c].descricaoIndentada;
                r.descricaoConta = C.descricao;
                r.classificacaoPai = C.classificacaoPai;
                r.codigo = C.codigo;
                r.nivel = C.nivel;
                r.analitica = C.analitica;
                r.contaAtiva = C.ativa;
                r.subcontasAtivas = F.ativa;
                r.meses.assign(mesesCount, YearAmounts());
                rows.push_back(std::move(r));
                contaDaLinha.push_back(c);
            }
            const std::vector<YearAmounts>& v = proprios[f];
            if (v.empty()) continue;
            YearRow& r = rows[g->second];
            for (size_t i = 0; i < mesesCount; ++i) {
                YearAmounts& a = r.meses[i];
                const YearAmounts& b = v[i];
                a.saldoAnterior += b.saldoAnterior;
                a.debito += b.debito;
                a.credito += b.credito;
                a.debitoTotal += b.debitoTotal;
                a.creditoTotal += b.creditoTotal;
                a.debitoEncerramento += b.debitoEncerramento;
                a.creditoEncerramento += b.creditoEncerramento;
            }
        }
    }
    // The monthly order (texts compared byte by byte); an account listed once per activity
    // flag, active first.
    std::vector<size_t> ordem(rows.size());
    std::vector<QByteArray> chave(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        ordem[i] = i;
        chave[i] = extra[contaDaLinha[i]].ordem.toUtf8();
    }
    std::sort(ordem.begin(), ordem.end(), [&](size_t x, size_t y) {
        if (const int c = chave[x].compare(chave[y])) return c < 0;
        const YearRow &a = rows[x], &b = rows[y];
        if (const int c = a.classificacao.toUtf8().compare(b.classificacao.toUtf8())) return c < 0;
        if (a.codigo != b.codigo) return a.codigo < b.codigo;
        return a.subcontasAtivas && !b.subcontasAtivas;
    });
    for (size_t i : ordem) {
        YearRow& r = rows[i];
        bool listed = request.todasAsLinhas;
        for (size_t m = 0; m < mesesCount && !listed; ++m)
            listed = r.listadaNoMes(m, p.ocultarSemMovimento);
        if (listed) result.linhas.push_back(std::move(r));
    }

    // Closing releases not yet reprocessed, up to the last month.
    {
        TQuery l;
        l.SQL.Assign(LiberacaoSql());
        l.ParamByName(QStringLiteral("data_inicial"))
            .SetAsDateTime(PrimeiroDiaDoMes(request.mesFinal, request.anoFinal));
        l.ParamByName(QStringLiteral("codigo_empresa")).SetAsFloat(p.empresa);
        l.Open();
        TField& datas = l.FieldByName(QStringLiteral("DATAS"));
        if (!l.IsEmpty() && !datas.IsNull()) result.cabecalho.liberacao = datas.AsString();
    }
    return result;
}

bool YearCheck::confere() const {
    if (!quebras.empty()) return false;
    for (const TrialBalanceCheck& c : meses)
        if (!c.confere()) return false;
    return true;
}

QStringList YearCheck::texto(const YearResult& result) const {
    QStringList out;
    for (size_t i = 0; i < meses.size(); ++i)
        out << QStringLiteral("%1/%2 ")
                       .arg(result.mes[i], 2, 10, QLatin1Char('0'))
                       .arg(result.ano[i]) +
                   meses[i].texto();
    if (quebras.empty()) {
        out << QStringLiteral(
            "Continuidade: cada mês abre com o saldo final do mês anterior, "
            "conta a conta");
        return out;
    }
    out << QStringLiteral("Continuidade: %1 quebra(s) de saldo entre meses").arg(quebras.size());
    for (const ContinuityBreak& b : quebras) {
        const YearRow& r = result.linhas.at(b.linha);
        const size_t anteriorMes = b.mes - 1;
        out << QStringLiteral("  conta %1 %2: saldo final de %3/%4 %5, saldo anterior de %6/%7 %8")
                   .arg(r.classificacao, r.descricaoConta)
                   .arg(result.mes[anteriorMes], 2, 10, QLatin1Char('0'))
                   .arg(result.ano[anteriorMes])
                   .arg(FormatSignedAmount(b.fechamentoAnterior))
                   .arg(result.mes[b.mes], 2, 10, QLatin1Char('0'))
                   .arg(result.ano[b.mes])
                   .arg(FormatSignedAmount(b.abertura));
    }
    return out;
}

YearCheck CheckYear(const YearResult& result, const YearRequest& request) {
    YearCheck check;
    const bool aplica = !request.pedido.classificacao && !request.pedido.nivel;
    for (size_t i = 0; i < result.meses(); ++i) {
        TrialBalanceCheck c;
        c.aplica = aplica;
        if (aplica)
            for (const YearRow& r : result.linhas) {
                if (r.nivel != 1) continue;
                const YearAmounts& a = r.meses[i];
                c.debitos += a.debito;
                c.creditos += a.credito;
                c.saldoAnteriorNivel1 += a.saldoAnterior;
                c.saldoAtualNivel1 += a.saldoAtual();
            }
        check.meses.push_back(c);
    }
    for (size_t l = 0; l < result.linhas.size(); ++l) {
        const YearRow& r = result.linhas[l];
        for (size_t i = 1; i < result.meses(); ++i) {
            const std::int64_t fechamento = r.meses[i - 1].saldoFinal();
            if (fechamento != r.meses[i].saldoAnterior)
                check.quebras.push_back({l, i, fechamento, r.meses[i].saldoAnterior});
        }
    }
    return check;
}

}  // namespace trial_balance

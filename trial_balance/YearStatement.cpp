// The statement of a range of months, its run and the checks of the range.
#include "trial_balance/YearStatement.h"

#include <QDate>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <cmath>

#include "platform/db/DB.h"
#include "platform/db/SqlText.h"
#include "routines/U_VELOR.h"

namespace trial_balance {

namespace {

using db::lines;

// Returns the month name trimmed, because MES comes back blank-padded and the padding would
// otherwise show up in the middle of the reference line. No row gives an empty text instead of an
// error.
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
    // INICIO and FIM are written only when a row is found, so a caller must test the result before
    // it reads them.
    if (q.IsEmpty()) return false;
    // Only the calendar day is kept, so the caller compares whole days and a time of day cannot
    // tip the result.
    inicio = DateTimeToQDateTime(q.FieldByName(QStringLiteral("DATA_INICIO")).AsDateTime()).date();
    fim = DateTimeToQDateTime(q.FieldByName(QStringLiteral("DATA_FINAL")).AsDateTime()).date();
    return true;
}

// Month and year for the messages, the month padded to two digits: 3 and 2024 give "03/2024".
QString mesAno(int mes, int ano) {
    return QStringLiteral("%1/%2").arg(mes, 2, 10, QLatin1Char('0')).arg(ano);
}

}  // namespace

// The statement keeps one SQL line per C++ line.
// clang-format off
QStringList YearStatementSql() {
    // The ORDER BY is part of the contract with RunYearStatement: it appends a row when a new
    // LINHA appears and writes each further month into the row appended last. In another order,
    // amounts would land in the wrong account.
    return lines({
        // The routine of the database rolls the range up the chart where the data is: one
        // row per listed row of the monthly trial balance and month, in the monthly order.
        "SELECT /*PRG # 8364*/ R.LINHA,",
        "       R.CODIGO_CONTA_CONTABIL,",
        "       R.CONTA_ATIVA_F,",
        "       R.MES,",
        "       R.SALDO_ANTERIOR,",
        "       R.DEBITO,",
        "       R.CREDITO,",
        "       R.DEBITO_TOTAL,",
        "       R.CREDITO_TOTAL,",
        "       R.DEBITO_ENCERRAMENTO,",
        "       R.CREDITO_ENCERRAMENTO,",
        "       R.SALDO_ANTERIOR_PROPRIO,",
        "       R.DEBITO_TOTAL_PROPRIO,",
        "       R.CREDITO_TOTAL_PROPRIO,",
        "       R.DEBITO_ENCERRAMENTO_PROPRIO,",
        "       R.CREDITO_ENCERRAMENTO_PROPRIO",
        "  FROM VELOR_FIS.PKG_CONTA_CONTABIL.SALDOS_MESES(:P_DATA_INICIAL, :P_DATA_FINAL, :P_CODIGO_EMPRESA_MATRIZ, 1,",
        "                                                 :classificacao, :P_NIVEL, :P_ENCERRAMENTO,",
        "                                                 :P_SEM_MOVIMENTO, :P_ORDEM, :P_TODAS) R",
        " ORDER BY R.LINHA, R.MES",
    });
}

QStringList PlanoDeContasSql() {
    // CONTA is null for an account that has children. DESCRICAO is indented by four blanks for
    // each level below the first and cut at 90 characters, so a level-3 account starts after 8
    // blanks; DESCRICAO_CONTA carries the same text without the indent. The lookups in
    // RunYearStatement use the column aliases, so a renamed alias must be changed there too.
    return lines({
        "SELECT /*PRG # 8364*/ C.CODIGO_CONTA_CONTABIL,",
        "       C.CLASSIFICACAO,",
        "       DECODE(VELOR_FIS.PKG_CONTA_CONTABIL.POSSUI_FILHOS(C.CODIGO_CONTA_CONTABIL), 0, TO_CHAR(C.CONTA), NULL) CONTA,",
        "       SUBSTR(SUBSTR('                                                                                          ',",
        "                     1, 4 * (VELOR_FIS.PKG_CONTA_CONTABIL.NIVEL(C.CLASSIFICACAO) - 1)) || C.DESCRICAO, 1, 90) DESCRICAO,",
        "       C.DESCRICAO DESCRICAO_CONTA,",
        "       NVL(C.ATIVA, 0) ATIVA,",
        "       VELOR_FIS.PKG_CONTA_CONTABIL.NIVEL(C.CLASSIFICACAO) NIVEL,",
        "       VELOR_FIS.PKG_CONTA_CONTABIL.POSSUI_FILHOS(C.CODIGO_CONTA_CONTABIL) POSSUI_FILHOS",
        "  FROM VELOR_FIS.CONTA_CONTABIL C",
        " WHERE C.CODIGO_EMPRESA = :P_CODIGO_EMPRESA_MATRIZ",
        " ORDER BY C.CLASSIFICACAO",
    });
}
// clang-format on

bool YearRow::listadaNoMes(size_t mes, bool ocultarSemMovimento) const {
    // An amount in the month lists the row whatever its activity flags say. Debit and credit are
    // tested separately, so an account that opens at zero and moves 100 each way is still listed
    // although its balance stays zero. A row without amounts needs hiding switched off and both
    // flags set. An index outside the months throws.
    const YearAmounts& a = meses.at(mes);
    if (a.saldoAnterior != 0 || a.debito != 0 || a.credito != 0) return true;
    return !ocultarSemMovimento && contaAtiva && subcontasAtivas;
}

// Year before month, with the month padded, so the labels sort as text in calendar order:
// "2023_12" comes before "2024_01".
QString YearResult::rotuloMes(size_t i) const {
    return QStringLiteral("%1_%2").arg(ano.at(i)).arg(mes.at(i), 2, 10, QLatin1Char('0'));
}

// Order matters here: the months are validated first, then the branches go into key 1, and only
// then are the chart and the amounts read. The fiscal-year test comes after the branches are
// stored, so a range refused there leaves key 1 already changed.
YearResult RunYearStatement(const YearRequest& request) {
    const TrialBalanceRequest& p = request.pedido;
    // The range: forwards, at most twelve months, within one fiscal year.
    const TDateTime inicio = PrimeiroDiaDoMes(p.mes, p.ano);
    // Called only for its exception: it rejects an invalid final month or year before the
    // arithmetic below uses them.
    PrimeiroDiaDoMes(request.mesFinal, request.anoFinal);
    // Counts both ends. From 11/2023 to 02/2024 this is 1 * 12 + (2 - 11) + 1 = 4; the same month
    // twice gives 1.
    const int meses = (request.anoFinal - p.ano) * 12 + (request.mesFinal - p.mes) + 1;
    const QString de = mesAno(p.mes, p.ano), ate = mesAno(request.mesFinal, request.anoFinal);
    // A final month just before the first gives 0 and an earlier one a negative count, so
    // everything below 1 is a reversed range.
    if (meses < 1)
        throw ETrialBalanceInput(
            QStringLiteral("O mês final (%1) é anterior ao mês inicial (%2).").arg(ate, de));
    // January to December of one year gives exactly 12 and passes; January to the next January
    // gives 13 and is refused.
    if (meses > 12)
        throw ETrialBalanceInput(
            QStringLiteral("O período de %1 a %2 tem %3 meses: informe no máximo 12 meses, de um "
                           "mesmo exercício.")
                .arg(de, ate)
                .arg(meses));

    YearResult result;
    // Ids supplied by the caller are stored as they are, without the check that typed branch lines
    // get. Key 1 is cleared first so that ids of an earlier run do not mix with these. The branch
    // caption is not built on this path and the branch count is set to 0.
    if (request.idsFiliais) {
        result.cabecalho.quantidadeFiliais = 0;
        result.cabecalho.matriz = GetEmpresaDaFilial(p.empresa);
        LimpaClausulaIn(1);
        for (double id : *request.idsFiliais) InsereClausulaIn(1, QVariant(id));
    } else {
        TQuery qid;
        qid.SQL.Assign(IdFilialSql());
        // This replaces the whole header, so title, reference and pending release have to be
        // filled in after it. An unknown or missing branch throws from here.
        result.cabecalho = StoreTrialBalanceBranches(qid, p);
    }

    QDate exInicio, exFim;
    // The first month lies in the fiscal year by construction, since the year was looked up by
    // that date, so only the end needs testing. With a year ending 31/12/2023, a range up to
    // 02/2024 compares 01/02/2024 and is refused. A company without a configuration for the first
    // month skips this limit.
    if (exercicio(p.empresa, inicio, exInicio, exFim) &&
        QDate(request.anoFinal, request.mesFinal, 1) > exFim)
        throw ETrialBalanceInput(
            QStringLiteral("O período de %1 a %2 passa do exercício de %3 a %4: informe meses de "
                           "um mesmo exercício.")
                .arg(de, ate, exInicio.toString(QStringLiteral("dd/MM/yyyy")),
                     exFim.toString(QStringLiteral("dd/MM/yyyy"))));

    for (int i = 0; i < meses; ++i) {
        // Months are counted from zero so that they wrap at December. Starting at 11/2023, i = 2
        // gives (10 + 2) % 12 + 1 = 1 for the month and 2023 + 12 / 12 = 2024 for the year.
        result.mes.push_back((p.mes - 1 + i) % 12 + 1);
        result.ano.push_back(p.ano + (p.mes - 1 + i) / 12);
    }
    result.cabecalho.titulo = QStringLiteral("Balancete Comparativo");
    {
        const QString primeiro = nomeMes(p.mes, p.ano);
        const QString ultimo = nomeMes(request.mesFinal, request.anoFinal);
        // The year is written once when both ends share it and after each month name otherwise.
        result.cabecalho.referencia =
            p.ano == request.anoFinal
                ? QStringLiteral("Referência: %1 a %2 de %3").arg(primeiro, ultimo).arg(p.ano)
                : QStringLiteral("Referência: %1 de %2 a %3 de %4")
                      .arg(primeiro)
                      .arg(p.ano)
                      .arg(ultimo)
                      .arg(request.anoFinal);
        // A single month would otherwise read as a range from a month to itself.
        if (meses == 1)
            result.cabecalho.referencia =
                QStringLiteral("Referência: %1 de %2").arg(primeiro).arg(p.ano);
    }

    // The company lines.
    {
        TQuery q;
        // The mask '09' pads the code to two digits and keeps a place for the sign, so company 5
        // reads "Empresa: ( 05) " followed by its name.
        q.SQL.Assign(QStringList{
            QStringLiteral("SELECT /*PRG # 8364*/ 'Empresa: (' || TO_CHAR(E.CODIGO_EMPRESA, '09') "
                           "|| ') ' || E.RAZAO_SOCIAL P_EMPRESA,"),
            QStringLiteral("       'CNPJ: ' || E.CGC P_CNPJ,"),
            QStringLiteral(
                "       'Inscr.Estadual: ' || E.INSCRICAO_ESTADUAL P_INSCRICAO_ESTADUAL"),
            QStringLiteral("  FROM VELOR_FIS.EMPRESA E WHERE E.CODIGO_EMPRESA = :P_CODIGO_EMPRESA"),
        });
        // This is the company the user chose, not the head office whose chart is used below.
        q.ParamByName(QStringLiteral("P_CODIGO_EMPRESA")).SetAsFloat(p.empresa);
        q.Open();
        // Without a row the three texts stay empty and the run goes on.
        if (!q.IsEmpty()) {
            result.empresa = q.FieldByName(QStringLiteral("P_EMPRESA")).AsString();
            result.cnpj = q.FieldByName(QStringLiteral("P_CNPJ")).AsString();
            result.inscricaoEstadual =
                q.FieldByName(QStringLiteral("P_INSCRICAO_ESTADUAL")).AsString();
        }
    }

    // Binds both the chart statement and the amounts statement. It walks the parameters a
    // statement really has, so the chart, which has only the head-office parameter, can share it.
    // A parameter added to either text needs its own branch here, because an unknown name is
    // passed over silently.
    auto bind = [&](TQuery& q) {
        for (int i = 0; i < q.Params.Count(); ++i) {
            TParam& prm = q.Params.Items(i);
            // Names are compared in upper case because the texts mix cases, as in :classificacao.
            const QString name = prm.Name().toUpper();
            // An absent classification or level is bound as null, not as an empty text or zero.
            // P_DATA_FINAL is the first day of the last month, not its last day, and any order
            // other than 'C' is sent as 'A'.
            if (name == QLatin1String("P_CODIGO_EMPRESA_MATRIZ"))
                prm.SetAsInteger(result.cabecalho.matriz);
            else if (name == QLatin1String("P_ORDEM"))
                prm.SetAsString(p.ordem == QLatin1Char('C') ? QStringLiteral("C")
                                                            : QStringLiteral("A"));
            else if (name == QLatin1String("P_DATA_INICIAL"))
                prm.SetAsDateTime(inicio);
            else if (name == QLatin1String("P_DATA_FINAL"))
                prm.SetAsDateTime(PrimeiroDiaDoMes(request.mesFinal, request.anoFinal));
            else if (name == QLatin1String("CLASSIFICACAO"))
                p.classificacao ? prm.SetAsString(*p.classificacao) : prm.Clear();
            else if (name == QLatin1String("P_NIVEL"))
                p.nivel ? prm.SetAsInteger(*p.nivel) : prm.Clear();
            else if (name == QLatin1String("P_ENCERRAMENTO"))
                prm.SetAsString(p.desconsiderarEncerramento ? QStringLiteral("S")
                                                            : QStringLiteral("N"));
            else if (name == QLatin1String("P_SEM_MOVIMENTO"))
                prm.SetAsString(p.ocultarSemMovimento ? QStringLiteral("S") : QStringLiteral("N"));
            else if (name == QLatin1String("P_TODAS"))
                prm.SetAsString(request.todasAsLinhas ? QStringLiteral("S") : QStringLiteral("N"));
        }
    };

    // The chart, and each account's parent: the longest classification of the chart that
    // begins the account's own and has a lower level.
    std::vector<QString> descricaoIndentada;
    // Maps an account code to its position in result.plano. Positions are kept instead of pointers
    // because the vector reallocates while it grows; descricaoIndentada is filled in step with it
    // and shares the same positions.
    QHash<std::int64_t, size_t> porCodigo;
    {
        QHash<QString, size_t> porClassificacao;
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
        for (q.First(); !q.Eof(); q.Next()) {
            ChartAccount a;
            // The code is read as a floating value and rounded to an integer; the row loop below
            // rounds the same way, so both sides give the same key.
            a.codigo = std::llround(codigo.AsFloat());
            a.classificacao = classificacao.AsString();
            a.analitica = filhos.AsInteger() == 0;
            a.conta = conta.AsString();
            a.descricao = descricaoConta.AsString();
            a.ativa = ativa.AsInteger() != 0;
            a.nivel = nivel.AsInteger();
            // Both maps take the size before the push, which is the position the account is about
            // to get. Moving the push_back above them would shift every entry by one.
            porClassificacao.insert(a.classificacao, result.plano.size());
            porCodigo.insert(a.codigo, result.plano.size());
            result.plano.push_back(a);
            descricaoIndentada.push_back(descricao.AsString());
        }
        // Collects the distinct classification lengths in use, so the parent search tries only
        // lengths that can match and needs no fixed width per level.
        QSet<qsizetype> distintos;
        for (const ChartAccount& a : result.plano) distintos.insert(a.classificacao.size());
        std::vector<qsizetype> tamanhos(distintos.begin(), distintos.end());
        std::sort(tamanhos.begin(), tamanhos.end());
        // Lengths are tried from longest to shortest, so the nearest ancestor wins. With lengths
        // 1, 3 and 5, an account "11201" skips 5, then tries "112", and falls back to "1" only if
        // "112" is missing or not of a lower level. This needs the complete chart, hence the
        // second pass.
        for (ChartAccount& a : result.plano)
            for (auto t = tamanhos.rbegin(); t != tamanhos.rend(); ++t) {
                // Only strictly shorter prefixes count; otherwise an account would find itself.
                if (*t >= a.classificacao.size()) continue;
                const auto it = porClassificacao.constFind(a.classificacao.left(*t));
                // The level test rejects a prefix that is an account of the same or a deeper
                // level. When nothing qualifies, classificacaoPai stays empty.
                if (it != porClassificacao.constEnd() && result.plano[*it].nivel < a.nivel) {
                    a.classificacaoPai = a.classificacao.left(*t);
                    break;
                }
            }
    }

    // The rows: the routine of the database, one row per listed row and month, in order.
    {
        TQuery q;
        q.SQL.Assign(YearStatementSql());
        bind(q);
        // Set before opening, as the rows are read just once, from first to last.
        q.UniDirectional = true;
        q.Open();
        TField& linha = q.FieldByName(QStringLiteral("LINHA"));
        TField& codigo = q.FieldByName(QStringLiteral("CODIGO_CONTA_CONTABIL"));
        TField& ativaF = q.FieldByName(QStringLiteral("CONTA_ATIVA_F"));
        TField& mes = q.FieldByName(QStringLiteral("MES"));
        using Coluna = std::pair<const char*, std::int64_t YearAmounts::*>;
        // Pairs each amount column of the statement with the member that receives it. A new amount
        // needs the column in YearStatementSql, a member in YearAmounts and an entry here.
        const Coluna colunas[] = {
            {"SALDO_ANTERIOR", &YearAmounts::saldoAnterior},
            {"DEBITO", &YearAmounts::debito},
            {"CREDITO", &YearAmounts::credito},
            {"DEBITO_TOTAL", &YearAmounts::debitoTotal},
            {"CREDITO_TOTAL", &YearAmounts::creditoTotal},
            {"DEBITO_ENCERRAMENTO", &YearAmounts::debitoEncerramento},
            {"CREDITO_ENCERRAMENTO", &YearAmounts::creditoEncerramento},
            {"SALDO_ANTERIOR_PROPRIO", &YearAmounts::saldoAnteriorProprio},
            {"DEBITO_TOTAL_PROPRIO", &YearAmounts::debitoProprio},
            {"CREDITO_TOTAL_PROPRIO", &YearAmounts::creditoProprio},
            {"DEBITO_ENCERRAMENTO_PROPRIO", &YearAmounts::debitoEncerramentoProprio},
            {"CREDITO_ENCERRAMENTO_PROPRIO", &YearAmounts::creditoEncerramentoProprio},
        };
        // The fields are looked up by name once, before the loop, instead of for every row and
        // month.
        std::vector<std::pair<TField*, std::int64_t YearAmounts::*>> campos;
        for (const Coluna& c : colunas)
            campos.emplace_back(&q.FieldByName(QString::fromLatin1(c.first)), c.second);
        const auto mesesCount = static_cast<size_t>(meses);
        for (q.First(); !q.Eof(); q.Next()) {
            const auto l = static_cast<size_t>(linha.AsInteger());
            const int m = mes.AsInteger();
            // MES is the zero-based index into the months of the range. A value outside it is
            // dropped before a row is started, which keeps the index below within bounds.
            if (m < 0 || m >= meses) continue;
            if (l >= result.linhas.size()) {
                const auto it = porCodigo.constFind(std::llround(codigo.AsFloat()));
                if (it == porCodigo.constEnd()) continue;
                const ChartAccount& C = result.plano[*it];
                YearRow r;
                r.classificacao = C.classificacao;
                r.conta = C.conta;
                r.descricao = descricaoIndentada[*it];
                r.descricaoConta = C.descricao;
                r.classificacaoPai = C.classificacaoPai;
                r.codigo = C.codigo;
                r.nivel = C.nivel;
                r.analitica = C.analitica;
                r.contaAtiva = C.ativa;
                // Taken from the statement's row, not from the chart: one account can be listed
                // once per activity flag, so a row is identified by its line and not by its
                // account code.
                r.subcontasAtivas = ativaF.AsInteger() != 0;
                // Every month starts at zero, so a month the statement does not return reads as no
                // balance and no movement. The equal length lets CheckYear index any row by month.
                r.meses.assign(mesesCount, YearAmounts());
                result.linhas.push_back(std::move(r));
            }
            YearAmounts& a = result.linhas.back().meses[static_cast<size_t>(m)];
            // Amounts are held in whole cents, so the sums and equality tests in CheckYear are
            // exact.
            for (const auto& [campo, membro] : campos) a.*membro = campo->AsCents();
        }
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
        // No row and a null DATAS both leave the value invalid, which is how the header says that
        // no release is pending.
        if (!l.IsEmpty() && !datas.IsNull()) result.cabecalho.liberacao = datas.AsString();
    }
    return result;
}

// A continuity break fails the range even when the monthly sums do not apply, while a month whose
// check does not apply counts as passed.
bool YearCheck::confere() const {
    if (!quebras.empty()) return false;
    for (const TrialBalanceCheck& c : meses)
        if (!c.confere()) return false;
    return true;
}

// RESULT must be the one CheckYear was given, because months and rows are found in it by position.
// Gives one line per month, then either a single continuity line or a count followed by one line
// per break.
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
        // Cannot wrap below zero, since CheckYear records breaks from the second month on.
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

// Makes two independent checks. The level-1 sums need the full chart, so a classification filter
// or level limit turns them off; continuity compares a row only with itself and therefore runs for
// every request.
YearCheck CheckYear(const YearResult& result, const YearRequest& request) {
    YearCheck check;
    const bool aplica = !request.pedido.classificacao && !request.pedido.nivel;
    for (size_t i = 0; i < result.meses(); ++i) {
        TrialBalanceCheck c;
        c.aplica = aplica;
        if (aplica)
            for (const YearRow& r : result.linhas) {
                // Level-1 rows already contain the sums of the accounts below them, so adding
                // deeper rows would count the same amounts again.
                if (r.nivel != 1) continue;
                const YearAmounts& a = r.meses[i];
                c.debitos += a.debito;
                c.creditos += a.credito;
                c.saldoAnteriorNivel1 += a.saldoAnterior;
                c.saldoAtualNivel1 += a.saldoAtual();
            }
        // Added even when the check does not apply, so that position i here stays month i of the
        // result, as texto expects.
        check.meses.push_back(c);
    }
    for (size_t l = 0; l < result.linhas.size(); ++l) {
        const YearRow& r = result.linhas[l];
        // Starts at the second month because the first has no predecessor; a range of one month
        // compares nothing.
        for (size_t i = 1; i < result.meses(); ++i) {
            const std::int64_t fechamento = r.meses[i - 1].saldoFinal();
            // A month closing at 10000 cents followed by one opening at 9000 records the row, the
            // later month's position and both amounts. The comparison has no tolerance: one cent
            // is a break.
            if (fechamento != r.meses[i].saldoAnterior)
                check.quebras.push_back({l, i, fechamento, r.meses[i].saldoAnterior});
        }
    }
    return check;
}

}  // namespace trial_balance

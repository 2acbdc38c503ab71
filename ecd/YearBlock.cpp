// The ECD block I of a legal entity's year, from the year statement.
#include "ecd/YearBlock.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <vector>

#include "ecd/BlockWriter.h"
#include "platform/core/BesideFile.h"
#include "platform/core/SystemReason.h"
#include "platform/db/DB.h"
#include "platform/db/SqlText.h"
#include "routines/U_VELOR.h"
#include "trial_balance/TrialBalanceStatements.h"
#include "trial_balance/YearStatement.h"

namespace ecd {

namespace {

using db::lines;

// clang-format off
QStringList EmpresaSql() {
    return lines({
        "SELECT E.RAZAO_SOCIAL, E.CGC",
        "  FROM VELOR_FIS.EMPRESA E",
        " WHERE E.CODIGO_EMPRESA = :CODIGO_EMPRESA",
    });
}

QStringList FiliaisSql() {
    return lines({
        "SELECT F.ID_FILIAL, F.CODIGO_FILIAL, F.CODIGO_EMPRESA_FILIAL, E.RAZAO_SOCIAL, E.CGC",
        "  FROM VELOR_FIS.FILIAL F",
        "  JOIN VELOR_FIS.EMPRESA E ON E.CODIGO_EMPRESA = F.CODIGO_EMPRESA_FILIAL",
        " WHERE F.CODIGO_EMPRESA = :CODIGO_EMPRESA",
        " ORDER BY F.CODIGO_FILIAL",
    });
}

QStringList NaturezasSql() {
    return lines({
        "SELECT N.PREFIXO, N.NATUREZA",
        "  FROM VELOR_FIS.NATUREZA_CONTA N",
        " WHERE N.CODIGO_EMPRESA = :CODIGO_EMPRESA",
    });
}

QStringList FimExercicioSql() {
    return lines({
        "SELECT C.DATA_FINAL",
        "  FROM VELOR_FIS.CONFIGURACAO_EXERCICIO C",
        " WHERE C.CODIGO_EMPRESA = :CODIGO_EMPRESA",
        "   AND :DATA BETWEEN C.DATA_INICIO AND C.DATA_FINAL",
    });
}
// clang-format on

// The first eight digits of a CNPJ of 14 digits (with or without its mask), else empty.
QString cnpjRoot(const QString& cnpj) {
    QString digits;
    for (QChar c : cnpj)
        if (c.isDigit()) digits += c;
    return digits.size() == 14 ? digits.left(8) : QString();
}

struct Company {
    QString name, cgc;
};

Company company(int code) {
    TQuery q;
    q.SQL.Assign(EmpresaSql());
    q.ParamByName(QStringLiteral("CODIGO_EMPRESA")).SetAsInteger(code);
    q.Open();
    if (q.IsEmpty()) return {};
    return {q.FieldByName(QStringLiteral("RAZAO_SOCIAL")).AsString().trimmed(),
            q.FieldByName(QStringLiteral("CGC")).AsString().trimmed()};
}

// The CNPJ root of the legal entity MATRIZ; throws EEcdInput when it has none.
QString legalEntityRoot(int matriz) {
    const Company head = company(matriz);
    const QString root = cnpjRoot(head.cgc);
    if (root.isEmpty())
        throw EEcdInput(QStringLiteral("A empresa %1 não tem um CNPJ de 14 dígitos (\"%2\"): as "
                                       "filiais do ECD são as de mesma raiz de CNPJ da matriz.")
                            .arg(matriz)
                            .arg(head.cgc));
    return root;
}

// One branch of MATRIZ's books: its code and its company.
struct Branch {
    double id = 0;
    int code = 0, empresa = 0;
    QString name, cgc;
};

std::vector<Branch> branchesOf(int matriz) {
    TQuery f;
    f.SQL.Assign(FiliaisSql());
    f.ParamByName(QStringLiteral("CODIGO_EMPRESA")).SetAsInteger(matriz);
    f.Open();
    std::vector<Branch> all;
    for (f.First(); !f.Eof(); f.Next())
        all.push_back({f.FieldByName(QStringLiteral("ID_FILIAL")).AsFloat(),
                       f.FieldByName(QStringLiteral("CODIGO_FILIAL")).AsInteger(),
                       f.FieldByName(QStringLiteral("CODIGO_EMPRESA_FILIAL")).AsInteger(),
                       f.FieldByName(QStringLiteral("RAZAO_SOCIAL")).AsString().trimmed(),
                       f.FieldByName(QStringLiteral("CGC")).AsString().trimmed()});
    return all;
}

// Refuses a company that keeps no books of its own (its chart is MATRIZ's): what it is,
// and where its block comes from.
[[noreturn]] void refuseCompanyWithoutOwnBooks(int empresa, int matriz) {
    const Company c = company(empresa);
    const Company head = company(matriz);
    int code = -1;
    for (const Branch& b : branchesOf(matriz))
        if (b.empresa == empresa) code = b.code;
    const QString who =
        QStringLiteral("A empresa %1 (%2, CNPJ %3)").arg(empresa).arg(c.name, c.cgc);
    const QString where =
        code >= 0
            ? QStringLiteral(
                  "é a filial %1 nos livros da empresa %2 (%3), com o plano de "
                  "contas dela")
                  .arg(code)
                  .arg(matriz)
                  .arg(head.name)
            : QStringLiteral("usa o plano de contas da empresa %1 (%2)").arg(matriz).arg(head.name);
    const QString root = cnpjRoot(c.cgc), headRoot = cnpjRoot(head.cgc);
    const QString unknown = QStringLiteral("desconhecida");
    if (!root.isEmpty() && root == headRoot)
        throw EEcdInput(QStringLiteral("%1 %2, da mesma pessoa jurídica (raiz de CNPJ %3): o ECD "
                                       "é escriturado pela matriz, --empresa %4, cujo bloco I a "
                                       "inclui.")
                            .arg(who, where, root)
                            .arg(matriz));
    throw EEcdInput(
        QStringLiteral("%1 %2, mas é outra pessoa jurídica (raiz de CNPJ %3; a da empresa %4 é "
                       "%5): o bloco I da empresa %4 a deixa de fora, e estes livros não formam "
                       "um ECD dela. O ECD da empresa %6 é escriturado pelos livros dela mesma, em "
                       "que ela é a matriz, com plano de contas próprio (--empresa %6 nesses "
                       "livros).")
            .arg(who, where, root.isEmpty() ? unknown : root)
            .arg(matriz)
            .arg(headRoot.isEmpty() ? unknown : headRoot)
            .arg(empresa));
}

// Refuses a branch typed in FILIAIS whose company has another CNPJ root than the head
// office of MATRIZ: the block is one legal entity's. Codes the books do not know are left to
// the trial balance's check.
void refuseOtherLegalEntities(int matriz, const QStringList& filiais) {
    const QString root = legalEntityRoot(matriz);
    const std::vector<Branch> all = branchesOf(matriz);
    for (const QString& typed : filiais) {
        bool ok = false;
        const int code = typed.trimmed().toInt(&ok);
        if (!ok || code == 0) continue;
        for (const Branch& b : all) {
            if (b.code != code || cnpjRoot(b.cgc) == root) continue;
            const QString other = cnpjRoot(b.cgc);
            throw EEcdInput(
                QStringLiteral("A filial %1 é a empresa %2 (%3, CNPJ %4), outra pessoa jurídica: "
                               "a raiz de seu CNPJ, %5, não é a da matriz, %6. O bloco I do ECD é "
                               "de uma só pessoa jurídica: informe só filiais da raiz %6 (sem "
                               "--filiais, a matriz e todas elas).")
                    .arg(code)
                    .arg(b.empresa)
                    .arg(b.name, b.cgc, other.isEmpty() ? QStringLiteral("desconhecida") : other,
                         root));
        }
    }
}

}  // namespace

std::map<double, int> EcdBranches(int matriz) {
    const QString root = legalEntityRoot(matriz);
    std::map<double, int> branches{{0.0, 0}};
    for (const Branch& b : branchesOf(matriz))
        if (cnpjRoot(b.cgc) == root) branches[b.id] = b.code;
    return branches;
}

EcdNatures::EcdNatures(int matriz) {
    TQuery q;
    q.SQL.Assign(NaturezasSql());
    q.ParamByName(QStringLiteral("CODIGO_EMPRESA")).SetAsInteger(matriz);
    q.Open();
    for (q.First(); !q.Eof(); q.Next())
        m_byPrefix[q.FieldByName(QStringLiteral("PREFIXO")).AsString()] =
            q.FieldByName(QStringLiteral("NATUREZA")).AsString();
}

QString EcdNatures::of(const QString& classificacao, const QString& account) const {
    for (qsizetype n = classificacao.size(); n > 0; --n) {
        auto it = m_byPrefix.find(classificacao.left(n));
        if (it != m_byPrefix.end()) return it->second;
    }
    throw EEcdInput(QStringLiteral("A conta %1 não tem natureza para o ECD: nenhum prefixo de sua "
                                   "classificação está na tabela de naturezas da empresa "
                                   "(VELOR_FIS.NATUREZA_CONTA).")
                        .arg(account));
}

namespace {

// One account's own amounts of one month, in cents, debit positive.
struct Own {
    std::int64_t abertura = 0, debitos = 0, creditos = 0, antesDoEncerramento = 0;
    std::int64_t fechamento() const { return abertura + debitos - creditos; }
    bool vazio() const { return abertura == 0 && debitos == 0 && creditos == 0; }
    Own& operator+=(const Own& o) {
        abertura += o.abertura;
        debitos += o.debitos;
        creditos += o.creditos;
        antesDoEncerramento += o.antesDoEncerramento;
        return *this;
    }
};

// The last day of the fiscal year of MATRIZ holding DAY: DATA_FINAL of its configuration,
// or 31/12 of DAY's year when there is none.
QDate fimDoExercicio(int matriz, const QDate& day) {
    TQuery q;
    q.SQL.Assign(FimExercicioSql());
    q.ParamByName(QStringLiteral("CODIGO_EMPRESA")).SetAsInteger(matriz);
    q.ParamByName(QStringLiteral("DATA")).SetAsDateTime(QDateToDateTime(day));
    q.Open();
    if (q.IsEmpty() || q.FieldByName(QStringLiteral("DATA_FINAL")).IsNull())
        return QDate(day.year(), 12, 31);
    return DateTimeToQDateTime(q.FieldByName(QStringLiteral("DATA_FINAL")).AsDateTime()).date();
}

// Each account's own amounts per month of YEAR, as the year statement gives them beside its
// sub-tree's (on the row of its own activity flag). Every account of CHART has an entry.
std::map<QString, std::vector<Own>> ownAmounts(
    const trial_balance::YearResult& year,
    const std::map<QString, const trial_balance::ChartAccount*>& chart) {
    const size_t months = year.meses();
    std::map<QString, std::vector<Own>> own;
    for (const auto& [classificacao, account] : chart) own[classificacao].resize(months);
    for (const trial_balance::YearRow& r : year.linhas) {
        std::vector<Own>& amounts = own[r.classificacao];
        amounts.resize(months);
        for (size_t m = 0; m < months; ++m) {
            const trial_balance::YearAmounts& v = r.meses[m];
            amounts[m] += Own{v.saldoAnteriorProprio, v.debitoProprio, v.creditoProprio,
                              v.saldoAntesDoEncerramentoProprio()};
        }
    }
    return own;
}

// Differences named in the refusal; the rest are counted.
constexpr int kDivergenciasNaMensagem = 10;

// Proves every month of YEAR (whose run left the block's branches under key 1) against the
// journal, as the month's trial balance --check does; throws EEcdInput naming each account,
// branch and month whose balances disagree, with both amounts.
void proveAgainstTheJournal(const trial_balance::YearResult& year, const EcdRequest& request) {
    std::vector<trial_balance::TrialBalanceCheck> months(year.meses());
    for (trial_balance::TrialBalanceCheck& c : months) c.aplica = true;
    trial_balance::ConfereMesesComDiario(months, request.de, request.ano, year.cabecalho.matriz);
    QStringList named;
    int total = 0;
    for (const trial_balance::TrialBalanceCheck& c : months)
        for (const trial_balance::JournalDifference& d : c.divergencias)
            if (++total <= kDivergenciasNaMensagem)
                named << QStringLiteral("%1/%2: %3")
                             .arg(c.mes, 2, 10, QLatin1Char('0'))
                             .arg(c.ano)
                             .arg(d.texto());
    if (total == 0) return;
    QString message = QStringLiteral("os saldos divergem do diário em %1 ponto(s): %2")
                          .arg(total)
                          .arg(named.join(QStringLiteral("; ")));
    if (total > named.size()) message += QStringLiteral(" (e mais %1)").arg(total - named.size());
    throw EEcdInput(message + QStringLiteral("; nenhum arquivo foi gravado."));
}

QString dateText(const QDate& d) { return d.toString(QStringLiteral("dd/MM/yyyy")); }

// An amount as the trial balance prints it, for messages: "558.763,91 D".
QString amountText(std::int64_t cents) {
    QString digits = formatAmount(cents);  // "558763,91"
    for (qsizetype at = digits.indexOf(QLatin1Char(',')) - 3; at > 0; at -= 3)
        digits.insert(at, QLatin1Char('.'));
    return digits + QLatin1Char(' ') + formatSide(cents);
}

QString branchList(const QList<int>& codes) {
    QStringList out;
    for (int c : codes) out << QString::number(c);
    return out.join(QStringLiteral(", "));
}

}  // namespace

EcdResult BuildEcdBlock(const EcdRequest& request) {
    using namespace trial_balance;
    EcdResult out;
    // The months, the closing month and the chart come from one state of the books.
    const TReadRun run;
    const int matriz = GetEmpresaDaFilial(request.empresa);
    if (matriz != static_cast<int>(request.empresa))
        refuseCompanyWithoutOwnBooks(static_cast<int>(request.empresa), matriz);
    out.inicio = QDate(request.ano, request.de, 1);
    out.fim = QDate(request.ano, request.ate, 1);
    out.fim = out.fim.addDays(out.fim.daysInMonth() - 1);

    // The books: the legal entity's branches, or the lines typed, checked as the trial
    // balance checks them.
    YearRequest y;
    y.pedido.empresa = matriz;
    y.pedido.mes = request.de;
    y.pedido.ano = request.ano;
    y.pedido.desconsiderarEncerramento = false;
    y.pedido.ocultarSemMovimento = false;
    y.mesFinal = request.ate;
    y.anoFinal = request.ano;
    y.todasAsLinhas = true;
    if (request.filiais.isEmpty()) {
        std::vector<double> ids;
        for (const auto& [id, code] : EcdBranches(matriz)) {
            ids.push_back(id);
            out.filiais << code;
        }
        std::sort(out.filiais.begin(), out.filiais.end());
        y.idsFiliais = ids;
        y.pedido.filiais = QStringList{QStringLiteral("0")};  // not read with idsFiliais
    } else {
        refuseOtherLegalEntities(matriz, request.filiais);
        y.pedido.filiais = request.filiais;
        for (const QString& line : request.filiais)
            if (!line.trimmed().isEmpty()) out.filiais << line.trimmed().toInt();
    }
    // The months with the closing entries in their totals, from the daily totals, and the
    // closing entries themselves (from the journal), each account's own beside its sub-tree's.
    // The books' readings and the lines are let go before the block is verified.
    {
        const YearResult year = RunYearStatement(y);
        const size_t months = year.meses();
        proveAgainstTheJournal(year, request);
        std::map<QString, const ChartAccount*> chart;
        for (const ChartAccount& a : year.plano) chart[a.classificacao] = &a;
        const std::map<QString, std::vector<Own>> own = ownAmounts(year, chart);

        const EcdNatures natures(matriz);
        auto label = [&](const ChartAccount& a) {
            return a.classificacao + QLatin1Char(' ') + a.descricao.trimmed();
        };
        BlockWriter w;
        std::set<QString> named;  // accounts the balances name, for I050
        std::vector<std::pair<QDate, std::vector<const ChartAccount*>>> periods;

        // I150/I155: every month, every analytic account with a balance or movement.
        for (size_t m = 0; m < months; ++m) {
            const QDate start(year.ano[m], year.mes[m], 1);
            std::vector<const ChartAccount*> listed;
            for (const ChartAccount& a : year.plano)
                if (a.analitica && !own.at(a.classificacao)[m].vazio()) {
                    listed.push_back(&a);
                    named.insert(a.classificacao);
                }
            periods.push_back({start, listed});
        }
        // A month without a balance to list: the validator's refusal, said once for the range.
        std::vector<QDate> empty;
        for (const auto& [start, listed] : periods)
            if (listed.empty()) empty.push_back(start);
        if (!empty.empty()) {
            QStringList months;
            for (size_t i = 0; i < empty.size();) {
                size_t j = i;
                while (j + 1 < empty.size() && empty[j + 1] == empty[j].addMonths(1)) ++j;
                const QString first = empty[i].toString(QStringLiteral("MM/yyyy"));
                months << (j == i ? first
                                  : QStringLiteral("%1 a %2").arg(
                                        first, empty[j].toString(QStringLiteral("MM/yyyy"))));
                i = j + 1;
            }
            throw EEcdInput(QStringLiteral("Não há saldos nem movimento nas filiais %1 em %2: o "
                                           "bloco I pede ao menos um saldo (I155) em cada mês. "
                                           "Nenhum arquivo foi gravado.")
                                .arg(branchList(out.filiais), months.join(QStringLiteral(", "))));
        }
        // I355: the analytic result accounts' balances before the closing entries, when the
        // fiscal year closes within the range.
        const QDate closing = fimDoExercicio(matriz, out.inicio);
        std::vector<std::pair<const ChartAccount*, std::int64_t>> results;
        if (closing >= out.inicio && closing <= out.fim) {
            out.encerramento = closing;
            const auto m = static_cast<size_t>(closing.month() - request.de);
            for (const ChartAccount& a : year.plano) {
                if (!a.analitica) continue;
                const std::int64_t before = own.at(a.classificacao)[m].antesDoEncerramento;
                if (before == 0 || natures.of(a.classificacao, label(a)) != QLatin1String("04"))
                    continue;
                results.push_back({&a, before});
                named.insert(a.classificacao);
            }
            // The result accounts end the closing month at zero, or the year is not closed.
            std::int64_t remaining = 0;
            bool closed = false;
            for (const ChartAccount& a : year.plano) {
                if (!a.analitica) continue;
                const Own& v = own.at(a.classificacao)[m];
                if (v.fechamento() == 0 && v.antesDoEncerramento == 0) continue;
                if (natures.of(a.classificacao, label(a)) != QLatin1String("04")) continue;
                remaining += v.fechamento();
                closed = closed || v.fechamento() != v.antesDoEncerramento;
            }
            if (remaining != 0) {
                const QString day = dateText(closing);
                QString why = closed
                                  ? QStringLiteral(
                                        "O encerramento de %1 não zera as contas de resultado "
                                        "(natureza 04): após os lançamentos de encerramento, seus "
                                        "saldos somam %2.")
                                        .arg(day, amountText(remaining))
                                  : QStringLiteral(
                                        "O exercício não está encerrado em %1: não há lançamentos "
                                        "de encerramento, e as contas de resultado (natureza 04) "
                                        "terminam o mês com saldos que somam %2.")
                                        .arg(day, amountText(remaining));
                if (closing.month() > request.de)
                    why += QStringLiteral(" Para gravar os meses anteriores, use --ate %1.")
                               .arg(closing.month() - 1);
                throw EEcdInput(why + QStringLiteral(" Nenhum arquivo foi gravado."));
            }
        }
        // I050: the accounts named and their superiors, in classification order. The superior
        // is the account's parent in the chart (ChartAccount::classificacaoPai).
        auto superior = [&](const QString& c) { return chart.at(c)->classificacaoPai; };
        std::set<QString> declared;
        for (const QString& c : named)
            for (QString at = c; !at.isEmpty() && declared.insert(at).second;) at = superior(at);
        const QString dtAlt = formatDate(out.inicio);
        for (const QString& c : declared) {
            const ChartAccount& a = *chart.at(c);
            w.add(
                QStringLiteral("I050"),
                {dtAlt, natures.of(a.classificacao, label(a)),
                 a.analitica ? QStringLiteral("A") : QStringLiteral("S"), QString::number(a.nivel),
                 a.classificacao, superior(a.classificacao), a.descricao.trimmed()},
                label(a));
        }
        for (size_t m = 0; m < months; ++m) {
            const QDate& start = periods[m].first;
            w.add(QStringLiteral("I150"),
                  {formatDate(start), formatDate(start.addDays(start.daysInMonth() - 1))});
            for (const ChartAccount* a : periods[m].second) {
                const Own& v = own.at(a->classificacao)[m];
                w.add(QStringLiteral("I155"),
                      {a->classificacao, QString(), formatAmount(v.abertura),
                       formatSide(v.abertura), formatAmount(v.debitos), formatAmount(v.creditos),
                       formatAmount(v.fechamento()), formatSide(v.fechamento())},
                      label(*a));
            }
        }
        if (out.encerramento) {
            w.add(QStringLiteral("I350"), {formatDate(*out.encerramento)});
            for (const auto& [a, before] : results)
                w.add(QStringLiteral("I355"),
                      {a->classificacao, QString(), formatAmount(before), formatSide(before)},
                      label(*a));
        }

        out.block = w.finish();
    }
    out.verification = verifyBlock(out.block);
    if (!out.verification.ok())
        throw EEcdRejected(QStringLiteral("o bloco I não passou na verificação (erros: %1); nenhum "
                                          "arquivo foi gravado.")
                               .arg(out.verification.errors()),
                           out.verification);
    return out;
}

void SaveEcdBlock(const QByteArray& block, const QString& path) {
    TBesideFile beside(path);
    for (qsizetype done = 0; done < block.size();) {
        const ssize_t n = ::write(beside.handle(), block.constData() + done,
                                  static_cast<size_t>(block.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)  // a write of nothing: no room left
            throw EWriteError(path,
                              QString::fromStdString(SystemReasonText(n < 0 ? errno : ENOSPC)));
        done += n;
    }
    beside.commit();
}

}  // namespace ecd

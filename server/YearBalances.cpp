// SALDOS_MESES(first day, last month's first day, head office, key, classification filter,
// level, closing mode, hiding, order, all rows): the trial balance of every month of a range,
// rolled up the chart, as a table function. One row per listed row of the monthly trial
// balance (an account C up to the level limit, once per activity flag of the accounts F of
// its sub-tree that pass the filter) and month, in the monthly order, with the month's
// balance before it, its debits and credits as the month's trial balance takes them (without
// the closing entries and the entries without origin when the closing mode is 'S'), its
// current balance, its debits and credits with every entry (the daily totals), its closing
// entries (origin 9, from the journal), and the same for the account's own postings (on the
// row of its own activity flag, when it passes the filter; 0 on the other).
//
// A row is listed when a month lists it as the monthly statement does (a balance or a
// movement, or with hiding 'N' an active account in an active group), or every row with all
// rows 'S'. The branches are those of key KEY of the key list: the balance before a month
// sums the running balances of the branches of the table of branches listed there (and the
// head office when 0 is), the movement the daily totals and journal items whose branch
// (NVL 0) is listed, as the monthly statement reads them.
//
// Each month's opening is the running balance before its first day, read for that day (the
// rows of the range's days after one seek per account and branch), never the previous
// month's closing carried over, so that continuity between months proves something. The
// month's movement comes from one reading of the range's daily totals; the closing entries
// from the range's entries of origin 9 (an index of their own); without them ('S') from the
// range's journal. Amounts are cents rounded per stored value and summed exactly, as SUM
// adds them; a sum beyond 10.000.000.000.000,00 is refused.
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "server/RowScan.h"

namespace server::detail {

namespace {

constexpr std::int64_t kMaxCents = 1'000'000'000'000'000;
constexpr const char* kOverflow =
    "ORA-01426: estouro numérico: soma maior que 10.000.000.000.000,00 em valor absoluto";

// One month of one account or row, in cents, debit positive.
struct Amounts {
    std::int64_t anterior = 0;
    std::int64_t debito = 0, credito = 0;            // as the month's trial balance takes them
    std::int64_t debitoTotal = 0, creditoTotal = 0;  // every entry
    std::int64_t debitoEnc = 0, creditoEnc = 0;      // closing entries (origin 9)

    void add(const Amounts& o) {
        const std::int64_t* from = &o.anterior;
        std::int64_t* to = &anterior;
        for (int i = 0; i < 7; ++i)
            if (__builtin_add_overflow(to[i], from[i], &to[i])) throw DbError(kOverflow);
    }
    bool listed() const { return anterior != 0 || debito != 0 || credito != 0; }
};

struct Args {
    int y0 = 0, m0 = 0, months = 0;
    std::int64_t company = 0, key = 0;
    std::string filter;            // empty: none
    std::optional<int> level;      // deepest level listed
    bool semEncerramento = false;  // 'S'
    bool ocultar = true;           // 'S'
    bool alfabetica = false;       // order other than 'C'
    bool todas = false;            // 'S'
};

struct Account {
    std::int64_t code = 0;
    std::string cls, ordem;
    int nivel = 0;
    bool ativa = false, filtrada = false;
};

// One listed row: its account, its group's flag, and its months (rolled up, then own).
struct Row {
    std::int64_t account = 0;
    bool ativaF = false;
    std::vector<Amounts> months, own;
};

std::string trimBlanks(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && s[b] == ' ') ++b;
    while (e > b && s[e - 1] == ' ') --e;
    return s.substr(b, e - b);
}

// The month of an ISO date text within the range, or -1 outside it; a time of day after
// midnight of a month's last day is outside, as BETWEEN first and last day leaves it.
struct Months {
    int y0, m0, count;
    std::vector<std::string> lastDays;  // "YYYY-MM-DD 00:00:00" of each month
    Months(int y, int m, int n) : y0(y), m0(m), count(n) {
        for (int i = 0; i < n; ++i) {
            const int yy = y + (m - 1 + i) / 12, mm = (m - 1 + i) % 12 + 1;
            lastDays.push_back(isoDay(yy, mm, daysInMonth(yy, mm)));
        }
    }
    int of(sqlite3_value* date) const {
        const auto* t = reinterpret_cast<const char*>(sqlite3_value_text(date));
        const int n = sqlite3_value_bytes(date);
        if (!t || n < 10 || t[4] != '-' || t[7] != '-') return -1;
        const int y = (t[0] - '0') * 1000 + (t[1] - '0') * 100 + (t[2] - '0') * 10 + (t[3] - '0');
        const int m = (t[5] - '0') * 10 + (t[6] - '0');
        const int i = (y - y0) * 12 + m - m0;
        if (i < 0 || i >= count) return -1;
        const std::string& last = lastDays[static_cast<size_t>(i)];
        if (std::memcmp(t, last.data(), std::min<size_t>(static_cast<size_t>(n), last.size())) >
                0 ||
            (static_cast<size_t>(n) > last.size() && std::memcmp(t, last.data(), last.size()) == 0))
            return -1;
        return i;
    }
};

std::vector<Row> compute(ScanContext& context, const Args& a) {
    Connection::Impl& impl = context.connection->impl();
    const Months months(a.y0, a.m0, a.months);
    const auto nMonths = static_cast<size_t>(a.months);

    // Branches: running balances by branch argument (listed branches of the table, the head
    // office as 1), movement by branch id (NVL 0) as listed.
    std::vector<std::int64_t> arguments;
    {
        Stmt& b = impl.cached(
            "SELECT FI.ID_FILIAL + 1 FROM VELOR_FIS_FILIAL FI WHERE FI.ID_FILIAL IN "
            "(SELECT NUMERO FROM VELOR_CLAUSULA_IN WHERE CHAVE = ?1) "
            "UNION ALL SELECT 1 WHERE 0 IN (SELECT NUMERO FROM VELOR_CLAUSULA_IN WHERE CHAVE = "
            "?1)");
        b.reset().bind(1, a.key);
        while (b.step()) arguments.push_back(b.int64(0));
        b.reset();
    }
    IdSlots listedIds;
    {
        Stmt& k = impl.cached(
            "SELECT DISTINCT CAST(NUMERO AS INTEGER) FROM VELOR_CLAUSULA_IN WHERE CHAVE = ?1 "
            "AND NUMERO = CAST(NUMERO AS INTEGER)");
        k.reset().bind(1, a.key);
        while (k.step()) listedIds.add(k.int64(0), 0);
        k.reset();
        listedIds.seal();
    }
    auto branchListed = [&](sqlite3_value* id) {
        if (sqlite3_value_type(id) == SQLITE_NULL) return listedIds.find(0) >= 0;
        const double d = sqlite3_value_double(id);
        const auto i = static_cast<std::int64_t>(d);
        return static_cast<double>(i) == d && listedIds.find(i) >= 0;
    };

    // The chart, in classification order (bytes).
    std::vector<Account> chart;
    std::vector<std::string> descricao;
    std::vector<bool> temConta;
    {
        Stmt& c = impl.cached(
            "SELECT CODIGO_CONTA_CONTABIL, CLASSIFICACAO, CONTA, DESCRICAO, ATIVA "
            "FROM VELOR_FIS_CONTA_CONTABIL WHERE CODIGO_EMPRESA = ?1 ORDER BY CLASSIFICACAO");
        c.reset().bind(1, a.company);
        while (c.step()) {
            Account acc;
            acc.code = c.int64(0);
            acc.cls = c.text(1);
            acc.ativa = !c.isNull(4) && c.real(4) != 0;
            acc.nivel = acc.cls.empty()
                            ? 0
                            : 1 + static_cast<int>(std::count(acc.cls.begin(), acc.cls.end(), '.'));
            acc.filtrada = a.filter.empty() || acc.cls.compare(0, a.filter.size(), a.filter) == 0;
            temConta.push_back(!c.isNull(2) && c.real(2) != 0);
            descricao.push_back(c.text(3));
            chart.push_back(std::move(acc));
        }
        c.reset();
    }
    const size_t n = chart.size();
    std::unordered_map<std::string, size_t> byCls;
    std::vector<size_t> lengths;
    for (size_t i = 0; i < n; ++i) {
        byCls.emplace(chart[i].cls, i);
        lengths.push_back(chart[i].cls.size());
    }
    std::sort(lengths.begin(), lengths.end());
    lengths.erase(std::unique(lengths.begin(), lengths.end()), lengths.end());
    // Sort keys: with sub-accounts when an account's classification followed by '.' begins
    // another's ("cls." < x < "cls/").
    for (size_t i = 0; i < n; ++i) {
        Account& acc = chart[i];
        if (!a.alfabetica) {
            acc.ordem = acc.cls;
            continue;
        }
        const std::string lo = acc.cls + '.', hi = acc.cls + '/';
        const auto it = std::upper_bound(
            chart.begin(), chart.end(), lo,
            [](const std::string& v, const Account& x) { return v.compare(x.cls) < 0; });
        const bool filhos = it != chart.end() && it->cls.compare(hi) < 0;
        if (!filhos && temConta[i] && acc.nivel >= 5) {
            const size_t dot = acc.cls.rfind('.');
            acc.ordem = (dot == std::string::npos ? std::string() : acc.cls.substr(0, dot + 1)) +
                        trimBlanks(descricao[i]);
        } else {
            acc.ordem = acc.cls;
        }
    }

    // Each filtered account's own amounts per month.
    IdSlots slots;
    for (size_t i = 0; i < n; ++i)
        if (chart[i].filtrada) slots.add(chart[i].code, static_cast<int>(i));
    slots.seal();
    std::vector<Amounts> own(n * nMonths);
    auto at = [&](size_t account, int month) -> Amounts& {
        return own[account * nMonths + static_cast<size_t>(month)];
    };
    auto slotOf = [&](sqlite3_value* code) {
        return sqlite3_value_type(code) == SQLITE_NULL ? -1 : slots.find(sqlite3_value_int64(code));
    };
    auto addTo = [](std::int64_t& to, std::int64_t v) {
        if (__builtin_add_overflow(to, v, &to)) throw DbError(kOverflow);
    };

    // Balances before each month: per account and branch, the range's running balances from
    // the last month backwards, and the one before the range.
    std::vector<std::int64_t> firstDays;
    for (int i = 0; i < a.months; ++i)
        firstDays.push_back(daysFromCivil(a.y0 + (a.m0 - 1 + i) / 12, (a.m0 - 1 + i) % 12 + 1, 1));
    {
        Stmt& s = impl.cached(
            "SELECT DIA, SALDO_CENTAVOS FROM VELOR_FIS_SALDO_ACUMULADO "
            "WHERE CODIGO_CONTA_CONTABIL = ?1 AND FILIAL = ?2 AND DIA < ?3 ORDER BY DIA DESC");
        for (size_t i = 0; i < n; ++i) {
            if (!chart[i].filtrada) continue;
            for (std::int64_t arg : arguments) {
                s.reset().bind(1, chart[i].code).bind(2, arg).bind(3, firstDays.back());
                int m = a.months - 1;
                while (m >= 0 && s.step()) {
                    const std::int64_t day = s.int64(0), cents = s.int64(1);
                    while (m >= 0 && day < firstDays[static_cast<size_t>(m)])
                        addTo(at(i, m--).anterior, cents);
                }
                s.reset();
            }
        }
    }

    // The months' daily totals.
    const std::string first = isoDay(a.y0, a.m0, 1), last = months.lastDays.back();
    scan(
        context,
        "SELECT VELOR_LINHAS(CODIGO_CONTA_CONTABIL, ID_FILIAL, DATA, TOTAL_DEBITO, TOTAL_CREDITO) "
        "FROM VELOR_FIS_SALDO_CONTA WHERE DATA BETWEEN ?1 AND ?2",
        [&](Stmt& s) { s.bind(1, first).bind(2, last); },
        [&](sqlite3_value** v) {
            const int slot = slotOf(v[0]);
            if (slot < 0 || !branchListed(v[1])) return;
            const int m = months.of(v[2]);
            if (m < 0) return;
            Amounts& x = at(static_cast<size_t>(slot), m);
            addTo(x.debitoTotal, centsOf(v[3]));
            addTo(x.creditoTotal, centsOf(v[4]));
        });

    // The journal: the closing entries, or with the closing mode 'S' every entry of the range
    // (the month's debits and credits then come from the entries of an origin other than 9).
    auto journal = [&](sqlite3_value** v) {
        const int slot = slotOf(v[2]);
        if (slot < 0 || !branchListed(v[3])) return;
        const int m = months.of(v[0]);
        if (m < 0 || sqlite3_value_type(v[1]) == SQLITE_NULL) return;
        const bool closing = sqlite3_value_double(v[1]) == 9.0;
        const auto* kind = static_cast<const char*>(sqlite3_value_blob(v[4]));
        const bool debit = kind && sqlite3_value_bytes(v[4]) > 0 && kind[0] == 'D';
        const std::int64_t value = centsOf(v[5]);
        Amounts& x = at(static_cast<size_t>(slot), m);
        if (closing)
            addTo(debit ? x.debitoEnc : x.creditoEnc, value);
        else
            addTo(debit ? x.debito : x.credito, value);
    };
    auto bindRange = [&](Stmt& s) { s.bind(1, first).bind(2, last); };
    if (a.semEncerramento)
        scan(
            context,
            "SELECT VELOR_LINHAS(L.DATA, L.ORIGEM, I.CODIGO_CONTA_CONTABIL, I.ID_FILIAL, I.TIPO, "
            "I.VALOR) FROM VELOR_FIS_LANCAMENTO_CONTABIL L JOIN VELOR_FIS_ITEM_LANCAMENTO_CONTABIL "
            "I ON I.ID_LANCAMENTO_CONTABIL = L.ID_LANCAMENTO_CONTABIL "
            "WHERE L.DATA BETWEEN ?1 AND ?2",
            bindRange, journal);
    else
        scan(
            context,
            "SELECT VELOR_LINHAS(L.DATA, L.ORIGEM, I.CODIGO_CONTA_CONTABIL, I.ID_FILIAL, I.TIPO, "
            "I.VALOR) FROM VELOR_FIS_LANCAMENTO_CONTABIL L JOIN VELOR_FIS_ITEM_LANCAMENTO_CONTABIL "
            "I ON I.ID_LANCAMENTO_CONTABIL = L.ID_LANCAMENTO_CONTABIL "
            "WHERE L.DATA BETWEEN ?1 AND ?2 AND L.ORIGEM = 9",
            bindRange, journal);
    if (!a.semEncerramento)
        for (Amounts& x : own) {
            x.debito = x.debitoTotal;
            x.credito = x.creditoTotal;
        }

    // Roll-up: each account C up to the level limit whose classification begins F's carries
    // F's amounts, in the group of F's activity flag.
    std::vector<Row> rows;
    std::unordered_map<std::uint64_t, size_t> groups;
    for (size_t f = 0; f < n; ++f) {
        const Account& F = chart[f];
        if (!F.filtrada) continue;
        for (size_t t : lengths) {
            if (t > F.cls.size()) break;
            const auto it = byCls.find(F.cls.substr(0, t));
            if (it == byCls.end()) continue;
            const size_t c = it->second;
            if (a.level && chart[c].nivel > *a.level) continue;
            const auto [g, fresh] = groups.try_emplace(c * 2 + (F.ativa ? 1 : 0), rows.size());
            if (fresh) {
                rows.push_back({chart[c].code, F.ativa, std::vector<Amounts>(nMonths),
                                std::vector<Amounts>(nMonths)});
            }
            Row& r = rows[g->second];
            for (size_t m = 0; m < nMonths; ++m) {
                const Amounts& x = own[f * nMonths + m];
                r.months[m].add(x);
                if (c == f) r.own[m].add(x);
            }
        }
    }
    for (const Row& r : rows)
        for (const Amounts& x : r.months)
            for (const std::int64_t* p = &x.anterior; p != &x.anterior + 7; ++p)
                if (*p > kMaxCents || *p < -kMaxCents) throw DbError(kOverflow);

    // The listed rows in the monthly order: sort key, classification, code, active first.
    std::unordered_map<std::int64_t, size_t> byCode;
    for (size_t i = 0; i < n; ++i) byCode.emplace(chart[i].code, i);
    std::vector<size_t> order;
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        const bool ativas = !a.ocultar && chart[byCode.at(r.account)].ativa && r.ativaF;
        bool listed = a.todas || ativas;
        for (size_t m = 0; m < nMonths && !listed; ++m) listed = r.months[m].listed();
        if (listed) order.push_back(i);
    }
    std::sort(order.begin(), order.end(), [&](size_t x, size_t y) {
        const Row &rx = rows[x], &ry = rows[y];
        const Account &cx = chart[byCode.at(rx.account)], &cy = chart[byCode.at(ry.account)];
        if (const int k = cx.ordem.compare(cy.ordem)) return k < 0;
        if (const int k = cx.cls.compare(cy.cls)) return k < 0;
        if (rx.account != ry.account) return rx.account < ry.account;
        return rx.ativaF && !ry.ativaF;
    });
    std::vector<Row> out;
    out.reserve(order.size());
    for (size_t i : order) out.push_back(std::move(rows[i]));
    return out;
}

// --- The table function ---

enum Column {
    kLinha,
    kAccount,
    kAtivaF,
    kMes,
    kSaldoAnterior,
    kDebito,
    kCredito,
    kSaldoAtual,
    kDebitoTotal,
    kCreditoTotal,
    kDebitoEnc,
    kCreditoEnc,
    kSaldoAnteriorProprio,
    kDebitoTotalProprio,
    kCreditoTotalProprio,
    kDebitoEncProprio,
    kCreditoEncProprio,
    kFirstArg,  // hidden: the arguments
    kArgCount = 10,
};

struct Table {
    sqlite3_vtab base{};
    ScanContext* context = nullptr;
};

struct Cursor {
    sqlite3_vtab_cursor base{};
    std::vector<Row> rows;
    size_t nMonths = 0;
    size_t at = 0;  // row * months + month
};

int xConnect(sqlite3* db, void* aux, int, const char* const*, sqlite3_vtab** out, char**) {
    const int rc = sqlite3_declare_vtab(
        db,
        "CREATE TABLE x(LINHA INTEGER, CODIGO_CONTA_CONTABIL INTEGER, CONTA_ATIVA_F INTEGER, "
        "MES INTEGER, SALDO_ANTERIOR, DEBITO, CREDITO, SALDO_ATUAL, DEBITO_TOTAL, CREDITO_TOTAL, "
        "DEBITO_ENCERRAMENTO, CREDITO_ENCERRAMENTO, SALDO_ANTERIOR_PROPRIO, DEBITO_TOTAL_PROPRIO, "
        "CREDITO_TOTAL_PROPRIO, DEBITO_ENCERRAMENTO_PROPRIO, CREDITO_ENCERRAMENTO_PROPRIO, "
        "P_DATA_INICIAL HIDDEN, P_DATA_FINAL HIDDEN, P_EMPRESA HIDDEN, P_CHAVE HIDDEN, "
        "P_CLASSIFICACAO HIDDEN, P_NIVEL HIDDEN, P_ENCERRAMENTO HIDDEN, P_SEM_MOVIMENTO HIDDEN, "
        "P_ORDEM HIDDEN, P_TODAS HIDDEN)");
    if (rc != SQLITE_OK) return rc;
    auto* t = new (std::nothrow) Table;
    if (!t) return SQLITE_NOMEM;
    t->context = static_cast<ScanContext*>(aux);
    *out = &t->base;
    return SQLITE_OK;
}

int xDisconnect(sqlite3_vtab* v) {
    delete reinterpret_cast<Table*>(v);
    return SQLITE_OK;
}

// Every argument is required, each by equality; rows come by LINHA and MES.
int xBestIndex(sqlite3_vtab*, sqlite3_index_info* info) {
    unsigned found = 0;
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto& c = info->aConstraint[i];
        if (c.iColumn < kFirstArg) continue;
        if (!c.usable || c.op != SQLITE_INDEX_CONSTRAINT_EQ) return SQLITE_CONSTRAINT;
        info->aConstraintUsage[i].argvIndex = c.iColumn - kFirstArg + 1;
        info->aConstraintUsage[i].omit = 1;
        found |= 1u << (c.iColumn - kFirstArg);
    }
    if (found != (1u << kArgCount) - 1) return SQLITE_CONSTRAINT;
    bool ordered = true;
    for (int i = 0; i < info->nOrderBy; ++i) {
        const auto& o = info->aOrderBy[i];
        ordered = ordered && !o.desc &&
                  ((i == 0 && o.iColumn == kLinha) || (i == 1 && o.iColumn == kMes));
    }
    info->orderByConsumed = ordered ? 1 : 0;
    info->estimatedCost = 1e6;
    info->estimatedRows = 1000;
    return SQLITE_OK;
}

int xOpen(sqlite3_vtab*, sqlite3_vtab_cursor** out) {
    auto* c = new (std::nothrow) Cursor;
    if (!c) return SQLITE_NOMEM;
    *out = &c->base;
    return SQLITE_OK;
}

int xClose(sqlite3_vtab_cursor* c) {
    delete reinterpret_cast<Cursor*>(c);
    return SQLITE_OK;
}

int failWith(sqlite3_vtab_cursor* c, const std::string& text) {
    sqlite3_free(c->pVtab->zErrMsg);
    c->pVtab->zErrMsg = sqlite3_mprintf("%s", text.c_str());
    return SQLITE_ERROR;
}

std::string textArg(sqlite3_value* v) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
    return p ? std::string(p, static_cast<size_t>(sqlite3_value_bytes(v))) : std::string();
}

bool integerArg(sqlite3_value* v, std::int64_t& out) {
    if (sqlite3_value_numeric_type(v) == SQLITE_INTEGER) {
        out = sqlite3_value_int64(v);
        return true;
    }
    const double d = sqlite3_value_double(v);
    out = static_cast<std::int64_t>(d);
    return sqlite3_value_numeric_type(v) == SQLITE_FLOAT && static_cast<double>(out) == d;
}

int xFilter(sqlite3_vtab_cursor* base, int, const char*, int argc, sqlite3_value** argv) {
    auto* c = reinterpret_cast<Cursor*>(base);
    c->rows.clear();
    c->at = 0;
    if (argc != kArgCount)
        return failWith(base, "ORA-06550: PKG_CONTA_CONTABIL.SALDOS_MESES espera dez argumentos");
    for (int i : {0, 1, 2, 3})
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL) return SQLITE_OK;
    Args a;
    int y1 = 0, m1 = 0, d = 0;
    for (int i : {0, 1}) {
        const std::string given = textArg(argv[i]);
        int y, m;
        if (!parseIsoDay(given, y, m, d))
            return failWith(base, "ORA-01858: data inválida ('" + given + "')");
        (i == 0 ? a.y0 : y1) = y;
        (i == 0 ? a.m0 : m1) = m;
    }
    a.months = (y1 - a.y0) * 12 + m1 - a.m0 + 1;
    if (a.months < 1 || a.months > 120)
        return failWith(base,
                        "ORA-20101: PKG_CONTA_CONTABIL.SALDOS_MESES: período inválido (de 1 a 120 "
                        "meses)");
    std::int64_t level = 0;
    if (!integerArg(argv[2], a.company) || !integerArg(argv[3], a.key) ||
        (sqlite3_value_type(argv[5]) != SQLITE_NULL && !integerArg(argv[5], level)))
        return failWith(base, "ORA-01722: número inválido em PKG_CONTA_CONTABIL.SALDOS_MESES");
    if (sqlite3_value_type(argv[5]) != SQLITE_NULL) a.level = static_cast<int>(level);
    a.filter = textArg(argv[4]);
    a.semEncerramento = textArg(argv[6]) == "S";
    a.ocultar = textArg(argv[7]) != "N";
    a.alfabetica = textArg(argv[8]) != "C";
    a.todas = textArg(argv[9]) == "S";
    try {
        c->rows = compute(*reinterpret_cast<Table*>(base->pVtab)->context, a);
        c->nMonths = static_cast<size_t>(a.months);
    } catch (const std::bad_alloc&) {
        return SQLITE_NOMEM;
    } catch (const std::exception& e) {
        return failWith(base, e.what());
    }
    return SQLITE_OK;
}

int xNext(sqlite3_vtab_cursor* c) {
    auto* k = reinterpret_cast<Cursor*>(c);
    // A row read to its last month is not read again: its months are let go, so that the
    // rows the reader keeps and those still to come are not held twice.
    if (k->nMonths > 0 && (k->at + 1) % k->nMonths == 0 && k->at / k->nMonths < k->rows.size()) {
        Row& done = k->rows[k->at / k->nMonths];
        std::vector<Amounts>().swap(done.months);
        std::vector<Amounts>().swap(done.own);
    }
    ++k->at;
    return SQLITE_OK;
}

int xEof(sqlite3_vtab_cursor* c) {
    const auto* k = reinterpret_cast<Cursor*>(c);
    return k->at >= k->rows.size() * k->nMonths;
}

int xColumn(sqlite3_vtab_cursor* cursor, sqlite3_context* ctx, int col) {
    const auto* c = reinterpret_cast<Cursor*>(cursor);
    const size_t row = c->at / c->nMonths, month = c->at % c->nMonths;
    const Row& r = c->rows[row];
    const Amounts& x = r.months[month];
    const Amounts& o = r.own[month];
    auto amount = [&](std::int64_t cents) {
        sqlite3_result_double(ctx, static_cast<double>(cents) / 100.0);
    };
    switch (col) {
        case kLinha:
            return sqlite3_result_int64(ctx, static_cast<std::int64_t>(row)), SQLITE_OK;
        case kAccount:
            return sqlite3_result_int64(ctx, r.account), SQLITE_OK;
        case kAtivaF:
            return sqlite3_result_int(ctx, r.ativaF ? 1 : 0), SQLITE_OK;
        case kMes:
            return sqlite3_result_int64(ctx, static_cast<std::int64_t>(month)), SQLITE_OK;
        case kSaldoAnterior:
            return amount(x.anterior), SQLITE_OK;
        case kDebito:
            return amount(x.debito), SQLITE_OK;
        case kCredito:
            return amount(x.credito), SQLITE_OK;
        case kSaldoAtual:
            return amount(x.anterior + x.debito - x.credito), SQLITE_OK;
        case kDebitoTotal:
            return amount(x.debitoTotal), SQLITE_OK;
        case kCreditoTotal:
            return amount(x.creditoTotal), SQLITE_OK;
        case kDebitoEnc:
            return amount(x.debitoEnc), SQLITE_OK;
        case kCreditoEnc:
            return amount(x.creditoEnc), SQLITE_OK;
        case kSaldoAnteriorProprio:
            return amount(o.anterior), SQLITE_OK;
        case kDebitoTotalProprio:
            return amount(o.debitoTotal), SQLITE_OK;
        case kCreditoTotalProprio:
            return amount(o.creditoTotal), SQLITE_OK;
        case kDebitoEncProprio:
            return amount(o.debitoEnc), SQLITE_OK;
        case kCreditoEncProprio:
            return amount(o.creditoEnc), SQLITE_OK;
        default:
            return sqlite3_result_null(ctx), SQLITE_OK;
    }
}

int xRowid(sqlite3_vtab_cursor* c, sqlite3_int64* rowid) {
    *rowid = static_cast<sqlite3_int64>(reinterpret_cast<Cursor*>(c)->at);
    return SQLITE_OK;
}

const sqlite3_module kModule = {
    /* iVersion */ 0,
    /* xCreate */ nullptr,  // eponymous only: used as a table function, never created
    xConnect,
    xBestIndex,
    xDisconnect,
    /* xDestroy */ nullptr,
    xOpen,
    xClose,
    xFilter,
    xNext,
    xEof,
    xColumn,
    xRowid,
    /* xUpdate */ nullptr,
    /* xBegin */ nullptr,
    /* xSync */ nullptr,
    /* xCommit */ nullptr,
    /* xRollback */ nullptr,
    /* xFindFunction */ nullptr,
    /* xRename */ nullptr,
    /* xSavepoint */ nullptr,
    /* xRelease */ nullptr,
    /* xRollbackTo */ nullptr,
    /* xShadowName */ nullptr,
#if SQLITE_VERSION_NUMBER >= 3044000
    /* xIntegrity */ nullptr,
#endif
};

}  // namespace

void registerYearBalances(Connection& c, ScanContext& context) {
    if (sqlite3_create_module_v2(c.db(), "VELOR_FIS_PKG_CONTA_CONTABIL_SALDOS_MESES", &kModule,
                                 &context, nullptr) != SQLITE_OK)
        throwEngine(c.db(), "registrar VELOR_FIS_PKG_CONTA_CONTABIL_SALDOS_MESES");
}

}  // namespace server::detail

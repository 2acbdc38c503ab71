// CONFERE_DIARIO(first day, head office, key[, last month]): the books behind the trial
// balance of a month, or of every month of a range, against the journal, as a table
// function. For every account of the head office's chart, every branch whose id the key
// list holds under KEY (0 for the head office) and every month, the running balance before
// the month's first day and the month's daily totals of both sides are compared with the
// journal's items (every origin, debit positive before the month); the rows are the pairs
// and months (MES, from 0) where any of the three disagree, in cents / 100.
//
// One reading of each table, no sort and no join, whatever the number of months: the
// chart, the branches and the months give a dense grid; the running balances and the
// range's daily totals are read in one range each; the entries before the range and in it
// mark their ids with their month (two ranges of the index on the date); one pass over the
// items sums them into the grid, each item rounded to the cent on its own. The rows of each
// reading reach C++ as the arguments of an aggregate (see RowScan.h), which costs the engine
// far less than a result row per row.
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <new>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "server/RowScan.h"

namespace server::detail {

namespace {

// One account and branch's amounts of one month, in cents: the balances' (what the trial
// balance reads) or the journal's.
struct Amounts {
    std::int64_t anterior = 0;  // before the month, debit positive
    std::int64_t debito = 0, credito = 0;
};

struct Row {
    std::int64_t account, branchId, branchCode;
    int month;  // from 0, the first month of the range
    Amounts saldos, diario;
};

// A month's two sides, in cents.
struct Sides {
    std::int64_t debito = 0, credito = 0;
};

// Where an entry falls against the range: before it, or in month k (kMonth + k), and then
// whether it is in that month's movement (kMoves: dated at most its last day at midnight).
enum : std::uint8_t { kOther = 0, kBefore = 1, kMonth = 2, kMoves = 0x80 };
constexpr int kMaxMonths = 120;

// The months of the range: each one's first day (a day count and ISO text) and last day at
// midnight (ISO text).
struct Months {
    std::vector<std::int64_t> first;
    std::vector<std::string> firstText, lastText;
    int y0 = 0, m0 = 0;
    size_t size() const { return first.size(); }
    // The month of an ISO date in the range, or -1.
    int of(const char* iso, int bytes) const {
        if (!iso || bytes < 7) return -1;
        int y = 0;
        for (int i = 0; i < 4; ++i) y = y * 10 + (iso[i] - '0');
        const int m = (iso[5] - '0') * 10 + (iso[6] - '0');
        const int k = (y - y0) * 12 + (m - m0);
        return k >= 0 && k < static_cast<int>(size()) ? k : -1;
    }
};

// Memory grows with the chart, the branches and the months, never with the journal: the
// journal's side is kept per account, branch and month (its movement) and per account and
// branch (before the range); the balances' side is compared as it is read, the running
// balances one account and branch at a time (the table's key order), the daily totals
// subtracted from the journal's movement. Only the rows that disagree are made, and their
// daily totals read again with a seek.
std::vector<Row> prove(ScanContext& proof, int y, int m, int yLast, int mLast, std::int64_t company,
                       std::int64_t key) {
    Connection::Impl& impl = proof.connection->impl();
    Months months;
    months.y0 = y;
    months.m0 = m;
    for (int yy = y, mm = m; yy < yLast || (yy == yLast && mm <= mLast);) {
        months.first.push_back(daysFromCivil(yy, mm, 1));
        months.firstText.push_back(isoDay(yy, mm, 1));
        months.lastText.push_back(isoDay(yy, mm, daysInMonth(yy, mm)));
        if (++mm > 12) mm = 1, ++yy;
    }
    const size_t n = months.size();
    // Dates as the statements compare them: the day alone before a month (a date stored
    // with or without its time of day), a month as BETWEEN its first and last days at
    // midnight.
    const std::string firstDay = months.firstText.front();
    const std::string lastDay = months.lastText.back();
    const std::string dayAlone = firstDay.substr(0, 10);
    const std::string afterAlone =
        isoDay(mLast == 12 ? yLast + 1 : yLast, mLast == 12 ? 1 : mLast + 1, 1).substr(0, 10);

    std::vector<std::int64_t> branchIds, branchCodes;
    IdSlots branches;
    {
        Stmt& b = impl.cached(
            "SELECT FI.ID_FILIAL, FI.CODIGO_FILIAL FROM VELOR_FIS_FILIAL FI WHERE FI.ID_FILIAL IN "
            "(SELECT NUMERO FROM VELOR_CLAUSULA_IN WHERE CHAVE = ?1) "
            "UNION ALL SELECT 0, 0 WHERE 0 IN (SELECT NUMERO FROM VELOR_CLAUSULA_IN WHERE CHAVE = "
            "?1)");
        b.reset().bind(1, key);
        while (b.step()) {
            branches.add(b.int64(0), static_cast<int>(branchIds.size()));
            branchIds.push_back(b.int64(0));
            branchCodes.push_back(b.int64(1));
        }
        b.reset();
        branches.seal();
    }
    std::vector<std::int64_t> accountCodes;
    IdSlots accounts;
    {
        Stmt& a = impl.cached(
            "SELECT CODIGO_CONTA_CONTABIL FROM VELOR_FIS_CONTA_CONTABIL WHERE CODIGO_EMPRESA = ?1");
        a.reset().bind(1, company);
        while (a.step()) {
            accounts.add(a.int64(0), static_cast<int>(accountCodes.size()));
            accountCodes.push_back(a.int64(0));
        }
        a.reset();
        accounts.seal();
    }
    const size_t width = branchIds.size(), cells = accountCodes.size() * width;
    if (cells == 0) return {};
    // The cell of an account and branch id, or -1 outside the chart and the branches.
    auto cell = [&](sqlite3_value* account, std::int64_t branchId) -> std::ptrdiff_t {
        const int a = accounts.find(sqlite3_value_int64(account));
        if (a < 0) return -1;
        const int b = branches.find(branchId);
        return b < 0 ? -1 : static_cast<std::ptrdiff_t>(static_cast<size_t>(a) * width + b);
    };

    // The journal: each month's movement (cell * n + month), the change before the range,
    // and the items of a month dated after its last day at midnight (outside its movement,
    // before the months after it; rare).
    std::vector<Sides> movimento(cells * n);
    std::vector<std::int64_t> antes(cells);
    std::unordered_map<size_t, std::int64_t> fora;
    {
        // Entries before the range and in it, by id: two ranges of the index on the date,
        // so that only the ids and the range's dates cross over.
        constexpr std::int64_t kDenseIds = std::int64_t{1} << 26;
        std::vector<std::uint8_t> dense;
        std::unordered_map<std::int64_t, std::uint8_t> sparse;
        auto mark = [&](sqlite3_value* entry, std::uint8_t where) {
            const std::int64_t id = sqlite3_value_int64(entry);
            if (id >= 0 && id < kDenseIds) {
                if (static_cast<std::uint64_t>(id) >= dense.size())
                    dense.resize(static_cast<size_t>(id) * 2 + 1024, kOther);
                dense[static_cast<size_t>(id)] = where;
            } else {
                sparse[id] = where;
            }
        };
        scan(
            proof,
            "SELECT VELOR_LINHAS(ID_LANCAMENTO_CONTABIL) "
            "FROM VELOR_FIS_LANCAMENTO_CONTABIL WHERE DATA < ?1",
            [&](Stmt& s) { s.bind(1, dayAlone); }, [&](sqlite3_value** v) { mark(v[0], kBefore); });
        scan(
            proof,
            "SELECT VELOR_LINHAS(ID_LANCAMENTO_CONTABIL, DATA) "
            "FROM VELOR_FIS_LANCAMENTO_CONTABIL WHERE DATA >= ?1 AND DATA < ?2",
            [&](Stmt& s) { s.bind(1, dayAlone).bind(2, afterAlone); },
            [&](sqlite3_value** v) {
                const auto* date = reinterpret_cast<const char*>(sqlite3_value_text(v[1]));
                const int k = months.of(date, sqlite3_value_bytes(v[1]));
                if (k < 0) return;
                auto where = static_cast<std::uint8_t>(kMonth + k);
                if (!(months.lastText[static_cast<size_t>(k)] < date))
                    where = static_cast<std::uint8_t>(where | kMoves);
                mark(v[0], where);
            });
        // The items, each rounded to the cent.
        scan(
            proof,
            "SELECT VELOR_LINHAS(ID_LANCAMENTO_CONTABIL, CODIGO_CONTA_CONTABIL, "
            "ID_FILIAL, TIPO, VALOR) FROM VELOR_FIS_ITEM_LANCAMENTO_CONTABIL",
            [](Stmt&) {},
            [&](sqlite3_value** v) {
                const std::int64_t entry = sqlite3_value_int64(v[0]);
                std::uint8_t where = kOther;
                if (entry >= 0 && static_cast<std::uint64_t>(entry) < dense.size()) {
                    where = dense[static_cast<size_t>(entry)];
                } else if (!sparse.empty()) {
                    const auto it = sparse.find(entry);
                    if (it != sparse.end()) where = it->second;
                }
                if (where == kOther) return;
                const std::ptrdiff_t c = cell(v[1], sqlite3_value_int64(v[2]));
                if (c < 0) return;
                // TIPO is 'D' or 'C'; its first byte, read without a terminated copy.
                const auto* kind = static_cast<const char*>(sqlite3_value_blob(v[3]));
                const bool debit = kind && sqlite3_value_bytes(v[3]) > 0 && kind[0] == 'D';
                const std::int64_t value = centsOf(v[4]);
                if (where == kBefore) {
                    antes[static_cast<size_t>(c)] += debit ? value : -value;
                    return;
                }
                const size_t at =
                    static_cast<size_t>(c) * n + static_cast<size_t>((where & ~kMoves) - kMonth);
                if (!(where & kMoves))
                    fora[at] += debit ? value : -value;
                else if (debit)
                    movimento[at].debito += value;
                else
                    movimento[at].credito += value;
            });
    }

    // The running balances, one account and branch at a time in the table's key order: of
    // each month, the last day before its first day, against the journal's history up to it.
    std::map<size_t, Row> rows;   // by cell * n + month: accounts, branches and months in order
    std::set<size_t> anteriores;  // the rows whose balance before the month disagrees
    auto rowAt = [&](size_t c, size_t k) -> Row& {
        auto [it, fresh] = rows.try_emplace(c * n + k);
        if (fresh) {
            it->second.account = accountCodes[c / width];
            it->second.branchId = branchIds[c % width];
            it->second.branchCode = branchCodes[c % width];
            it->second.month = static_cast<int>(k);
        }
        return it->second;
    };
    std::vector<bool> visto(cells, false);
    std::vector<std::int64_t> ultimo(n);  // per month: the last balance read before it, or...
    std::vector<bool> lido(n);            // ...none yet
    std::ptrdiff_t current = -1;
    auto closeCell = [&]() {
        if (current < 0) return;
        const auto c = static_cast<size_t>(current);
        std::int64_t saldo = 0, diario = antes[c];
        for (size_t k = 0; k < n; ++k) {
            if (lido[k]) saldo = ultimo[k];
            if (k > 0) {
                const Sides& before = movimento[c * n + k - 1];
                diario += before.debito - before.credito;
                if (!fora.empty()) {
                    const auto f = fora.find(c * n + k - 1);
                    if (f != fora.end()) diario += f->second;
                }
            }
            if (saldo != diario) {
                Row& r = rowAt(c, k);
                r.saldos.anterior = saldo;
                r.diario.anterior = diario;
                anteriores.insert(c * n + k);
            }
        }
        visto[c] = true;
        std::fill(lido.begin(), lido.end(), false);
        current = -1;
    };
    scan(
        proof,
        "SELECT VELOR_LINHAS(CODIGO_CONTA_CONTABIL, FILIAL, DIA, SALDO_CENTAVOS) FROM (SELECT "
        "CODIGO_CONTA_CONTABIL, FILIAL, DIA, SALDO_CENTAVOS FROM VELOR_FIS_SALDO_ACUMULADO "
        "WHERE DIA < ?1 ORDER BY CODIGO_CONTA_CONTABIL, FILIAL, DIA)",
        [&](Stmt& s) { s.bind(1, months.first.back()); },
        [&](sqlite3_value** v) {
            const std::ptrdiff_t c = cell(v[0], sqlite3_value_int64(v[1]) - 1);
            if (c < 0) return;
            if (c != current) {
                closeCell();
                if (visto[static_cast<size_t>(c)])
                    throw DbError(
                        "ORA-20102: PKG_CONTA_CONTABIL.CONFERE_DIARIO: saldos fora "
                        "de ordem");
                current = c;
            }
            // The first month that opens after the day: the day's balance is the last one
            // before it so far (the days come in order).
            const auto k =
                static_cast<size_t>(std::upper_bound(months.first.begin(), months.first.end(),
                                                     sqlite3_value_int64(v[2])) -
                                    months.first.begin());
            ultimo[k] = sqlite3_value_int64(v[3]);
            lido[k] = true;
        });
    closeCell();
    for (size_t c = 0; c < cells; ++c) {
        if (visto[c]) continue;
        current = static_cast<std::ptrdiff_t>(c);
        closeCell();
    }

    // The months' daily totals, taken from the journal's movement: what is left differs.
    scan(
        proof,
        "SELECT VELOR_LINHAS(CODIGO_CONTA_CONTABIL, ID_FILIAL, DATA, TOTAL_DEBITO, "
        "TOTAL_CREDITO) FROM VELOR_FIS_SALDO_CONTA WHERE DATA BETWEEN ?1 AND ?2",
        [&](Stmt& s) { s.bind(1, firstDay).bind(2, lastDay); },
        [&](sqlite3_value** v) {
            const std::ptrdiff_t c = cell(v[0], sqlite3_value_int64(v[1]));
            if (c < 0) return;
            const auto* date = reinterpret_cast<const char*>(sqlite3_value_text(v[2]));
            const int k = months.of(date, sqlite3_value_bytes(v[2]));
            if (k < 0 || months.lastText[static_cast<size_t>(k)] < date) return;
            Sides& s = movimento[static_cast<size_t>(c) * n + static_cast<size_t>(k)];
            s.debito -= centsOf(v[3]);
            s.credito -= centsOf(v[4]);
        });
    for (size_t at = 0; at < cells * n; ++at)
        if (movimento[at].debito != 0 || movimento[at].credito != 0) rowAt(at / n, at % n);

    // Each row's daily totals again, with a seek; the journal's are those plus what was
    // left. A row made by them alone has the same balance before on both sides: the running
    // balance's, with a seek.
    std::vector<Row> out;
    out.reserve(rows.size());
    for (auto& [at, r] : rows) {
        const size_t k = at % n;
        Sides saldo;
        scan(
            proof,
            "SELECT VELOR_LINHAS(TOTAL_DEBITO, TOTAL_CREDITO) FROM VELOR_FIS_SALDO_CONTA "
            "WHERE CODIGO_CONTA_CONTABIL = ?1 AND DATA BETWEEN ?2 AND ?3 AND "
            "IFNULL(ID_FILIAL, 0) = ?4",
            [&](Stmt& s) {
                s.bind(1, r.account)
                    .bind(2, months.firstText[k])
                    .bind(3, months.lastText[k])
                    .bind(4, r.branchId);
            },
            [&](sqlite3_value** v) {
                saldo.debito += centsOf(v[0]);
                saldo.credito += centsOf(v[1]);
            });
        const Sides& left = movimento[at];
        r.saldos.debito = saldo.debito;
        r.saldos.credito = saldo.credito;
        r.diario.debito = saldo.debito + left.debito;
        r.diario.credito = saldo.credito + left.credito;
        if (!anteriores.count(at)) {
            scan(
                proof,
                "SELECT VELOR_LINHAS(SALDO_CENTAVOS) FROM (SELECT SALDO_CENTAVOS FROM "
                "VELOR_FIS_SALDO_ACUMULADO WHERE CODIGO_CONTA_CONTABIL = ?1 AND FILIAL = ?2 AND "
                "DIA < ?3 ORDER BY DIA DESC LIMIT 1)",
                [&](Stmt& s) {
                    s.bind(1, r.account).bind(2, r.branchId + 1).bind(3, months.first[k]);
                },
                [&](sqlite3_value** v) { r.saldos.anterior = sqlite3_value_int64(v[0]); });
            r.diario.anterior = r.saldos.anterior;
        }
        out.push_back(r);
    }
    return out;
}

// --- The table function ---

enum Column {
    kAccount,
    kBranchId,
    kBranchCode,
    kSaldoAnterior,
    kDiarioAnterior,
    kSaldoDebito,
    kDiarioDebito,
    kSaldoCredito,
    kDiarioCredito,
    kMonthIndex,
    kArgFirstDay,  // hidden: the arguments
    kArgCompany,
    kArgKey,
    kArgLastMonth,  // optional: the range's last month (its first day)
};

struct Table {
    sqlite3_vtab base{};
    ScanContext* proof = nullptr;
};

struct Cursor {
    sqlite3_vtab_cursor base{};
    std::vector<Row> rows;
    size_t at = 0;
};

int xConnect(sqlite3* db, void* aux, int, const char* const*, sqlite3_vtab** out, char**) {
    const int rc = sqlite3_declare_vtab(
        db,
        "CREATE TABLE x(CODIGO_CONTA_CONTABIL INTEGER, ID_FILIAL INTEGER, CODIGO_FILIAL INTEGER, "
        "SALDO_ANTERIOR, DIARIO_ANTERIOR, SALDO_DEBITO, DIARIO_DEBITO, SALDO_CREDITO, "
        "DIARIO_CREDITO, MES INTEGER, P_DATA_INICIAL HIDDEN, P_EMPRESA HIDDEN, P_CHAVE HIDDEN, "
        "P_DATA_FINAL HIDDEN)");
    if (rc != SQLITE_OK) return rc;
    auto* t = new (std::nothrow) Table;
    if (!t) return SQLITE_NOMEM;
    t->proof = static_cast<ScanContext*>(aux);
    *out = &t->base;
    return SQLITE_OK;
}

int xDisconnect(sqlite3_vtab* v) {
    delete reinterpret_cast<Table*>(v);
    return SQLITE_OK;
}

// The first three arguments are required, each by equality; the last month is optional.
int xBestIndex(sqlite3_vtab*, sqlite3_index_info* info) {
    int found = 0;
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto& c = info->aConstraint[i];
        if (c.iColumn < kArgFirstDay) continue;
        if (!c.usable || c.op != SQLITE_INDEX_CONSTRAINT_EQ) return SQLITE_CONSTRAINT;
        info->aConstraintUsage[i].argvIndex = c.iColumn - kArgFirstDay + 1;
        info->aConstraintUsage[i].omit = 1;
        found |= 1 << (c.iColumn - kArgFirstDay);
    }
    if ((found & 7) != 7) return SQLITE_CONSTRAINT;
    info->estimatedCost = 1e6;
    info->estimatedRows = 100;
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

int xFilter(sqlite3_vtab_cursor* base, int, const char*, int argc, sqlite3_value** argv) {
    auto* c = reinterpret_cast<Cursor*>(base);
    c->rows.clear();
    c->at = 0;
    if (argc != 3 && argc != 4)
        return failWith(base,
                        "ORA-06550: PKG_CONTA_CONTABIL.CONFERE_DIARIO espera três ou quatro "
                        "argumentos");
    for (int i = 0; i < 3; ++i)
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL) return SQLITE_OK;
    auto day = [&](sqlite3_value* v, int& y, int& m) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
        const std::string given = text ? text : "";
        int d;
        if (parseIsoDay(given, y, m, d)) return std::string();
        return "ORA-01858: data inválida ('" + given + "')";
    };
    int y, m;
    if (const std::string why = day(argv[0], y, m); !why.empty()) return failWith(base, why);
    // Without a last month (or with NULL), the month of the first day alone.
    int yLast = y, mLast = m;
    if (argc == 4 && sqlite3_value_type(argv[3]) != SQLITE_NULL) {
        if (const std::string why = day(argv[3], yLast, mLast); !why.empty())
            return failWith(base, why);
        const int months = (yLast - y) * 12 + (mLast - m) + 1;
        if (months < 1 || months > kMaxMonths)
            return failWith(base,
                            "ORA-20101: PKG_CONTA_CONTABIL.CONFERE_DIARIO: período inválido (de 1 "
                            "a 120 meses)");
    }
    for (int i = 1; i < 3; ++i)
        if (sqlite3_value_numeric_type(argv[i]) != SQLITE_INTEGER)
            return failWith(base,
                            "ORA-01722: número inválido em PKG_CONTA_CONTABIL.CONFERE_DIARIO");
    try {
        c->rows = prove(*reinterpret_cast<Table*>(base->pVtab)->proof, y, m, yLast, mLast,
                        sqlite3_value_int64(argv[1]), sqlite3_value_int64(argv[2]));
    } catch (const std::exception& e) {
        return failWith(base, e.what());
    }
    return SQLITE_OK;
}

int xNext(sqlite3_vtab_cursor* c) {
    ++reinterpret_cast<Cursor*>(c)->at;
    return SQLITE_OK;
}

int xEof(sqlite3_vtab_cursor* c) {
    const auto* k = reinterpret_cast<Cursor*>(c);
    return k->at >= k->rows.size();
}

int xColumn(sqlite3_vtab_cursor* c, sqlite3_context* ctx, int col) {
    const Row& r = reinterpret_cast<Cursor*>(c)->rows[reinterpret_cast<Cursor*>(c)->at];
    auto amount = [&](std::int64_t cents) {
        sqlite3_result_double(ctx, static_cast<double>(cents) / 100.0);
    };
    switch (col) {
        case kAccount:
            sqlite3_result_int64(ctx, r.account);
            break;
        case kBranchId:
            sqlite3_result_int64(ctx, r.branchId);
            break;
        case kBranchCode:
            sqlite3_result_int64(ctx, r.branchCode);
            break;
        case kSaldoAnterior:
            amount(r.saldos.anterior);
            break;
        case kDiarioAnterior:
            amount(r.diario.anterior);
            break;
        case kSaldoDebito:
            amount(r.saldos.debito);
            break;
        case kDiarioDebito:
            amount(r.diario.debito);
            break;
        case kSaldoCredito:
            amount(r.saldos.credito);
            break;
        case kDiarioCredito:
            amount(r.diario.credito);
            break;
        case kMonthIndex:
            sqlite3_result_int(ctx, r.month);
            break;
        default:
            sqlite3_result_null(ctx);
            break;
    }
    return SQLITE_OK;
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

void registerJournalProof(Connection& c, ScanContext& context) {
    if (sqlite3_create_module_v2(c.db(), "VELOR_FIS_PKG_CONTA_CONTABIL_CONFERE_DIARIO", &kModule,
                                 &context, nullptr) != SQLITE_OK)
        throwEngine(c.db(), "registrar VELOR_FIS_PKG_CONTA_CONTABIL_CONFERE_DIARIO");
}

}  // namespace server::detail

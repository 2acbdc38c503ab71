// CONFERE_DIARIO(first day, head office, key): the books behind a month's trial balance
// against the journal, as a table function. For every account of the head office's chart
// and every branch whose id the key list holds under KEY (0 for the head office), the
// running balance before the first day and the month's daily totals of both sides are
// compared with the journal's items (every origin, debit positive before the month); the
// rows are the pairs where any of the three disagree, in cents / 100.
//
// One reading of each table, no sort and no join: the chart and the branches give a dense
// grid of pairs; the running balances and the month's daily totals are read in one range
// each; the entries before the month and in it mark their ids (two ranges of the index on
// the date); one pass over the items sums them into the grid, each item rounded to the
// cent on its own. The rows of each reading reach C++ as the arguments of an aggregate
// (see RowScan.h), which costs the engine far less than a result row per row.
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "server/RowScan.h"

namespace server::detail {

namespace {

// One account and branch's amounts, in cents: the balances' (what the trial balance reads)
// or the journal's. Kept apart so that the pass over the items touches the smaller table.
struct Amounts {
    std::int64_t anterior = 0;  // before the month, debit positive
    std::int64_t debito = 0, credito = 0;
    bool operator==(const Amounts& o) const {
        return anterior == o.anterior && debito == o.debito && credito == o.credito;
    }
};

struct Row {
    std::int64_t account, branchId, branchCode;
    Amounts saldos, diario;
};

// Where an entry falls against the month.
enum : std::uint8_t { kOther = 0, kBefore = 1, kInMonth = 2 };

std::vector<Row> prove(ScanContext& proof, int y, int m, std::int64_t company, std::int64_t key) {
    Connection::Impl& impl = proof.connection->impl();
    // Dates as the statements compare them: the day alone before the month (a date stored
    // with or without its time of day), the month as BETWEEN its first and last days at
    // midnight.
    const std::string firstDay = isoDay(y, m, 1);
    const std::string lastDay = isoDay(y, m, daysInMonth(y, m));
    const std::string dayAlone = firstDay.substr(0, 10);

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
    std::vector<Amounts> saldos(cells), diario(cells);
    std::vector<std::int64_t> diaAnterior(cells, -1);  // the day of each running balance read
    // The cell of an account and branch id, or -1 outside the chart and the branches.
    auto cell = [&](sqlite3_value* account, std::int64_t branchId) -> std::ptrdiff_t {
        const int a = accounts.find(sqlite3_value_int64(account));
        if (a < 0) return -1;
        const int b = branches.find(branchId);
        return b < 0 ? -1 : static_cast<std::ptrdiff_t>(static_cast<size_t>(a) * width + b);
    };

    // Running balances: of a pair, the last day before the first day.
    scan(
        proof,
        "SELECT VELOR_LINHAS(CODIGO_CONTA_CONTABIL, FILIAL, DIA, "
        "SALDO_CENTAVOS) FROM VELOR_FIS_SALDO_ACUMULADO WHERE DIA < ?1",
        [&](Stmt& s) { s.bind(1, daysFromCivil(y, m, 1)); },
        [&](sqlite3_value** v) {
            const std::ptrdiff_t c = cell(v[0], sqlite3_value_int64(v[1]) - 1);
            const std::int64_t day = sqlite3_value_int64(v[2]);
            if (c >= 0 && day > diaAnterior[c]) {
                diaAnterior[c] = day;
                saldos[c].anterior = sqlite3_value_int64(v[3]);
            }
        });
    // The month's daily totals.
    scan(
        proof,
        "SELECT VELOR_LINHAS(CODIGO_CONTA_CONTABIL, ID_FILIAL, TOTAL_DEBITO, "
        "TOTAL_CREDITO) FROM VELOR_FIS_SALDO_CONTA WHERE DATA BETWEEN ?1 AND ?2",
        [&](Stmt& s) { s.bind(1, firstDay).bind(2, lastDay); },
        [&](sqlite3_value** v) {
            const std::ptrdiff_t c = cell(v[0], sqlite3_value_int64(v[1]));
            if (c < 0) return;
            saldos[c].debito += centsOf(v[2]);
            saldos[c].credito += centsOf(v[3]);
        });
    // Entries before the month and in it, by id: two ranges of the index on the date, so
    // that only the ids cross over.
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
        "SELECT VELOR_LINHAS(ID_LANCAMENTO_CONTABIL) "
        "FROM VELOR_FIS_LANCAMENTO_CONTABIL WHERE DATA BETWEEN ?1 AND ?2",
        [&](Stmt& s) { s.bind(1, firstDay).bind(2, lastDay); },
        [&](sqlite3_value** v) { mark(v[0], kInMonth); });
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
            Amounts& j = diario[c];
            if (where == kBefore)
                j.anterior += debit ? value : -value;
            else if (debit)
                j.debito += value;
            else
                j.credito += value;
        });
    std::vector<Row> rows;
    for (size_t a = 0; a < accountCodes.size(); ++a)
        for (size_t b = 0; b < width; ++b) {
            const size_t c = a * width + b;
            if (!(saldos[c] == diario[c]))
                rows.push_back(
                    {accountCodes[a], branchIds[b], branchCodes[b], saldos[c], diario[c]});
        }
    return rows;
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
    kArgFirstDay,  // hidden: the arguments
    kArgCompany,
    kArgKey,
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
        "DIARIO_CREDITO, P_DATA_INICIAL HIDDEN, P_EMPRESA HIDDEN, P_CHAVE HIDDEN)");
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

// The three arguments are required, each by equality.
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
    if (found != 7) return SQLITE_CONSTRAINT;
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
    if (argc != 3)
        return failWith(base,
                        "ORA-06550: PKG_CONTA_CONTABIL.CONFERE_DIARIO espera três argumentos");
    for (int i = 0; i < 3; ++i)
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL) return SQLITE_OK;
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const std::string given = text ? text : "";
    int y, m, d;
    if (!parseIsoDay(given, y, m, d))
        return failWith(base, "ORA-01858: data inválida ('" + given + "')");
    for (int i = 1; i < 3; ++i)
        if (sqlite3_value_numeric_type(argv[i]) != SQLITE_INTEGER)
            return failWith(base,
                            "ORA-01722: número inválido em PKG_CONTA_CONTABIL.CONFERE_DIARIO");
    try {
        c->rows = prove(*reinterpret_cast<Table*>(base->pVtab)->proof, y, m,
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

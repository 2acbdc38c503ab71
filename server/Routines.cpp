// The suite's stored routines as engine functions of each connection: PKG_VELOR's current
// company, NLS, error texts, the chart-of-accounts functions (level, sort prefix,
// sub-accounts, previous balance), closing releases and the inconsistency list. An Oracle
// name A.B.C is the function A_B_C. Procedures return NULL; errors carry ORA texts.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "server/RowScan.h"

namespace server {

namespace {

struct RoutineInfo {
    std::string_view dotted;
    bool procedure;
};

constexpr RoutineInfo kRoutines[] = {
    {"VELOR.PKG_VELOR.GET_EMPRESA", false},
    {"VELOR.PKG_VELOR.SET_EMPRESA", true},
    {"VELOR.SET_NLS_PARAMETERS", true},
    {"VELOR.PKG_ERRO.MENSAGEM_ERRO", false},
    {"VELOR_FIS.PKG_CONTA_CONTABIL.NIVEL", false},
    {"VELOR_FIS.PKG_CONTA_CONTABIL.CLASSIFICACAO", false},
    {"VELOR_FIS.PKG_CONTA_CONTABIL.POSSUI_FILHOS", false},
    {"VELOR_FIS.PKG_CONTA_CONTABIL.SALDO_ANTERIOR", false},
    {"VELOR_FIS.PKG_CONTA_CONTABIL.SALDO_ANTERIOR_FILIAIS", false},
    {"VELOR_FIS.PKG_CONTA_CONTABIL.CONFERE_DIARIO", false},
    {"VELOR_FIS.PKG_CONTA_CONTABIL.SALDOS_MESES", false},
    {"VELOR_FIS.PKG_CONTABILIZACAO.VERIFICA_LIBERACAO", false},
    {"VELOR_FIS.PKG_INCONSISTENCIA_CONTABIL.GRAVA_INCONSISTENCIA", true},
    {"VELOR_FIS.PKG_INCONSISTENCIA_CONTABIL.ZERA_INCONSISTENCIA", true},
};

const RoutineInfo* findRoutine(std::string_view name) {
    for (const auto& r : kRoutines)
        if (r.dotted == name) return &r;
    return nullptr;
}

}  // namespace

bool isRoutine(std::string_view dottedUpperName) { return findRoutine(dottedUpperName) != nullptr; }

bool isProcedure(std::string_view dottedUpperName) {
    const RoutineInfo* r = findRoutine(dottedUpperName);
    return r && r->procedure;
}

const Catalog& catalog() {
    // The session contract of server/pg/20-routines.sql.
    static const Catalog c{
        {"VELOR", "VELOR_FIS"},
        {
            {"VELOR.VELOR_SESSION", "pg_temp.velor_session", "velor.sessao_velor_session",
             "velor_session", true},
            {"VELOR.CLAUSULA_IN", "pg_temp.clausula_in", "velor.sessao_clausula_in", "clausula_in",
             true},
            {"VELOR_FIS.INCONSISTENCIA_CONTABILIZACAO", "pg_temp.inconsistencia_contabilizacao",
             "velor.sessao_inconsistencia_contabilizacao", "inconsistencia_contabilizacao", true},
            {"VELOR.EMPRESAS_PERMITIDAS", "pg_temp.empresas_permitidas",
             "velor.sessao_empresas_permitidas", "empresas_permitidas", false},
        },
        {
            // SALDO_ANTERIOR(account, day, branch + 1, NULL, NULL, NULL): the server function's
            // body, one backward seek on the running balances.
            {"VELOR_FIS.PKG_CONTA_CONTABIL.SALDO_ANTERIOR", 6, 3,
             "(CASE WHEN %1 IS NULL OR %2 IS NULL OR %3 IS NULL THEN NULL ELSE "
             "COALESCE((SELECT ORA_S.SALDO FROM velor_fis.saldo_acumulado ORA_S WHERE "
             "ORA_S.CODIGO_CONTA_CONTABIL = CAST(%1 AS BIGINT) AND ORA_S.FILIAL = "
             "CAST(%3 AS BIGINT) AND ORA_S.DIA < CAST(%2 AS DATE) ORDER BY ORA_S.DIA "
             "DESC LIMIT 1), 0.00) END)"},
            // SALDO_ANTERIOR_FILIAIS(account, day, key): that seek summed over the key's
            // branches (velor.numeros_chave reads the session's key list wherever it is).
            {"VELOR_FIS.PKG_CONTA_CONTABIL.SALDO_ANTERIOR_FILIAIS", 3, 3,
             "(CASE WHEN %1 IS NULL OR %2 IS NULL OR %3 IS NULL THEN NULL ELSE "
             "COALESCE((SELECT SUM(COALESCE((SELECT ORA_S.SALDO FROM velor_fis.saldo_acumulado "
             "ORA_S WHERE ORA_S.CODIGO_CONTA_CONTABIL = CAST(%1 AS BIGINT) AND ORA_S.FILIAL = "
             "ORA_B.ARGUMENTO AND ORA_S.DIA < CAST(%2 AS DATE) ORDER BY ORA_S.DIA DESC LIMIT 1), "
             "0.00)) FROM (SELECT ORA_F.ID_FILIAL + 1 AS ARGUMENTO FROM velor_fis.filial ORA_F "
             "WHERE ORA_F.ID_FILIAL = ANY (velor.numeros_chave(%3)) UNION ALL SELECT 1 "
             "WHERE 0 = ANY (velor.numeros_chave(%3))) ORA_B), 0.00) END)"},
        },
        "SELECT velor.sessao_insere('%1', json_build_object(%2))",
        "SELECT velor.sessao_grava('%1', (SELECT json_agg(%2) FROM velor.sessao_%1 %2%3))",
    };
    return c;
}

}  // namespace server

namespace server::detail {

namespace {

Connection::Impl& implOf(sqlite3_context* ctx) {
    return static_cast<Connection*>(sqlite3_user_data(ctx))->impl();
}

void fail(sqlite3_context* ctx, const std::string& text) {
    sqlite3_result_error(ctx, text.c_str(), static_cast<int>(text.size()));
}

std::string textOf(sqlite3_value* v) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
    return p ? std::string(p, static_cast<size_t>(sqlite3_value_bytes(v))) : std::string();
}

bool isNull(sqlite3_value* v) { return sqlite3_value_type(v) == SQLITE_NULL; }

std::string trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

// Reads a number as the session's NLS does: optional sign, digits, decimal comma.
// Returns false for anything else.
bool nlsNumber(const std::string& raw, bool& integral, std::int64_t& i, double& r) {
    const std::string s = trim(raw);
    size_t p = 0;
    if (p < s.size() && (s[p] == '+' || s[p] == '-')) ++p;
    size_t intDigits = 0, fracDigits = 0;
    while (p < s.size() && std::isdigit(static_cast<unsigned char>(s[p]))) ++p, ++intDigits;
    bool comma = false;
    if (p < s.size() && (s[p] == ',' || s[p] == '.')) {
        comma = true;
        ++p;
        while (p < s.size() && std::isdigit(static_cast<unsigned char>(s[p]))) ++p, ++fracDigits;
    }
    if (p != s.size() || intDigits + fracDigits == 0) return false;
    std::string c = s;
    for (char& ch : c)
        if (ch == ',') ch = '.';
    integral =
        !comma || fracDigits == 0 || c.find_first_not_of('0', c.find('.') + 1) == std::string::npos;
    if (integral && intDigits <= 18) {
        i = std::strtoll(c.c_str(), nullptr, 10);
    } else {
        integral = false;
        r = std::strtod(c.c_str(), nullptr);
    }
    return true;
}

// A date argument as "YYYY-MM-DD hh:mm:ss": ISO text, "dd/mm/yyyy[ hh:mm:ss]", or a day
// count since 30/12/1899 (the client's date-time number). False when it is none of them.
bool nlsDate(sqlite3_value* v, std::string& iso) {
    const int type = sqlite3_value_type(v);
    if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
        const double dt = sqlite3_value_double(v);
        if (!std::isfinite(dt) || dt < -657434 || dt > 2958465) return false;
        double whole = std::floor(dt);
        std::int64_t secs = std::llround((dt - whole) * 86400.0);
        if (secs >= 86400) whole += 1, secs -= 86400;
        const std::int64_t days = static_cast<std::int64_t>(whole) + daysFromCivil(1899, 12, 30);
        int y, m, d;
        civilFromDays(days, y, m, d);
        char buf[40];
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", y, m, d,
                      static_cast<int>(secs / 3600), static_cast<int>(secs / 60 % 60),
                      static_cast<int>(secs % 60));
        iso = buf;
        return true;
    }
    if (type != SQLITE_TEXT) return false;
    const std::string s = trim(textOf(v));
    int y, m, d;
    if (parseIsoDay(s, y, m, d)) {
        iso = s.size() == 10 ? isoDay(y, m, d) : s;
        return true;
    }
    // dd/mm/yyyy with an optional time
    if (s.size() != 10 && s.size() != 19) return false;
    if (s[2] != '/' || s[5] != '/') return false;
    const std::string asIso =
        s.substr(6, 4) + "-" + s.substr(3, 2) + "-" + s.substr(0, 2) + s.substr(10);
    if (!parseIsoDay(asIso, y, m, d)) return false;
    iso = asIso.size() == 10 ? isoDay(y, m, d) : asIso;
    return true;
}

// --- session helpers ---

void fnSessionUser(sqlite3_context* ctx, int, sqlite3_value**) {
    const std::string& u = implOf(ctx).user;
    sqlite3_result_text(ctx, u.data(), static_cast<int>(u.size()), SQLITE_TRANSIENT);
}

void fnNlsToNumber(sqlite3_context* ctx, int, sqlite3_value** argv) {
    sqlite3_value* v = argv[0];
    const int type = sqlite3_value_type(v);
    if (type == SQLITE_NULL || type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
        sqlite3_result_value(ctx, v);
        return;
    }
    const std::string s = textOf(v);
    if (trim(s).empty()) {
        sqlite3_result_null(ctx);
        return;
    }
    bool integral = false;
    std::int64_t i = 0;
    double r = 0;
    if (!nlsNumber(s, integral, i, r)) return fail(ctx, "ORA-01722: número inválido ('" + s + "')");
    if (integral)
        sqlite3_result_int64(ctx, i);
    else
        sqlite3_result_double(ctx, r);
}

void fnNlsToDate(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (isNull(argv[0]) ||
        (sqlite3_value_type(argv[0]) == SQLITE_TEXT && trim(textOf(argv[0])).empty())) {
        sqlite3_result_null(ctx);
        return;
    }
    std::string iso;
    if (!nlsDate(argv[0], iso))
        return fail(ctx, "ORA-01858: data inválida ('" + textOf(argv[0]) + "')");
    sqlite3_result_text(ctx, iso.data(), static_cast<int>(iso.size()), SQLITE_TRANSIENT);
}

// --- VELOR.PKG_VELOR, VELOR.SET_NLS_PARAMETERS ---

void fnGetEmpresa(sqlite3_context* ctx, int, sqlite3_value**) {
    const auto& c = implOf(ctx).currentCompany;
    if (c)
        sqlite3_result_int64(ctx, *c);
    else
        sqlite3_result_null(ctx);
}

void fnSetEmpresa(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (argc != 1) return fail(ctx, "ORA-06550: PKG_VELOR.SET_EMPRESA espera um argumento");
    auto& impl = implOf(ctx);
    sqlite3_value* v = argv[0];
    if (isNull(v)) {
        impl.currentCompany.reset();
    } else if (sqlite3_value_type(v) == SQLITE_INTEGER) {
        impl.currentCompany = sqlite3_value_int64(v);
    } else {
        bool integral = false;
        std::int64_t i = 0;
        double r = 0;
        if (sqlite3_value_type(v) == SQLITE_FLOAT) {
            r = sqlite3_value_double(v);
            integral = r == std::floor(r) && std::fabs(r) < 9e15;
            i = static_cast<std::int64_t>(r);
        } else if (!nlsNumber(textOf(v), integral, i, r)) {
            return fail(ctx, "ORA-01722: número inválido ('" + textOf(v) + "')");
        }
        if (!integral) return fail(ctx, "ORA-20100: código de empresa inválido");
        impl.currentCompany = i;
    }
    sqlite3_result_null(ctx);
}

void fnSetNls(sqlite3_context* ctx, int, sqlite3_value**) {
    implOf(ctx).nlsSet = true;
    sqlite3_result_null(ctx);
}

// --- VELOR.PKG_ERRO.MENSAGEM_ERRO ---
//
// The user-facing text of a raw error message; never NULL, so the error window always
// shows words. The rule, kept the same on every engine:
//  1. A row of VELOR_MENSAGEM_ERRO matches when the raw message contains its CODIGO_ERRO
//     and its PALAVRA_CHAVE (each only when set; ASCII letters without regard to case).
//     The best row has the most of the two set, then the longest CODIGO_ERRO plus
//     PALAVRA_CHAVE, then the lowest ID_MENSAGEM. So a row with the code 'ORA-' alone is a
//     pattern for every Oracle-style error that no longer code names.
//  2. In the row's MENSAGEM, "{codigo}" becomes the message's first code (ORA-nnnnn or
//     PLS-nnnnn, empty without one) and "{detalhe}" the message without that code when it
//     leads it ("ORA-00942: a tabela..." gives "a tabela..."), trimmed.
//  3. No row matches: "Erro do banco de dados ({codigo}): {detalhe}" when the message
//     carries a code, else the message itself, trimmed (the module's own texts are
//     Portuguese already).
//  4. A NULL or blank message: "Erro sem descrição.".

std::string upperAscii(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Position of the first "ORA-nnnnn" or "PLS-nnnnn" in S, npos when none.
size_t findErrorCode(const std::string& s) {
    for (size_t p = 0; p + 9 <= s.size(); ++p) {
        const std::string prefix = upperAscii(s.substr(p, 4));
        if (prefix != "ORA-" && prefix != "PLS-") continue;
        bool digits = true;
        for (size_t i = p + 4; i < p + 9; ++i)
            digits = digits && std::isdigit(static_cast<unsigned char>(s[i]));
        if (digits) return p;
    }
    return std::string::npos;
}

std::string replaceAll(std::string s, const std::string& from, const std::string& to) {
    for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size()))
        s.replace(p, from.size(), to);
    return s;
}

void fnMensagemErro(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (argc != 1) return fail(ctx, "ORA-06550: PKG_ERRO.MENSAGEM_ERRO espera um argumento");
    const std::string message = isNull(argv[0]) ? std::string() : trim(textOf(argv[0]));
    auto result = [ctx](const std::string& text) {
        sqlite3_result_text(ctx, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    };
    if (message.empty()) return result("Erro sem descrição.");

    const size_t at = findErrorCode(message);
    const std::string code = at == std::string::npos ? std::string() : message.substr(at, 9);
    std::string detail = message;
    if (at == 0) {
        size_t p = 9;
        if (p < message.size() && message[p] == ':') ++p;
        detail = trim(message.substr(p));
    }

    const std::string raw = upperAscii(message);
    auto& impl = implOf(ctx);
    try {
        Stmt& st = impl.cached(
            "SELECT CODIGO_ERRO, PALAVRA_CHAVE, MENSAGEM FROM VELOR_MENSAGEM_ERRO ORDER BY "
            "ID_MENSAGEM");
        std::string best;
        int bestFields = 0;
        size_t bestLength = 0;
        while (st.step()) {
            const std::string rowCode = upperAscii(trim(st.text(0)));
            const std::string key = upperAscii(trim(st.text(1)));
            if (rowCode.empty() && key.empty()) continue;
            if (!rowCode.empty() && raw.find(rowCode) == std::string::npos) continue;
            if (!key.empty() && raw.find(key) == std::string::npos) continue;
            const int fields = (rowCode.empty() ? 0 : 1) + (key.empty() ? 0 : 1);
            const size_t length = rowCode.size() + key.size();
            if (fields > bestFields || (fields == bestFields && length > bestLength)) {
                bestFields = fields;
                bestLength = length;
                best = st.text(2);
            }
        }
        st.reset();
        if (bestFields == 0)
            best = code.empty() ? std::string("{detalhe}")
                                : std::string("Erro do banco de dados ({codigo}): {detalhe}");
        result(replaceAll(replaceAll(best, "{codigo}", code), "{detalhe}", detail));
    } catch (const std::exception& e) {
        fail(ctx, e.what());
    }
}

// --- VELOR_FIS.PKG_CONTA_CONTABIL ---

void fnNivel(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (argc != 1) return fail(ctx, "ORA-06550: PKG_CONTA_CONTABIL.NIVEL espera um argumento");
    if (isNull(argv[0])) return sqlite3_result_null(ctx);
    const std::string s = textOf(argv[0]);
    if (s.empty()) return sqlite3_result_null(ctx);
    std::int64_t n = 1;
    for (char c : s) n += c == '.';
    sqlite3_result_int64(ctx, n);
}

void fnClassificacao(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (argc != 1)
        return fail(ctx, "ORA-06550: PKG_CONTA_CONTABIL.CLASSIFICACAO espera um argumento");
    if (isNull(argv[0])) return sqlite3_result_null(ctx);
    const std::string s = textOf(argv[0]);
    const size_t dot = s.rfind('.');
    sqlite3_result_int64(ctx, dot == std::string::npos ? 0 : static_cast<std::int64_t>(dot + 1));
}

bool accountCode(sqlite3_value* v, std::int64_t& code) {
    const int type = sqlite3_value_type(v);
    if (type == SQLITE_INTEGER) {
        code = sqlite3_value_int64(v);
        return true;
    }
    if (type == SQLITE_FLOAT) {
        const double r = sqlite3_value_double(v);
        if (r != std::floor(r)) return false;
        code = static_cast<std::int64_t>(r);
        return true;
    }
    bool integral = false;
    double r = 0;
    return type == SQLITE_TEXT && nlsNumber(textOf(v), integral, code, r) && integral;
}

void fnPossuiFilhos(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (argc != 1)
        return fail(ctx, "ORA-06550: PKG_CONTA_CONTABIL.POSSUI_FILHOS espera um argumento");
    if (isNull(argv[0])) return sqlite3_result_null(ctx);
    std::int64_t code = 0;
    if (!accountCode(argv[0], code))
        return fail(ctx, "ORA-01722: número inválido ('" + textOf(argv[0]) + "')");
    auto& impl = implOf(ctx);
    try {
        // Children have the classification followed by '.', i.e. lie between "cls." and
        // "cls/" ('/' follows '.'): one range seek on the company's classification index.
        Stmt& st = impl.cached(
            "SELECT EXISTS(SELECT 1 FROM VELOR_FIS_CONTA_CONTABIL F "
            "WHERE F.CODIGO_EMPRESA = C.CODIGO_EMPRESA AND F.CLASSIFICACAO > C.CLASSIFICACAO || "
            "'.' "
            "AND F.CLASSIFICACAO < C.CLASSIFICACAO || '/') "
            "FROM VELOR_FIS_CONTA_CONTABIL C WHERE C.CODIGO_CONTA_CONTABIL = ?");
        st.bind(1, code);
        const std::int64_t result = st.step() ? st.int64(0) : 0;
        st.reset();
        sqlite3_result_int64(ctx, result);
    } catch (const std::exception& e) {
        fail(ctx, e.what());
    }
}

// Running balances of the pairs (account, branch argument) that one statement asks for
// more than once, e.g. at the first day of each month of a range: a pair's second call
// reads all its rows (day, cents) in one pass, and later calls search them in memory.
// Held as the statement's auxiliary data on a constant argument, so it lives only while
// that statement runs, on one snapshot of the file; it keeps one account's pairs at a time.
struct PreviousBalanceMemo {
    struct Pair {
        bool loaded = false;
        std::vector<std::pair<std::int64_t, std::int64_t>> rows;  // (day, cents) by day
    };
    struct Hash {
        size_t operator()(const std::pair<std::int64_t, std::int64_t>& k) const {
            return std::hash<std::int64_t>()(k.first * 1000003 + k.second);
        }
    };
    std::unordered_map<std::pair<std::int64_t, std::int64_t>, Pair, Hash> pairs;
    std::int64_t account = -1;  // the pairs held are this account's
};

// The balance at the end of the last day before DAY, from ROWS sorted by day.
std::int64_t balanceBefore(const std::vector<std::pair<std::int64_t, std::int64_t>>& rows,
                           std::int64_t day) {
    auto it = std::lower_bound(rows.begin(), rows.end(), day,
                               [](const auto& r, std::int64_t d) { return r.first < d; });
    return it == rows.begin() ? 0 : std::prev(it)->second;
}

// SALDO_ANTERIOR(account, first day, branch id + 1, NULL, NULL, NULL): the account's own
// balance (debit positive) for that branch over all days before the first day. One seek
// on the running balances: the last day with movement before the first day.
void fnSaldoAnterior(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (argc < 3 || argc > 6)
        return fail(
            ctx, "ORA-06550: PKG_CONTA_CONTABIL.SALDO_ANTERIOR espera de três a seis argumentos");
    if (isNull(argv[0]) || isNull(argv[1]) || isNull(argv[2])) return sqlite3_result_null(ctx);
    std::int64_t code = 0, branchArg = 0;
    if (!accountCode(argv[0], code) || !accountCode(argv[2], branchArg))
        return fail(ctx, "ORA-01722: número inválido em PKG_CONTA_CONTABIL.SALDO_ANTERIOR");
    std::int64_t dayNumber = 0;
    const unsigned char* text =
        sqlite3_value_type(argv[1]) == SQLITE_TEXT ? sqlite3_value_text(argv[1]) : nullptr;
    int y, m, d;
    if (text && sqlite3_value_bytes(argv[1]) >= 10 && text[4] == '-' &&
        parseIsoDay(std::string(reinterpret_cast<const char*>(text), 10), y, m, d)) {
        dayNumber = daysFromCivil(y, m, d);  // ISO: the day part; a time of day does not matter
    } else {
        std::string iso;
        if (!nlsDate(argv[1], iso) || !parseIsoDay(iso.substr(0, 10), y, m, d))
            return fail(ctx, "ORA-01858: data inválida ('" + textOf(argv[1]) + "')");
        dayNumber = daysFromCivil(y, m, d);
    }
    auto& impl = implOf(ctx);
    // The memo hangs on the fourth argument when the statement writes it as a constant.
    const int memoArg = argc > 3 ? 3 : -1;
    auto* memo = memoArg >= 0 ? static_cast<PreviousBalanceMemo*>(sqlite3_get_auxdata(ctx, memoArg))
                              : nullptr;
    bool newMemo = false;
    if (!memo && memoArg >= 0) {
        memo = new (std::nothrow) PreviousBalanceMemo;
        newMemo = memo != nullptr;
    }
    try {
        PreviousBalanceMemo::Pair* pair = nullptr;
        if (memo) {
            // Statements ask account by account: the previous account's pairs are done.
            if (memo->account != code) {
                memo->pairs.clear();
                memo->account = code;
            }
            auto [it, first] = memo->pairs.try_emplace(std::make_pair(code, branchArg));
            pair = &it->second;
            if (!first && !pair->loaded) {
                Stmt& all = impl.cached(
                    "SELECT DIA, SALDO_CENTAVOS FROM VELOR_FIS_SALDO_ACUMULADO "
                    "WHERE CODIGO_CONTA_CONTABIL = ?1 AND FILIAL = ?2 ORDER BY DIA");
                all.reset().bind(1, code).bind(2, branchArg);
                while (all.step()) pair->rows.emplace_back(all.int64(0), all.int64(1));
                sqlite3_reset(all.get());
                pair->loaded = true;
            }
        }
        std::int64_t cents = 0;
        if (pair && pair->loaded) {
            cents = balanceBefore(pair->rows, dayNumber);
        } else {
            // Days strictly before the first day.
            if (!impl.previousBalance)
                impl.previousBalance = std::make_unique<Stmt>(
                    impl.db,
                    "SELECT SALDO_CENTAVOS FROM VELOR_FIS_SALDO_ACUMULADO "
                    "WHERE CODIGO_CONTA_CONTABIL = ?1 AND FILIAL = ?2 AND DIA < "
                    "?3 ORDER BY DIA DESC LIMIT 1",
                    true);
            Stmt& st = impl.previousBalance->reset();
            st.bind(1, code).bind(2, branchArg).bind(3, dayNumber);
            cents = st.step() ? st.int64(0) : 0;
            sqlite3_reset(st.get());
        }
        sqlite3_result_double(ctx, static_cast<double>(cents) / 100.0);
    } catch (const std::exception& e) {
        fail(ctx, e.what());
    }
    if (newMemo)
        sqlite3_set_auxdata(ctx, memoArg, memo,
                            [](void* p) { delete static_cast<PreviousBalanceMemo*>(p); });
}

// The branch arguments of a key of the key list and one account's running balances in
// them, held as a statement's auxiliary data on the key argument: the branch arguments are
// read at the statement's first call, an account's rows when the account changes.
struct BranchesMemo {
    std::vector<std::int64_t> arguments;  // branch id + 1; 1 for the head office (id 0)
    std::int64_t account = -1;
    // Per branch argument (same order), the account's (day, cents) by day.
    std::vector<std::vector<std::pair<std::int64_t, std::int64_t>>> rows;
};

// SALDO_ANTERIOR_FILIAIS(account, first day, key): SALDO_ANTERIOR summed over the branches
// whose ids the key list holds under KEY: each listed branch of the table of branches
// (argument id + 1) and the head office (argument 1) when 0 is listed.
void fnSaldoAnteriorFiliais(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (argc != 3)
        return fail(ctx,
                    "ORA-06550: PKG_CONTA_CONTABIL.SALDO_ANTERIOR_FILIAIS espera três argumentos");
    if (isNull(argv[0]) || isNull(argv[1]) || isNull(argv[2])) return sqlite3_result_null(ctx);
    std::int64_t code = 0, key = 0;
    if (!accountCode(argv[0], code) || !accountCode(argv[2], key))
        return fail(ctx, "ORA-01722: número inválido em PKG_CONTA_CONTABIL.SALDO_ANTERIOR_FILIAIS");
    std::string iso;
    int y, m, d;
    if (!nlsDate(argv[1], iso) || !parseIsoDay(iso.substr(0, 10), y, m, d))
        return fail(ctx, "ORA-01858: data inválida ('" + textOf(argv[1]) + "')");
    const std::int64_t dayNumber = daysFromCivil(y, m, d);
    auto& impl = implOf(ctx);
    auto* memo = static_cast<BranchesMemo*>(sqlite3_get_auxdata(ctx, 2));
    std::unique_ptr<BranchesMemo> owned;
    try {
        if (!memo || memo->arguments.empty()) {
            owned = std::make_unique<BranchesMemo>();
            memo = owned.get();
            Stmt& b = impl.cached(
                "SELECT FI.ID_FILIAL + 1 FROM VELOR_FIS_FILIAL FI WHERE FI.ID_FILIAL IN "
                "(SELECT NUMERO FROM VELOR_CLAUSULA_IN WHERE CHAVE = ?1) "
                "UNION ALL SELECT 1 WHERE 0 IN "
                "(SELECT NUMERO FROM VELOR_CLAUSULA_IN WHERE CHAVE = ?1)");
            b.reset().bind(1, key);
            while (b.step()) memo->arguments.push_back(b.int64(0));
            sqlite3_reset(b.get());
        }
        if (memo->account != code) {
            memo->account = code;
            memo->rows.assign(memo->arguments.size(), {});
            // One pass over the account's rows, every branch; the chosen ones are kept.
            Stmt& all = impl.cached(
                "SELECT FILIAL, DIA, SALDO_CENTAVOS FROM VELOR_FIS_SALDO_ACUMULADO "
                "WHERE CODIGO_CONTA_CONTABIL = ?1 ORDER BY FILIAL, DIA");
            all.reset().bind(1, code);
            while (all.step()) {
                const std::int64_t branch = all.int64(0);
                for (size_t i = 0; i < memo->arguments.size(); ++i)
                    if (memo->arguments[i] == branch)
                        memo->rows[i].emplace_back(all.int64(1), all.int64(2));
            }
            sqlite3_reset(all.get());
        }
        std::int64_t cents = 0;
        for (const auto& r : memo->rows) cents += balanceBefore(r, dayNumber);
        sqlite3_result_double(ctx, static_cast<double>(cents) / 100.0);
    } catch (const std::exception& e) {
        // A memo not yet handed over is dropped; a held one keeps its branches.
        if (!owned) memo->account = -1;
        return fail(ctx, e.what());
    }
    if (owned)
        sqlite3_set_auxdata(ctx, 2, owned.release(),
                            [](void* p) { delete static_cast<BranchesMemo*>(p); });
}

// --- VELOR_FIS.PKG_CONTABILIZACAO.VERIFICA_LIBERACAO ---

// NULL, or the days ("dd/mm/yyyy, dd/mm/yyyy") of the company's closing releases on or
// before the last day of the month of the given day that were not reprocessed yet.
void fnVerificaLiberacao(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (argc != 2)
        return fail(ctx, "ORA-06550: PKG_CONTABILIZACAO.VERIFICA_LIBERACAO espera dois argumentos");
    if (isNull(argv[0]) || isNull(argv[1])) return sqlite3_result_null(ctx);
    std::int64_t company = 0;
    std::string iso;
    if (!accountCode(argv[0], company))
        return fail(ctx, "ORA-01722: número inválido ('" + textOf(argv[0]) + "')");
    if (!nlsDate(argv[1], iso))
        return fail(ctx, "ORA-01858: data inválida ('" + textOf(argv[1]) + "')");
    int y, m, d;
    parseIsoDay(iso.substr(0, 10), y, m, d);
    const std::string lastDay =
        iso.substr(0, 8) + (daysInMonth(y, m) < 10 ? "0" : "") + std::to_string(daysInMonth(y, m));
    auto& impl = implOf(ctx);
    try {
        Stmt& st = impl.cached(
            "SELECT DISTINCT substr(DATA, 1, 10) FROM VELOR_FIS_LIBERACAO_FECHAMENTO "
            "WHERE CODIGO_EMPRESA = ? AND DATA_REPROCESSAMENTO IS NULL AND substr(DATA, 1, 10) <= "
            "? "
            "ORDER BY 1");
        st.bind(1, company).bind(2, lastDay);
        std::string out;
        while (st.step()) {
            const std::string day = st.text(0);
            int yy, mm, dd;
            if (!parseIsoDay(day, yy, mm, dd)) continue;
            if (!out.empty()) out += ", ";
            out += brDay(yy, mm, dd);
        }
        st.reset();
        if (out.empty())
            sqlite3_result_null(ctx);
        else
            sqlite3_result_text(ctx, out.data(), static_cast<int>(out.size()), SQLITE_TRANSIENT);
    } catch (const std::exception& e) {
        fail(ctx, e.what());
    }
}

// --- VELOR_FIS.PKG_INCONSISTENCIA_CONTABIL ---

void fnGravaInconsistencia(sqlite3_context* ctx, int, sqlite3_value**) {
    auto& impl = implOf(ctx);
    try {
        Stmt& st = impl.cached(
            "INSERT INTO temp.VELOR_FIS_INCONSISTENCIA_CONTABILIZACAO"
            "(CODIGO_EMPRESA, DATA, CHAVE, ESPECIE, DOCUMENTO, DESCRICAO_ERRO) VALUES(?, ?, ?, ?, "
            "?, ?)");
        for (const Inconsistency& i : impl.pending) {
            st.reset().bind(1, i.company);
            if (i.date.empty())
                st.bindNull(2);
            else
                st.bind(2, i.date);
            st.bind(3, i.key).bind(4, i.kind).bind(5, i.document).bind(6, i.description).run();
        }
        sqlite3_result_null(ctx);
    } catch (const std::exception& e) {
        fail(ctx, e.what());
    }
}

void fnZeraInconsistencia(sqlite3_context* ctx, int, sqlite3_value**) {
    implOf(ctx).pending.clear();
    sqlite3_result_null(ctx);
}

}  // namespace

void registerRoutines(Connection& c) {
    struct Fn {
        const char* name;
        int nArg;
        bool deterministic;
        void (*fn)(sqlite3_context*, int, sqlite3_value**);
    };
    static const Fn fns[] = {
        {"VELOR_SESSION_USER", 0, false, fnSessionUser},
        {"VELOR_NLS_TO_NUMBER", 1, true, fnNlsToNumber},
        {"VELOR_NLS_TO_DATE", 1, true, fnNlsToDate},
        {"VELOR_PKG_VELOR_GET_EMPRESA", 0, false, fnGetEmpresa},
        {"VELOR_PKG_VELOR_SET_EMPRESA", -1, false, fnSetEmpresa},
        {"VELOR_SET_NLS_PARAMETERS", 0, false, fnSetNls},
        {"VELOR_PKG_ERRO_MENSAGEM_ERRO", -1, false, fnMensagemErro},
        {"VELOR_FIS_PKG_CONTA_CONTABIL_NIVEL", -1, true, fnNivel},
        {"VELOR_FIS_PKG_CONTA_CONTABIL_CLASSIFICACAO", -1, true, fnClassificacao},
        {"VELOR_FIS_PKG_CONTA_CONTABIL_POSSUI_FILHOS", -1, false, fnPossuiFilhos},
        {"VELOR_FIS_PKG_CONTA_CONTABIL_SALDO_ANTERIOR", -1, false, fnSaldoAnterior},
        {"VELOR_FIS_PKG_CONTA_CONTABIL_SALDO_ANTERIOR_FILIAIS", -1, false, fnSaldoAnteriorFiliais},
        {"VELOR_FIS_PKG_CONTABILIZACAO_VERIFICA_LIBERACAO", -1, false, fnVerificaLiberacao},
        {"VELOR_FIS_PKG_INCONSISTENCIA_CONTABIL_GRAVA_INCONSISTENCIA", 0, false,
         fnGravaInconsistencia},
        {"VELOR_FIS_PKG_INCONSISTENCIA_CONTABIL_ZERA_INCONSISTENCIA", 0, false,
         fnZeraInconsistencia},
    };
    for (const Fn& f : fns) {
        const int flags = SQLITE_UTF8 | (f.deterministic ? SQLITE_DETERMINISTIC : 0);
        if (sqlite3_create_function_v2(c.db(), f.name, f.nArg, flags, &c, f.fn, nullptr, nullptr,
                                       nullptr) != SQLITE_OK)
            throwEngine(c.db(), std::string("registrar ") + f.name);
    }
    ScanContext& scan = registerRowScan(c);
    registerJournalProof(c, scan);
    registerYearBalances(c, scan);
}

}  // namespace server::detail

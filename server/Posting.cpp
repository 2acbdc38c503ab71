// On-line posting: checks an entry, then writes the journal, the day totals and the running
// balances inside a savepoint. Money is integer cents here; the tables hold the double
// nearest each cent amount, recomputed from cents on every change so no residue builds up.
#include "server/Posting.h"

#include <cinttypes>
#include <cmath>
#include <map>
#include <utility>

#include "server/Internal.h"

namespace server {

using namespace detail;

namespace {

// The sign is printed apart from the absolute value because integer division would lose it on
// small negatives: -5 gives "-0,05", and 123456 gives "1234,56".
std::string money(std::int64_t cents) {
    char buf[48];
    const std::int64_t a = cents < 0 ? -cents : cents;
    std::snprintf(buf, sizeof buf, "%s%" PRId64 ",%02d", cents < 0 ? "-" : "", a / 100,
                  static_cast<int>(a % 100));
    return buf;
}

// Text that does not parse as an ISO day comes back unchanged, so a message can still show it.
std::string br(const std::string& iso) {
    int y, m, d;
    return parseIsoDay(iso, y, m, d) ? brDay(y, m, d) : iso;
}

// Every reason the entry cannot be posted on DAY (its date as "YYYY-MM-DD", empty when
// the date is invalid), one inconsistency each; none when it can be. CLASSIFICATION gets
// the classification of each account of the entry.
std::vector<Inconsistency> checkEntry(Connection::Impl& impl, const JournalEntry& e,
                                      const std::string& day,
                                      std::map<std::int64_t, std::string>& classification) {
    std::vector<Inconsistency> problems;
    // KEY is the item's position for a problem of one item and nullopt for a problem of the entry
    // as a whole.
    auto problem = [&](std::optional<std::int64_t> key, std::string document,
                       std::string description) {
        problems.push_back(
            {e.company, day, key, "LANCAMENTO", std::move(document), std::move(description)});
    };

    // A bad date does not end the checks: the rest still run, so one refusal lists every reason
    // found. Only the closed-period check is skipped, since it needs a valid day.
    if (day.empty())
        problem(std::nullopt, e.history, "Data do lançamento inválida: \"" + e.date + "\"");
    {
        Stmt& st = impl.cached("SELECT 1 FROM VELOR_FIS_EMPRESA WHERE CODIGO_EMPRESA = ?");
        st.bind(1, e.company);
        if (!st.step())
            problem(std::nullopt, e.history,
                    "Empresa " + std::to_string(e.company) + " inexistente");
        st.reset();
    }
    if (!day.empty()) {
        Stmt& st = impl.cached(
            "SELECT DATA_FECHAMENTO FROM VELOR_FIS_FECHAMENTO_CONTABIL WHERE CODIGO_EMPRESA = ?");
        st.bind(1, e.company);
        // ISO dates order as text just as they do as dates. The closing day itself is closed: with
        // 2024-03-31 stored, an entry of 2024-03-31 is refused and one of 2024-04-01 passes.
        if (st.step() && st.text(0) >= day)
            problem(
                std::nullopt, e.history,
                "Data " + br(day) + " em período encerrado (encerrado até " + br(st.text(0)) + ")");
        st.reset();
    }
    if (e.items.empty()) problem(std::nullopt, e.history, "Lançamento sem itens");

    std::int64_t debits = 0, credits = 0;
    for (size_t i = 0; i < e.items.size(); ++i) {
        const PostingItem& it = e.items[i];
        // Items are numbered from 1 in the inconsistencies.
        const std::int64_t key = static_cast<std::int64_t>(i + 1);
        const std::string doc = "Conta " + std::to_string(it.account);
        if (it.side != 'D' && it.side != 'C')
            problem(key, doc, std::string("Tipo do item inválido: '") + it.side + "' (use D ou C)");
        // Only an amount within 1..kMaxAmountCents on a valid side reaches the sums. A refused
        // item is left out of them, so it can also bring on the debit and credit difference
        // reported at the end.
        if (it.cents <= 0) {
            problem(key, doc, "Valor do item inválido: " + money(it.cents));
        } else if (it.cents > kMaxAmountCents) {
            problem(key, doc,
                    "Valor do item acima do limite de " + money(kMaxAmountCents) + ": " +
                        money(it.cents));
        } else if (it.side == 'D') {
            debits += it.cents;
        } else if (it.side == 'C') {
            credits += it.cents;
        }
        // The EXISTS finds accounts below this one by a range on the classification text. '/' is
        // the character right after '.', so for "1.1" the range from "1.1." to "1.1/" takes in
        // "1.1.01" but not "1.10", which sorts after "1.1/".
        Stmt& acc = impl.cached(
            "SELECT C.CODIGO_EMPRESA, C.ATIVA, C.CLASSIFICACAO, "
            "EXISTS(SELECT 1 FROM VELOR_FIS_CONTA_CONTABIL F WHERE F.CODIGO_EMPRESA = "
            "C.CODIGO_EMPRESA "
            "AND F.CLASSIFICACAO > C.CLASSIFICACAO || '.' AND F.CLASSIFICACAO < C.CLASSIFICACAO || "
            "'/') "
            "FROM VELOR_FIS_CONTA_CONTABIL C WHERE C.CODIGO_CONTA_CONTABIL = ?");
        acc.bind(1, it.account);
        if (!acc.step()) {
            problem(key, doc, "Conta contábil " + std::to_string(it.account) + " inexistente");
        } else {
            const std::string cls = acc.text(2);
            // Kept even when the account is refused just below. writeEntry uses the map to name
            // accounts in its over-limit messages without querying again.
            classification[it.account] = cls;
            if (acc.int64(0) != e.company)
                problem(key, doc,
                        "Conta contábil " + cls + " não pertence à empresa " +
                            std::to_string(e.company));
            if (acc.int64(1) != 1) problem(key, doc, "Conta contábil " + cls + " inativa");
            if (acc.int64(3) != 0)
                problem(key, doc, "Conta contábil " + cls + " possui contas subordinadas");
        }
        acc.reset();
        // No branch and branch 0 both mean the head office, so neither is looked up. Inside this
        // block br is the statement and hides the date function of the same name.
        if (it.branchId && *it.branchId != 0) {
            Stmt& br = impl.cached(
                "SELECT 1 FROM VELOR_FIS_FILIAL WHERE ID_FILIAL = ? AND CODIGO_EMPRESA = ?");
            br.bind(1, *it.branchId).bind(2, e.company);
            if (!br.step())
                problem(key, doc,
                        "Filial " + std::to_string(*it.branchId) + " inexistente na empresa " +
                            std::to_string(e.company));
            br.reset();
        }
    }
    // Both sums are integer cents, so the comparison is exact and needs no tolerance.
    if (!e.items.empty() && debits != credits)
        problem(std::nullopt, e.history,
                "Total de débitos (" + money(debits) + ") diferente do total de créditos (" +
                    money(credits) + ")");
    return problems;
}

// Writes a checked entry dated Y-M-D (DAY in ISO form) inside a savepoint: the journal
// rows, the day totals and the running balances. Returns the entry's id. A day total or a
// balance pushed beyond kMaxAmountCents undoes the whole entry and refuses it.
std::int64_t writeEntry(Connection::Impl& impl, const JournalEntry& e, const std::string& day,
                        int y, int m, int d,
                        const std::map<std::int64_t, std::string>& classification) {
    // Falls back to the account number when the map has no classification for it.
    auto cls = [&](std::int64_t account) {
        auto it = classification.find(account);
        return it == classification.end() ? std::to_string(account) : it->second;
    };
    // Net movement per account and branch (head office = no branch id).
    struct Key {
        std::int64_t account;
        std::int64_t branch;  // 0 = head office
        bool operator<(const Key& o) const {
            return std::pair(account, branch) < std::pair(o.account, o.branch);
        }
    };
    // Items are summed per key first, so an account repeated in the entry gets one update and one
    // limit check. Debits of 10,00 and 5,00 to the same account and branch arrive below as a
    // single 1500.
    std::map<Key, std::pair<std::int64_t, std::int64_t>> totals;  // debit cents, credit cents
    for (const PostingItem& it : e.items) {
        auto& t = totals[{it.account, it.branchId.value_or(0)}];
        (it.side == 'D' ? t.first : t.second) += it.cents;
    }

    std::vector<Inconsistency> overLimit;  // totals or balances the entry would push too far
    auto dayOverLimit = [&](std::int64_t account) {
        overLimit.push_back({e.company, day, std::nullopt, "LANCAMENTO",
                             "Conta " + std::to_string(account),
                             "Total do dia da conta contábil " + cls(account) +
                                 " acima do limite de " + money(kMaxAmountCents)});
    };
    // A savepoint works both inside a transaction the caller has open and on its own, where SQLite
    // starts one for it.
    impl.cached("SAVEPOINT velor_posting").run();
    try {
        Stmt& head = impl.cached(
            "INSERT INTO VELOR_FIS_LANCAMENTO_CONTABIL(CODIGO_EMPRESA, DATA, ORIGEM, HISTORICO) "
            "VALUES(?, ?, ?, ?)");
        head.bind(1, e.company).bind(2, day).bind(3, e.origin).bind(4, e.history).run();
        // Must be read before the items are inserted, as a later insert can change the
        // connection's last rowid.
        const std::int64_t id = sqlite3_last_insert_rowid(impl.db);
        Stmt& item = impl.cached(
            "INSERT INTO VELOR_FIS_ITEM_LANCAMENTO_CONTABIL"
            "(ID_LANCAMENTO_CONTABIL, CODIGO_CONTA_CONTABIL, ID_FILIAL, TIPO, VALOR) VALUES(?, ?, "
            "?, ?, ?)");
        for (const PostingItem& it : e.items) {
            // The same statement runs once per item, so it is reset before new values are bound.
            item.reset()
                .bind(1, id)
                .bind(2, it.account)
                .bind(3, it.branchId)
                .bind(4, std::string(1, it.side))
                .bind(5, static_cast<double>(it.cents) / 100.0)
                .run();
        }
        for (const auto& [k, t] : totals) {
            // Day totals: read, add in cents, write back the nearest double.
            Stmt& sel = impl.cached(
                "SELECT rowid, TOTAL_DEBITO, TOTAL_CREDITO FROM VELOR_FIS_SALDO_CONTA "
                "WHERE CODIGO_CONTA_CONTABIL = ? AND ID_FILIAL IS ? AND DATA = ?");
            sel.bind(1, k.account);
            // The head office is stored here as a NULL branch. The query compares with IS, because
            // "= NULL" matches nothing and each posting would then add another row for the day.
            if (k.branch != 0)
                sel.bind(2, k.branch);
            else
                sel.bindNull(2);
            sel.bind(3, day);
            if (sel.step()) {
                const std::int64_t rowid = sel.int64(0);
                // Rounding recovers the exact cents from the stored double: 0.29 * 100.0 comes out
                // slightly below 29, and truncating it would lose a cent.
                const std::int64_t deb = std::llround(sel.real(1) * 100.0) + t.first;
                const std::int64_t cre = std::llround(sel.real(2) * 100.0) + t.second;
                // Ends the read before the same row is updated; the values needed are already
                // copied out.
                sel.reset();
                // The loop goes on after an excess so that the refusal names every account over
                // the limit. The rows written meanwhile are undone by the rollback.
                if (deb > kMaxAmountCents || cre > kMaxAmountCents) dayOverLimit(k.account);
                Stmt& upd = impl.cached(
                    "UPDATE VELOR_FIS_SALDO_CONTA SET TOTAL_DEBITO = ?, TOTAL_CREDITO = ? WHERE "
                    "rowid = ?");
                upd.bind(1, static_cast<double>(deb) / 100.0)
                    .bind(2, static_cast<double>(cre) / 100.0)
                    .bind(3, rowid)
                    .run();
            } else {
                sel.reset();
                // Each item is within the limit by now, but several on one account can add up to
                // more.
                if (t.first > kMaxAmountCents || t.second > kMaxAmountCents)
                    dayOverLimit(k.account);
                Stmt& ins = impl.cached(
                    "INSERT INTO VELOR_FIS_SALDO_CONTA(CODIGO_CONTA_CONTABIL, ID_FILIAL, DATA, "
                    "TOTAL_DEBITO, "
                    "TOTAL_CREDITO) VALUES(?, ?, ?, ?, ?)");
                ins.bind(1, k.account);
                if (k.branch != 0)
                    ins.bind(2, k.branch);
                else
                    ins.bindNull(2);
                ins.bind(3, day)
                    .bind(4, static_cast<double>(t.first) / 100.0)
                    .bind(5, static_cast<double>(t.second) / 100.0)
                    .run();
            }

            // Running balance: make sure the day has a row (carrying the balance before
            // it), then add the movement to that day and every later one.
            const std::int64_t delta = t.first - t.second;
            // Equal debits and credits on one account and branch change the day totals above but
            // not the balance, so no balance row is needed.
            if (delta == 0) continue;
            // The balance table keys the head office as 1 and branch 7 as 8, unlike the day
            // totals, which use NULL and the plain id. Every statement on it here must bind this
            // shifted value.
            const std::int64_t arg = k.branch + 1;
            const std::int64_t dayNumber = daysFromCivil(y, m, d);
            Stmt& has = impl.cached(
                "SELECT 1 FROM VELOR_FIS_SALDO_ACUMULADO WHERE CODIGO_CONTA_CONTABIL = ? AND "
                "FILIAL = ? AND DIA = ?");
            has.bind(1, k.account).bind(2, arg).bind(3, dayNumber);
            const bool exists = has.step();
            has.reset();
            // The new row starts with the balance before the day and the update below adds the
            // movement to it too. With 500 on day 10 and 800 on day 20, posting +100 on day 15
            // inserts 500, then leaves 600 on day 15 and 900 on day 20.
            if (!exists) {
                Stmt& prev = impl.cached(
                    "SELECT SALDO_CENTAVOS FROM VELOR_FIS_SALDO_ACUMULADO WHERE "
                    "CODIGO_CONTA_CONTABIL = ? "
                    "AND FILIAL = ? AND DIA < ? ORDER BY DIA DESC LIMIT 1");
                prev.bind(1, k.account).bind(2, arg).bind(3, dayNumber);
                // With no earlier row the balance starts from zero.
                const std::int64_t before = prev.step() ? prev.int64(0) : 0;
                prev.reset();
                Stmt& ins = impl.cached(
                    "INSERT INTO VELOR_FIS_SALDO_ACUMULADO(CODIGO_CONTA_CONTABIL, FILIAL, DIA, "
                    "SALDO_CENTAVOS) "
                    "VALUES(?, ?, ?, ?)");
                ins.bind(1, k.account).bind(2, arg).bind(3, dayNumber).bind(4, before).run();
            }
            Stmt& add = impl.cached(
                "UPDATE VELOR_FIS_SALDO_ACUMULADO SET SALDO_CENTAVOS = SALDO_CENTAVOS + ? "
                "WHERE CODIGO_CONTA_CONTABIL = ? AND FILIAL = ? AND DIA >= ?");
            add.bind(1, delta).bind(2, k.account).bind(3, arg).bind(4, dayNumber).run();
            // Checked after the update, from this day on, since earlier balances did not change. A
            // back-dated entry can push a later day over the limit, and ABS covers credit
            // balances, which are negative.
            Stmt& peak = impl.cached(
                "SELECT MAX(ABS(SALDO_CENTAVOS)) FROM VELOR_FIS_SALDO_ACUMULADO WHERE "
                "CODIGO_CONTA_CONTABIL = ? AND FILIAL = ? AND DIA >= ?");
            peak.bind(1, k.account).bind(2, arg).bind(3, dayNumber);
            const std::int64_t largest = peak.step() ? peak.int64(0) : 0;
            peak.reset();
            if (largest > kMaxAmountCents)
                overLimit.push_back({e.company, day, std::nullopt, "LANCAMENTO",
                                     "Conta " + std::to_string(k.account),
                                     "Saldo da conta contábil " + cls(k.account) +
                                         " acima do limite de " + money(kMaxAmountCents)});
        }
        // Tested only after all keys are written, so the list is complete.
        if (!overLimit.empty()) {
            // Nothing of the entry is kept; the catch below undoes it.
            impl.pending = std::move(overLimit);
            throw DbError(kCtbOnlineError);
        }
        // Inside a caller's transaction this only merges the changes into it; they last only if
        // the caller commits.
        impl.cached("RELEASE velor_posting").run();
        return id;
    } catch (...) {
        // ROLLBACK TO undoes the changes but leaves the savepoint open, so RELEASE must follow.
        // The result is not examined, and the original exception goes on to the caller.
        sqlite3_exec(impl.db, "ROLLBACK TO velor_posting; RELEASE velor_posting;", nullptr, nullptr,
                     nullptr);
        throw;
    }
}

}  // namespace

// Checks first and writes only when nothing was found. A refusal, from the checks or from the
// limits in writeEntry, leaves its reasons in impl.pending and throws kCtbOnlineError; other
// database errors pass through without setting it.
std::int64_t post(Connection& connection, const JournalEntry& e) {
    Connection::Impl& impl = connection.impl();
    std::string day;
    int y = 0, m = 0, d = 0;
    // The day is rebuilt from the parsed parts, so the checks and the tables get one ISO form; it
    // stays empty when the date is invalid.
    if (parseIsoDay(e.date, y, m, d)) day = isoDay(y, m, d);
    std::map<std::int64_t, std::string> classification;
    std::vector<Inconsistency> problems = checkEntry(impl, e, day, classification);
    if (!problems.empty()) {
        impl.pending = std::move(problems);
        throw DbError(kCtbOnlineError);
    }
    return writeEntry(impl, e, day, y, m, d, classification);
}

}  // namespace server

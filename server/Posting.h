// On-line posting of journal entries: the entry and its items go into the journal, and the
// day totals (SALDO_CONTA) and running balances (behind SALDO_ANTERIOR) follow in the same
// transaction. An entry that cannot be posted raises DbError "ORA-20100: CTB_ONLINE - ...",
// keeps nothing, and leaves one inconsistency per problem for GRAVA_INCONSISTENCIA.
// Exported: server::PostingItem, server::JournalEntry, server::post.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "server/Connection.h"

namespace server {

struct PostingItem {
    std::int64_t account = 0;              // CODIGO_CONTA_CONTABIL
    std::optional<std::int64_t> branchId;  // ID_FILIAL; none (or 0) is the head office
    char side = 'D';                       // 'D' debit, 'C' credit
    std::int64_t cents = 0;                // amount in cents, > 0
};

struct JournalEntry {
    std::int64_t company = 0;            // CODIGO_EMPRESA owning the chart of accounts
    std::string date;                    // "YYYY-MM-DD" (a time part is ignored)
    std::optional<std::int64_t> origin;  // ORIGEM; 9 = year closing; none = NULL
    std::string history;                 // HISTORICO
    std::vector<PostingItem> items;
};

// Posts the entry on the connection and returns its ID_LANCAMENTO_CONTABIL. Runs inside
// the caller's transaction when there is one (a savepoint undoes a refused entry).
// Throws DbError with "CTB_ONLINE" when the entry is inconsistent: no items, debits
// different from credits, an unknown, inactive or other company's account, an account
// with sub-accounts, an unknown branch, a bad side or amount, an invalid date, a date
// in a closed period, or an amount, day total or balance beyond kMaxAmountCents. The
// inconsistencies stay until the next refused entry or ZERA_INCONSISTENCIA.
std::int64_t post(Connection& connection, const JournalEntry& entry);

// Largest amount, in cents, of one item, of an account's debits or credits of one day at one
// branch, and of an account's balance at one branch: R$ 10.000.000.000.000,00. Below it every
// amount, and every sum the trial balance makes of such amounts, keeps its cents exactly on
// the way to the report; an entry that would pass it is refused.
inline constexpr std::int64_t kMaxAmountCents = 1'000'000'000'000'000LL;

// The text of the error raised for an inconsistent entry.
inline constexpr const char* kCtbOnlineError =
    "ORA-20100: CTB_ONLINE - Lançamento contábil inconsistente";

}  // namespace server

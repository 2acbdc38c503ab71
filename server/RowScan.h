// Readings of the engine's tables handed to C++ row by row, for the table functions that
// compute in C++ what a statement would sort and group: the aggregate VELOR_LINHAS(columns...)
// passes each row's columns as values, without a result row per row and without the
// per-column calls of a statement (each of which takes its lock). Also the slots of integer
// ids and the cents of a stored amount, which those readings share. Not exported.
#pragma once

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "server/Internal.h"

namespace server::detail {

// Slots of integer ids: a direct table over a compact range, a hash map beyond it.
class IdSlots {
  public:
    void add(std::int64_t id, int slot) {
        ids_.push_back(id);
        slots_.push_back(slot);
    }
    // Builds the look-up after the last add.
    void seal() {
        if (ids_.empty()) return;
        lo_ = hi_ = ids_[0];
        for (std::int64_t id : ids_) lo_ = std::min(lo_, id), hi_ = std::max(hi_, id);
        const std::uint64_t span =
            static_cast<std::uint64_t>(hi_) - static_cast<std::uint64_t>(lo_);
        if (span < (std::uint64_t{1} << 24) && span < 64 * ids_.size() + 1024) {
            direct_.assign(span + 1, -1);
            for (size_t i = 0; i < ids_.size(); ++i) direct_[ids_[i] - lo_] = slots_[i];
        } else {
            for (size_t i = 0; i < ids_.size(); ++i) hashed_.emplace(ids_[i], slots_[i]);
        }
    }
    // The slot of ID, or -1.
    int find(std::int64_t id) const {
        if (!direct_.empty())
            return id < lo_ || id > hi_ ? -1 : direct_[static_cast<size_t>(id - lo_)];
        const auto it = hashed_.find(id);
        return it == hashed_.end() ? -1 : it->second;
    }

  private:
    std::vector<std::int64_t> ids_;
    std::vector<int> slots_;
    std::int64_t lo_ = 0, hi_ = -1;
    std::vector<int> direct_;
    std::unordered_map<std::int64_t, int> hashed_;
};

// The cents of a NUMBER value as stored (integer or real), rounded to the cent; NULL is 0.
inline std::int64_t centsOf(sqlite3_value* v) {
    if (sqlite3_value_type(v) == SQLITE_INTEGER) return sqlite3_value_int64(v) * 100;
    return std::llround(sqlite3_value_double(v) * 100.0);
}

// Receives the rows of one reading.
class RowSink {
  public:
    virtual ~RowSink() = default;
    virtual void row(sqlite3_value** columns) = 0;
};

template <class F>
class LambdaSink final : public RowSink {
  public:
    explicit LambdaSink(F& f) : f_(f) {}
    void row(sqlite3_value** columns) override { f_(columns); }

  private:
    F& f_;
};

// A connection's readings: the connection, and the reading under way.
struct ScanContext {
    Connection* connection = nullptr;
    RowSink* sink = nullptr;
};

// Runs SQL, a single aggregate VELOR_LINHAS(...), with its parameters bound by BIND,
// handing each row to ON_ROW. Throws DbError for an engine error.
template <class Bind, class F>
void scan(ScanContext& context, const char* sql, Bind bind, F onRow) {
    Stmt& s = context.connection->impl().cached(sql);
    s.reset();
    bind(s);
    LambdaSink<F> sink(onRow);
    context.sink = &sink;
    struct Done {
        ScanContext& context;
        sqlite3_stmt* st;
        ~Done() {
            context.sink = nullptr;
            sqlite3_reset(st);
        }
    } done{context, s.get()};
    s.step();
}

// Registers VELOR_LINHAS on C; the context lives as long as the connection.
ScanContext& registerRowScan(Connection& c);

// The table functions over those readings.
void registerJournalProof(Connection& c, ScanContext& context);
void registerYearBalances(Connection& c, ScanContext& context);

}  // namespace server::detail

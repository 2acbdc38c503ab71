// The aggregate VELOR_LINHAS, through which the table functions read the engine's tables.
#include "server/RowScan.h"

#include <new>

namespace server::detail {

namespace {

void sinkStep(sqlite3_context* ctx, int, sqlite3_value** argv) {
    RowSink* sink = static_cast<ScanContext*>(sqlite3_user_data(ctx))->sink;
    if (!sink) return sqlite3_result_error(ctx, "VELOR_LINHAS: uso interno", -1);
    try {
        sink->row(argv);
    } catch (const std::bad_alloc&) {
        sqlite3_result_error_nomem(ctx);
    }
}

void sinkFinal(sqlite3_context* ctx) { sqlite3_result_null(ctx); }

}  // namespace

ScanContext& registerRowScan(Connection& c) {
    // One context per connection, owned by the aggregate's registration.
    auto* context = new ScanContext{&c, nullptr};
    if (sqlite3_create_function_v2(
            c.db(), "VELOR_LINHAS", -1, SQLITE_UTF8 | SQLITE_DIRECTONLY, context, nullptr, sinkStep,
            sinkFinal, [](void* p) { delete static_cast<ScanContext*>(p); }) != SQLITE_OK)
        throwEngine(c.db(), "registrar VELOR_LINHAS");
    return *context;
}

}  // namespace server::detail

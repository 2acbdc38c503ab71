// Times the trial balance statement against its floor on one connection.
// Usage: bench_trial_balance [--db FILE | --scale N] [--mes M] [--ano A] [--runs N] [--plan]
//   --db FILE   an existing demo database; otherwise one of --scale N (default 10) is made
//               in a temporary folder and removed at the end.
// The trial balance is that of company 1 (the largest), every active branch and the head
// office, every level, for the month given (default 06/2024). The floor is what any
// evaluation has to do: one GROUP BY over the month's SALDO_CONTA rows of those branches
// and one previous-balance seek per account and branch. Prints the best of RUNS timings of
// each and their ratio; --plan prints the engine's query plan of the statement.
#include <sqlite3.h>
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/db/DB.h"
#include "server/Connection.h"
#include "server/Seed.h"
#include "trial_balance/U_RelBalancete_Statements.h"

namespace {

double seconds(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

sqlite3_stmt* prepare(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "prepare: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
    return st;
}

std::int64_t scalar(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* st = prepare(db, sql);
    const std::int64_t v = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : 0;
    sqlite3_finalize(st);
    return v;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::string db;
    int scale = 10, month = 6, year = 2024, runs = 3;
    bool plan = false;
    for (int i = 1; i < argc; ++i) {
        auto next = [&](int& v) { v = i + 1 < argc ? std::atoi(argv[++i]) : 0; };
        if (!std::strcmp(argv[i], "--db") && i + 1 < argc)
            db = argv[++i];
        else if (!std::strcmp(argv[i], "--scale"))
            next(scale);
        else if (!std::strcmp(argv[i], "--mes"))
            next(month);
        else if (!std::strcmp(argv[i], "--ano"))
            next(year);
        else if (!std::strcmp(argv[i], "--runs"))
            next(runs);
        else if (!std::strcmp(argv[i], "--plan"))
            plan = true;
        else {
            std::fprintf(
                stderr,
                "uso: %s [--db ARQUIVO | --scale N] [--mes M] [--ano A] [--runs N] [--plan]\n",
                argv[0]);
            return 2;
        }
    }
    if (scale < 1 || runs < 1 || month < 1 || month > 12 || year < 1980) {
        std::fprintf(stderr, "argumentos inválidos\n");
        return 2;
    }
    std::filesystem::path tmpDir;
    int rc = 0;
    try {
        if (db.empty()) {
            tmpDir = std::filesystem::temp_directory_path() /
                     ("bench-trial-balance-" + std::to_string(::getpid()));
            std::filesystem::create_directories(tmpDir);
            db = (tmpDir / "demo.db").string();
            std::printf("seeding scale %d into %s ...\n", scale, db.c_str());
            std::fflush(stdout);
            const auto t0 = std::chrono::steady_clock::now();
            server::SeedOptions o;
            o.scale = scale;
            server::seedFile(db, o);
            std::printf("seeded in %.1f s\n", seconds(t0));
        }
        auto conn = server::Connection::open(db);
        sqlite3* h = conn->db();
        const std::int64_t company = server::kDemoCompany;
        std::printf(
            "database: %lld accounts of company %lld, %lld active branches + head office, %lld "
            "journal items "
            "(%lld of company %lld), %lld SALDO_CONTA rows\n",
            static_cast<long long>(scalar(
                h, "SELECT COUNT(*) FROM VELOR_FIS_CONTA_CONTABIL WHERE CODIGO_EMPRESA = 1")),
            static_cast<long long>(company),
            static_cast<long long>(scalar(
                h, "SELECT COUNT(*) FROM VELOR_FIS_FILIAL WHERE CODIGO_EMPRESA = 1 AND ATIVO = 1")),
            static_cast<long long>(
                scalar(h, "SELECT COUNT(*) FROM VELOR_FIS_ITEM_LANCAMENTO_CONTABIL")),
            static_cast<long long>(
                scalar(h,
                       "SELECT COUNT(*) FROM VELOR_FIS_ITEM_LANCAMENTO_CONTABIL I JOIN "
                       "VELOR_FIS_LANCAMENTO_CONTABIL L USING (ID_LANCAMENTO_CONTABIL) "
                       "WHERE L.CODIGO_EMPRESA = 1")),
            static_cast<long long>(company),
            static_cast<long long>(scalar(h, "SELECT COUNT(*) FROM VELOR_FIS_SALDO_CONTA")));

        TDatabase database;
        database.DatabaseName = QStringLiteral("Data_Base");
        database.SetHandle(reinterpret_cast<std::uintptr_t>(conn.get()));

        // Every active branch code of the company, and the head office.
        trial_balance::TrialBalanceRequest request;
        request.empresa = static_cast<double>(company);
        request.mes = month;
        request.ano = year;
        request.filiais << QStringLiteral("0");
        std::vector<std::int64_t> branchArgs{1};
        {
            sqlite3_stmt* st =
                prepare(h,
                        "SELECT CODIGO_FILIAL, ID_FILIAL + 1 FROM VELOR_FIS_FILIAL "
                        "WHERE CODIGO_EMPRESA = 1 AND ATIVO = 1 ORDER BY CODIGO_FILIAL");
            while (sqlite3_step(st) == SQLITE_ROW) {
                request.filiais << QString::number(sqlite3_column_int64(st, 0));
                branchArgs.push_back(sqlite3_column_int64(st, 1));
            }
            sqlite3_finalize(st);
        }

        char first[32], last[32];
        std::snprintf(first, sizeof first, "%04d-%02d-01", year, month);
        const int days = QDate(year, month, 1).daysInMonth();
        std::snprintf(last, sizeof last, "%04d-%02d-%02d", year, month, days);
        std::string ids;
        for (std::int64_t arg : branchArgs)
            ids += (ids.empty() ? "" : ", ") + std::to_string(arg - 1);
        const std::string floorMovement =
            "SELECT CODIGO_CONTA_CONTABIL, SUM(TOTAL_DEBITO), SUM(TOTAL_CREDITO), SUM(TOTAL_DEBITO "
            "- TOTAL_CREDITO) "
            "FROM VELOR_FIS_SALDO_CONTA WHERE DATA BETWEEN '" +
            std::string(first) + " 00:00:00' AND '" + last +
            " 00:00:00' AND IFNULL(ID_FILIAL, 0) IN (" + ids + ") GROUP BY CODIGO_CONTA_CONTABIL";
        const std::string floorPrevious =
            "SELECT A.CODIGO_CONTA_CONTABIL, "
            "VELOR_FIS_PKG_CONTA_CONTABIL_SALDO_ANTERIOR(A.CODIGO_CONTA_CONTABIL, '" +
            std::string(first) +
            " 00:00:00', B.ARG, NULL, NULL, NULL) FROM VELOR_FIS_CONTA_CONTABIL A, (SELECT column1 "
            "ARG FROM (VALUES " +
            [&] {
                std::string v;
                for (std::int64_t a : branchArgs)
                    v += (v.empty() ? "(" : ", (") + std::to_string(a) + ")";
                return v;
            }() +
            ")) B WHERE A.CODIGO_EMPRESA = 1";

        auto floorOnce = [&](std::int64_t& rows, std::int64_t& seeks) {
            rows = seeks = 0;
            sqlite3_stmt* m = prepare(h, floorMovement);
            while (sqlite3_step(m) == SQLITE_ROW) ++rows;
            sqlite3_finalize(m);
            sqlite3_stmt* p = prepare(h, floorPrevious);
            int r;
            while ((r = sqlite3_step(p)) == SQLITE_ROW) ++seeks;
            if (r != SQLITE_DONE) {
                std::fprintf(stderr, "floor: %s\n", sqlite3_errmsg(h));
                std::exit(1);
            }
            sqlite3_finalize(p);
        };

        trial_balance::TrialBalanceStatements st;
        double best = 1e9, bestFloor = 1e9;
        int rowsOut = 0;
        std::int64_t groups = 0, seeks = 0;
        for (int pass = 0; pass <= runs; ++pass) {  // pass 0 warms the page cache
            auto t0 = std::chrono::steady_clock::now();
            trial_balance::RunTrialBalance(st, request);
            rowsOut = st.Q_Relatorio.RecordCount();
            const double t = seconds(t0);
            t0 = std::chrono::steady_clock::now();
            floorOnce(groups, seeks);
            const double tf = seconds(t0);
            if (pass > 0) {
                best = std::min(best, t);
                bestFloor = std::min(bestFloor, tf);
            }
        }
        std::printf("trial balance %02d/%d, %d branch lines, all levels: %d rows\n", month, year,
                    static_cast<int>(request.filiais.size()), rowsOut);
        std::printf("floor: %lld movement groups, %lld previous-balance seeks\n",
                    static_cast<long long>(groups), static_cast<long long>(seeks));
        std::printf("statement %.3f s, floor %.3f s, ratio %.2f (best of %d)\n", best, bestFloor,
                    best / bestFloor, runs);

        if (plan) {
            std::printf("\nquery plan:\n");
            const QString sql = st.Q_Relatorio.TranslatedSQL();
            sqlite3_stmt* p = nullptr;
            const std::string text = "EXPLAIN QUERY PLAN " + sql.toStdString();
            if (sqlite3_prepare_v2(h, text.c_str(), -1, &p, nullptr) != SQLITE_OK) {
                std::fprintf(stderr, "plan: %s\n", sqlite3_errmsg(h));
            } else {
                while (sqlite3_step(p) == SQLITE_ROW)
                    std::printf("  %4d %4d  %s\n", sqlite3_column_int(p, 0),
                                sqlite3_column_int(p, 1),
                                reinterpret_cast<const char*>(sqlite3_column_text(p, 3)));
                sqlite3_finalize(p);
            }
        }
        st.Q_Relatorio.Close();
        database.CloseDataSets();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "erro: %s\n", e.what());
        rc = 1;
    }
    if (!tmpDir.empty()) std::filesystem::remove_all(tmpDir);
    return rc;
}

// Times the previous-balance function against primary-key look-ups on one connection.
// Usage: bench_saldo_anterior [--db FILE | --scale N] [--calls N]
//   --db FILE   uses an existing demo database; otherwise one of --scale N (default 10)
//               is made in a temporary folder and removed at the end.
// Prints the CPU seconds of CALLS function calls (one prepared statement, rebound per call),
// of CALLS look-ups of an account by primary key and of CALLS look-ups of a journal item
// by primary key (a table as large as the running balances), and the ratios.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/common/Bench.h"
#include "server/Connection.h"
#include "server/Seed.h"
#include "server/Statement.h"

namespace {

struct Sample {
    std::int64_t account;
    std::int64_t branchArg;
    std::string day;
    std::int64_t item;  // a journal item id for the look-ups in the large table
};

// CPU seconds of this thread: the loops are compared by the work they do, so other
// processes on a busy machine do not move the ratio.
double cpuNow() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
    std::string db;
    int scale = 10;
    int calls = 100000;
    if (!bench::Options()
             .value("--db", db)
             .value("--scale", scale)
             .value("--calls", calls)
             .parse(argc, argv, "[--db ARQUIVO | --scale N] [--calls N]"))
        return 2;
    if (calls < 1 || scale < 1) {
        std::fprintf(stderr, "--calls e --scale devem ser positivos\n");
        return 2;
    }
    std::filesystem::path tmpDir;
    try {
        if (db.empty()) {
            tmpDir = std::filesystem::temp_directory_path() /
                     ("bench-saldo-anterior-" + std::to_string(::getpid()));
            std::filesystem::create_directories(tmpDir);
            db = (tmpDir / "demo.db").string();
            const auto n = bench::seedDemo(db, scale);
            std::printf(
                "%lld accounts, %lld items (company 1: %lld accounts, %lld active branches, %lld "
                "items)\n",
                static_cast<long long>(n.accounts), static_cast<long long>(n.items),
                static_cast<long long>(n.mainAccounts), static_cast<long long>(n.mainBranches),
                static_cast<long long>(n.mainItems));
        }
        auto c = server::Connection::open(db);
        sqlite3* h = c->db();
        const auto items = [&] {
            server::Statement st(h, "SELECT COUNT(*) FROM VELOR_FIS_ITEM_LANCAMENTO_CONTABIL");
            return st.step() ? st.int64(0) : 0;
        }();

        // Samples: analytic accounts of company 1, its branches and the head office, first
        // days of months of 2023 and 2024, in a fixed shuffled order.
        std::vector<std::int64_t> accounts, branchArgs{1};
        server::Statement st(
            h,
            "SELECT CODIGO_CONTA_CONTABIL FROM VELOR_FIS_CONTA_CONTABIL WHERE CODIGO_EMPRESA = 1 "
            "AND CONTA IS NOT NULL ORDER BY CODIGO_CONTA_CONTABIL");
        while (st.step()) accounts.push_back(st.int64(0));
        st = server::Statement(h,
                               "SELECT ID_FILIAL + 1 FROM VELOR_FIS_FILIAL WHERE CODIGO_EMPRESA = "
                               "1 ORDER BY ID_FILIAL");
        while (st.step()) branchArgs.push_back(st.int64(0));
        if (accounts.empty()) {
            std::fprintf(stderr, "o banco não tem contas da empresa 1\n");
            return 1;
        }
        std::vector<Sample> samples;
        std::uint64_t x = 88172645463325252ULL;
        for (int i = 0; i < calls; ++i) {
            x ^= x << 13, x ^= x >> 7, x ^= x << 17;
            const int month = static_cast<int>(x % 24);
            char day[32];
            std::snprintf(day, sizeof day, "%04d-%02d-01 00:00:00", 2023 + month / 12,
                          month % 12 + 1);
            samples.push_back(
                {accounts[(x >> 8) % accounts.size()], branchArgs[(x >> 32) % branchArgs.size()],
                 day,
                 1 + static_cast<std::int64_t>((x >> 16) % static_cast<std::uint64_t>(items))});
        }

        // Every loop goes through the statement wrapper, so each pays its checks alike.
        server::Statement fn(
            h, "SELECT VELOR_FIS_PKG_CONTA_CONTABIL_SALDO_ANTERIOR(?1, ?2, ?3, NULL, NULL, NULL)",
            true);
        server::Statement pk(
            h, "SELECT DESCRICAO FROM VELOR_FIS_CONTA_CONTABIL WHERE CODIGO_CONTA_CONTABIL = ?1",
            true);
        server::Statement pkItem(h,
                                 "SELECT VALOR FROM VELOR_FIS_ITEM_LANCAMENTO_CONTABIL WHERE "
                                 "ID_ITEM_LANCAMENTO_CONTABIL = ?1",
                                 true);
        // Both loops run inside one read transaction, as the function's calls do inside the
        // trial balance statement; the first pass warms the page cache.
        c->exec("BEGIN");
        for (int pass = 0; pass < 2; ++pass) {
            double sum = 0;
            double c0 = cpuNow();
            for (const Sample& s : samples) {
                fn.reset().bind(1, s.account).bind(2, s.day).bind(3, s.branchArg);
                if (!fn.step()) {
                    std::fprintf(stderr, "saldo_anterior: sem resultado\n");
                    return 1;
                }
                sum += fn.real(0);
            }
            const double tFn = cpuNow() - c0;
            fn.reset();
            std::int64_t bytes = 0;
            c0 = cpuNow();
            for (const Sample& s : samples) {
                pk.reset().bind(1, s.account);
                if (!pk.step()) {
                    std::fprintf(stderr, "look-up: conta %lld não encontrada\n",
                                 static_cast<long long>(s.account));
                    return 1;
                }
                bytes += pk.isNull(0) ? 0 : 1;
            }
            const double tPk = cpuNow() - c0;
            pk.reset();
            double values = 0;
            c0 = cpuNow();
            for (const Sample& s : samples) {
                pkItem.reset().bind(1, s.item);
                if (pkItem.step()) values += pkItem.real(0);
            }
            const double tItem = cpuNow() - c0;
            pkItem.reset();
            if (pass == 1) {
                std::printf("database: %s (%lld journal items)\n", db.c_str(),
                            static_cast<long long>(items));
                std::printf(
                    "%d SALDO_ANTERIOR calls:     %.3f s CPU (%.2f us/call, checksum %.2f)\n",
                    calls, tFn, tFn * 1e6 / calls, sum);
                std::printf(
                    "%d primary-key look-ups:    %.3f s CPU (%.2f us/call, %lld with a text)\n",
                    calls, tPk, tPk * 1e6 / calls, static_cast<long long>(bytes));
                std::printf(
                    "%d journal-item look-ups:   %.3f s CPU (%.2f us/call, checksum %.2f)\n", calls,
                    tItem, tItem * 1e6 / calls, values);
                std::printf("ratio to account look-ups: %.2f (goal <= 3)\n", tFn / tPk);
                std::printf("ratio to journal-item look-ups: %.2f\n", tFn / tItem);
            }
        }
        c->exec("COMMIT");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "erro: %s\n", e.what());
        if (!tmpDir.empty()) std::filesystem::remove_all(tmpDir);
        return 1;
    }
    if (!tmpDir.empty()) std::filesystem::remove_all(tmpDir);
    return 0;
}

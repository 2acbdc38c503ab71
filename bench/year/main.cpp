// Times the year against one month, as processes side by side in one run: one month's
// `balancete trial-balance` (06 of the year), the comparative of the twelve months
// (`trial-balance --de 01/AAAA --ate 12/AAAA`) and the ECD block of the year
// (`balancete ecd`, of the year --ano-ecd, default 2023: the demo closes 2023, not 2024, and
// the ECD refuses a year without its closing entries), each printing to /dev/null (the ECD
// to a file in a temporary folder), start-up included.
// Usage: bench_year [--db FILE | --scale N] [--ano A] [--ano-ecd A] [--runs N]
//                   [--cli PROGRAM] [--cpu N]
//   --db FILE   an existing demo database; otherwise one of --scale N (default 10) is made
//               in a temporary folder and removed at the end.
//   --cli       the `balancete` program to time (default: the one beside this benchmark).
// Company 1 (the largest), every active branch and the head office, every level. Each
// process runs RUNS times (default 5), the three in turn, after one pass that warms the
// page cache; prints the best and the median wall-clock time and the median CPU time of
// each and their ratios to the month. The benchmark and its processes run on one processor
// (--cpu N, default the one it starts on): the processors of a virtual machine may run at
// different speeds at the same moment.
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "server/Connection.h"
#include "server/Seed.h"
#include "server/Statement.h"

namespace {

double seconds(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

struct Timing {
    double wall = 0, cpu = 0;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Summary {
    double bestWall, medianWall, medianCpu;
};

Summary summarize(const std::vector<Timing>& t) {
    std::vector<double> wall, cpu;
    for (const Timing& x : t) wall.push_back(x.wall), cpu.push_back(x.cpu);
    return {*std::min_element(wall.begin(), wall.end()), median(wall), median(cpu)};
}

// Runs PROGRAM with ARGS, its output to /dev/null; its wall-clock time and the CPU time
// the operating system accounted to it. Exits on a failure.
Timing runProcess(const std::string& program, const std::vector<std::string>& args) {
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    if (spawned != 0) {
        std::fprintf(stderr, "não foi possível iniciar %s: %s\n", program.c_str(),
                     std::strerror(spawned));
        std::exit(1);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::string line = program;
        for (const std::string& a : args) line += " " + a;
        std::fprintf(stderr, "%s terminou com erro (estado %d)\n", line.c_str(), status);
        std::exit(1);
    }
    Timing t;
    t.wall = seconds(t0);
    t.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
            static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    std::string db;
    int scale = 10, year = 2024, ecdYear = 2023, runs = 5;
    int cpu = sched_getcpu();
    std::string cli =
        (std::filesystem::canonical("/proc/self/exe").parent_path() / "balancete").string();
    for (int i = 1; i < argc; ++i) {
        auto next = [&](int& v) { v = i + 1 < argc ? std::atoi(argv[++i]) : 0; };
        if (!std::strcmp(argv[i], "--db") && i + 1 < argc)
            db = argv[++i];
        else if (!std::strcmp(argv[i], "--scale"))
            next(scale);
        else if (!std::strcmp(argv[i], "--ano"))
            next(year);
        else if (!std::strcmp(argv[i], "--ano-ecd"))
            next(ecdYear);
        else if (!std::strcmp(argv[i], "--runs"))
            next(runs);
        else if (!std::strcmp(argv[i], "--cli") && i + 1 < argc)
            cli = argv[++i];
        else if (!std::strcmp(argv[i], "--cpu"))
            next(cpu);
        else {
            std::fprintf(stderr,
                         "uso: %s [--db ARQUIVO | --scale N] [--ano A] [--ano-ecd A] [--runs N] "
                         "[--cli PROGRAMA] [--cpu N]\n",
                         argv[0]);
            return 2;
        }
    }
    if (scale < 1 || runs < 1 || year < 1980) {
        std::fprintf(stderr, "argumentos inválidos\n");
        return 2;
    }
    {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        if (cpu < 0 || sched_setaffinity(0, sizeof one, &one) != 0) {
            std::fprintf(stderr, "processador %d indisponível\n", cpu);
            return 2;
        }
        std::printf("processor %d\n", cpu);
    }
    const std::filesystem::path tmpDir =
        std::filesystem::temp_directory_path() / ("bench-year-" + std::to_string(::getpid()));
    std::filesystem::create_directories(tmpDir);
    int rc = 0;
    try {
        if (db.empty()) {
            db = (tmpDir / "demo.db").string();
            std::printf("seeding scale %d into %s ...\n", scale, db.c_str());
            std::fflush(stdout);
            const auto t0 = std::chrono::steady_clock::now();
            server::SeedOptions o;
            o.scale = scale;
            server::seedFile(db, o);
            std::printf("seeded in %.1f s\n", seconds(t0));
        }
        // Every active branch code of company 1, and the head office.
        std::string branches = "0";
        long long accounts = 0, rows = 0;
        {
            auto conn = server::Connection::open(db);
            server::Statement st(conn->db(),
                                 "SELECT CODIGO_FILIAL FROM VELOR_FIS_FILIAL "
                                 "WHERE CODIGO_EMPRESA = 1 AND ATIVO = 1 ORDER BY CODIGO_FILIAL");
            while (st.step()) branches += "," + std::to_string(st.int64(0));
            server::Statement a(conn->db(),
                                "SELECT COUNT(*) FROM VELOR_FIS_CONTA_CONTABIL "
                                "WHERE CODIGO_EMPRESA = 1");
            if (a.step()) accounts = a.int64(0);
            server::Statement s(conn->db(),
                                "SELECT COUNT(*) FROM VELOR_FIS_SALDO_CONTA WHERE DATA BETWEEN '" +
                                    std::to_string(year) + "-01-01' AND '" + std::to_string(year) +
                                    "-12-31 23:59:59'");
            if (s.step()) rows = s.int64(0);
        }
        std::printf(
            "database: %lld accounts of company 1, branches %s, %lld SALDO_CONTA rows in %d\n",
            accounts, branches.c_str(), rows, year);
        const std::string ano = std::to_string(year);
        const std::vector<std::string> common{"--db", db, "--empresa", "1", "--filiais", branches};
        std::vector<std::string> month{"trial-balance"}, range{"trial-balance"}, ecd{"ecd"};
        month.insert(month.end(), common.begin(), common.end());
        range.insert(range.end(), common.begin(), common.end());
        ecd.insert(ecd.end(), common.begin(), common.end());
        month.insert(month.end(), {"--mes", "6", "--ano", ano});
        range.insert(range.end(), {"--de", "01/" + ano, "--ate", "12/" + ano});
        ecd.insert(ecd.end(), {"--ano", std::to_string(ecdYear), "--saida",
                               (tmpDir / "bloco-i.txt").string()});

        std::vector<Timing> m, y, e;
        for (int pass = 0; pass <= runs; ++pass) {  // pass 0 warms the page cache
            const Timing a = runProcess(cli, month), b = runProcess(cli, range),
                         c = runProcess(cli, ecd);
            if (pass == 0) continue;
            m.push_back(a);
            y.push_back(b);
            e.push_back(c);
        }
        const Summary sm = summarize(m), sy = summarize(y), se = summarize(e);
        std::printf("%-12s %10s %10s %10s %8s %8s %8s\n", "", "best wall", "median", "med. cpu",
                    "ratio", "median", "cpu");
        auto line = [&](const char* name, const Summary& x) {
            std::printf("%-12s %9.3fs %9.3fs %9.3fs %8.2f %8.2f %8.2f\n", name, x.bestWall,
                        x.medianWall, x.medianCpu, x.bestWall / sm.bestWall,
                        x.medianWall / sm.medianWall, x.medianCpu / sm.medianCpu);
        };
        line("month 06", sm);
        line("year 01-12", sy);
        const std::string ecdName = "ecd " + std::to_string(ecdYear);
        line(ecdName.c_str(), se);
        std::printf("(ratios to the month: best wall, median wall, median cpu; %d runs of %s)\n",
                    runs, cli.c_str());
    } catch (const std::exception& ex) {
        std::fprintf(stderr, "erro: %s\n", ex.what());
        rc = 1;
    }
    std::filesystem::remove_all(tmpDir);
    return rc;
}

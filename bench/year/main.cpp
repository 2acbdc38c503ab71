// Times the year against one month, as processes side by side in one run: one month's
// `balancete trial-balance` (06 of the year), the comparative of the twelve months
// (`trial-balance --de 01/AAAA --ate 12/AAAA`) and the ECD block of the year
// (`balancete ecd`, of the year --ano-ecd, default 2023: the demo closes 2023, not 2024, and
// the ECD refuses a year without its closing entries), each printing to /dev/null (the ECD
// to a file in a temporary folder), start-up included.
// Usage: bench_year [--db FILE|CONNINFO | --scale N] [--ano A] [--ano-ecd A] [--runs N]
//                   [--cli PROGRAM] [--cpu N]
//   --db FILE   an existing demo database; otherwise one of --scale N (default 10) is made
//               in a temporary folder and removed at the end.
//   --db CONNINFO  a PostgreSQL database (postgresql://... or key=value): the same three
//               processes on the server; an empty database gets the demo of --scale N,
//               made in a temporary file and copied to it. Only this benchmark's processes
//               run on the one processor; the server's do not, and the wall-clock time is
//               the figure to read there (the CPU time is the client's alone).
//   --cli       the `balancete` program to time (default: the one beside this benchmark).
// Company 1 (the largest), every active branch and the head office, every level. Each
// process runs RUNS times (default 5), the three in turn, after one pass that warms the
// page cache; prints the best and the median wall-clock time and the median CPU time of
// each and their ratios to the month. The benchmark and its processes run on one processor
// (--cpu N, default the one it starts on): the processors of a virtual machine may run at
// different speeds at the same moment.
#include <sched.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/common/Bench.h"
#include "server/Connection.h"
#include "server/PgServer.h"
#include "server/Statement.h"
#include "server/Target.h"

using namespace bench;

int main(int argc, char** argv) {
    std::string db;
    int scale = 10, year = 2024, ecdYear = 2023, runs = 5;
    int cpu = sched_getcpu();
    std::string cli = besideThisProgram("balancete");
    if (!Options()
             .value("--db", db)
             .value("--scale", scale)
             .value("--ano", year)
             .value("--ano-ecd", ecdYear)
             .value("--runs", runs)
             .value("--cli", cli)
             .value("--cpu", cpu)
             .parse(argc, argv,
                    "[--db ARQUIVO|CONEXÃO | --scale N] [--ano A] [--ano-ecd A] [--runs N] "
                    "[--cli PROGRAMA] [--cpu N]"))
        return 2;
    if (scale < 1 || runs < 1 || year < 1980) {
        std::fprintf(stderr, "argumentos inválidos\n");
        return 2;
    }
    if (!useOneProcessor(cpu)) {
        std::fprintf(stderr, "processador %d indisponível\n", cpu);
        return 2;
    }
    const std::filesystem::path tmpDir =
        std::filesystem::temp_directory_path() / ("bench-year-" + std::to_string(::getpid()));
    std::filesystem::create_directories(tmpDir);
    int rc = 0;
    try {
        const bool onServer = !db.empty() && server::isServerTarget(db);
        if (db.empty()) {
            db = (tmpDir / "demo.db").string();
            seedDemo(db, scale);
        }
        // Every active branch code of company 1, and the head office.
        std::string branches = "0";
        long long accounts = 0, rows = 0;
        const std::string from = std::to_string(year) + "-01-01",
                          to = std::to_string(year) + "-12-31 23:59:59";
        if (onServer) {
            {
                server::pg::PgConnection pg(db);
                if (!server::pg::hasSchema(pg)) {
                    const std::string file = (tmpDir / "demo.db").string();
                    seedDemo(file, scale);
                    std::printf("copying the demo to the server ...\n");
                    std::fflush(stdout);
                    auto demo = server::Connection::open(file);
                    server::pg::copyDemo(*demo, db);
                }
            }
            server::pg::PgConnection pg(db);
            for (const auto& row : pg.query("SELECT codigo_filial FROM velor_fis.filial WHERE "
                                            "codigo_empresa = 1 AND ativo = 1 ORDER BY "
                                            "codigo_filial"))
                branches += "," + row[0];
            accounts = std::stoll(pg.scalar(
                "SELECT count(*) FROM velor_fis.conta_contabil WHERE codigo_empresa = 1"));
            rows =
                std::stoll(pg.scalar("SELECT count(*) FROM velor_fis.saldo_conta WHERE data "
                                     "BETWEEN '" +
                                     from + "' AND '" + to + "'"));
            std::printf("server: %s\n",
                        pg.scalar("SELECT current_setting('server_version')").c_str());
        } else {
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
                                    from + "' AND '" + to + "'");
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
        printSummaryHeader(12);
        auto line = [&](const char* name, const Summary& x) { printSummary(name, x, sm, 12); };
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

// The trial balance statement on a PostgreSQL server: against a plain SQL floor on the
// same server, side by side with the embedded engine on the same data, and 8 concurrent
// sessions against one, and the command line's run with the proof against the journal
// (--check) against the one without it.
// Usage: bench_pg_trial_balance --db CONNINFO --sqlite FILE [--scale N] [--mes M] [--ano A]
//                               [--runs N] [--sessions S] [--cli PROGRAM]
//   --db CONNINFO  a PostgreSQL database; an empty one gets the demo of --scale N (default
//                  10) copied from FILE
//   --sqlite FILE  the same demo as a SQLite file; made with --scale N when absent
// The trial balance is that of company 1 (the largest), every active branch and the head
// office, every level, for the month given (default 06/2024). The floor is what any
// evaluation has to do, written as plain SQL for the server: one GROUP BY over the month's
// SALDO_CONTA rows of those branches and one backward seek on the running balances per
// account and branch. Prints the best of RUNS timings and the ratios. The sessions are
// processes of this program (--worker), each with its own connection.
#include <unistd.h>

#include <QCoreApplication>
#include <QDate>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/common/Bench.h"
#include "platform/db/DB.h"
#include "server/Connection.h"
#include "server/PgServer.h"
#include "server/Seed.h"
#include "trial_balance/TrialBalanceStatements.h"

using bench::seconds;

namespace {

// CLOCK_MONOTONIC in seconds: comparable between the processes of one machine.
double monotonic() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

struct Options {
    std::string db, sqlite;
    int scale = 10, month = 6, year = 2024, runs = 3, sessions = 8;
};

trial_balance::TrialBalanceRequest requestFor(server::pg::PgConnection& pg, const Options& o) {
    trial_balance::TrialBalanceRequest request;
    request.empresa = static_cast<double>(server::kDemoCompany);
    request.mes = o.month;
    request.ano = o.year;
    request.filiais << QStringLiteral("0");
    for (const auto& row : pg.query(
             "SELECT codigo_filial FROM velor_fis.filial WHERE codigo_empresa = 1 AND ativo = 1 "
             "ORDER BY codigo_filial"))
        request.filiais << QString::fromStdString(row[0]);
    return request;
}

// Runs the trial balance RUNS times on a database opened from CONNINFO (either engine);
// returns the best time and the row count.
double timeStatement(const std::string& conninfo, const trial_balance::TrialBalanceRequest& request,
                     int runs, int& rows) {
    TDatabase database;
    database.DatabaseName = QStringLiteral("Data_Base");
    database.Params.Add(QStringLiteral("SERVER NAME=") + QString::fromStdString(conninfo));
    database.Open();
    trial_balance::TrialBalanceStatements st;
    double best = 1e9;
    for (int pass = 0; pass <= runs; ++pass) {  // pass 0 warms the caches
        const auto t0 = std::chrono::steady_clock::now();
        trial_balance::RunTrialBalance(st, request);
        rows = st.Q_Relatorio.RecordCount();
        const double t = seconds(t0);
        if (pass > 0) best = std::min(best, t);
    }
    st.Q_Relatorio.Close();
    database.CloseDataSets();
    return best;
}

// The floor on the server: the month's movement and the previous-balance seeks.
double timeFloor(server::pg::PgConnection& pg, const Options& o, int runs, std::size_t& groups,
                 std::size_t& seeks) {
    char first[16], last[16];
    std::snprintf(first, sizeof first, "%04d-%02d-01", o.year, o.month);
    std::snprintf(last, sizeof last, "%04d-%02d-%02d", o.year, o.month,
                  QDate(o.year, o.month, 1).daysInMonth());
    const std::string ids =
        "(SELECT 0 AS id UNION ALL SELECT id_filial FROM velor_fis.filial WHERE codigo_empresa = "
        "1 AND ativo = 1)";
    const std::string movement =
        "SELECT codigo_conta_contabil, sum(total_debito), sum(total_credito), sum(total_debito - "
        "total_credito) FROM velor_fis.saldo_conta WHERE data BETWEEN '" +
        std::string(first) + "' AND '" + last + "' AND coalesce(id_filial, 0) IN " + ids +
        " GROUP BY codigo_conta_contabil";
    const std::string previous =
        "SELECT a.codigo_conta_contabil, (SELECT s.saldo FROM velor_fis.saldo_acumulado s WHERE "
        "s.codigo_conta_contabil = a.codigo_conta_contabil AND s.filial = b.id + 1 AND s.dia < '" +
        std::string(first) +
        "' ORDER BY s.dia DESC LIMIT 1) FROM velor_fis.conta_contabil a CROSS JOIN " + ids +
        " b WHERE a.codigo_empresa = 1";
    double best = 1e9;
    for (int pass = 0; pass <= runs; ++pass) {
        const auto t0 = std::chrono::steady_clock::now();
        groups = pg.query(movement).size();
        seeks = pg.query(previous).size();
        const double t = seconds(t0);
        if (pass > 0) best = std::min(best, t);
    }
    return best;
}

// One session of the concurrency run: RUNS trial balances on its own connection; prints
// the monotonic start and end of the runs.
int worker(const std::string& conninfo, int runs, int month, int year) {
    Options o;
    o.month = month;
    o.year = year;
    server::pg::PgConnection pg(conninfo);
    const auto request = requestFor(pg, o);
    TDatabase database;
    database.DatabaseName = QStringLiteral("Data_Base");
    database.Params.Add(QStringLiteral("SERVER NAME=") + QString::fromStdString(conninfo));
    database.Open();
    trial_balance::TrialBalanceStatements st;
    trial_balance::RunTrialBalance(st, request);  // warm-up, outside the timing
    const double start = monotonic();
    for (int i = 0; i < runs; ++i) {
        trial_balance::RunTrialBalance(st, request);
        st.Q_Relatorio.RecordCount();
    }
    std::printf("%.6f %.6f\n", start, monotonic());
    return 0;
}

// Starts SESSIONS workers at once; returns trial balances per second over the span from
// the first start to the last end.
double throughput(const char* self, const Options& o, int sessions, int runsEach) {
    std::vector<FILE*> pipes;
    for (int i = 0; i < sessions; ++i) {
        const std::string cmd = std::string("'") + self + "' --worker '" + o.db + "' " +
                                std::to_string(runsEach) + " " + std::to_string(o.month) + " " +
                                std::to_string(o.year);
        pipes.push_back(popen(cmd.c_str(), "r"));
    }
    double first = 1e300, lastEnd = 0;
    int ok = 0;
    for (FILE* p : pipes) {
        double a = 0, b = 0;
        if (p && std::fscanf(p, "%lf %lf", &a, &b) == 2) {
            first = std::min(first, a);
            lastEnd = std::max(lastEnd, b);
            ++ok;
        }
        if (p) pclose(p);
    }
    if (ok != sessions) {
        std::fprintf(stderr, "erro: %d de %d sessões terminaram\n", ok, sessions);
        std::exit(1);
    }
    return sessions * runsEach / (lastEnd - first);
}

// CPU seconds of the server's ended sessions: the postmaster's reaped children, read from
// /proc through the postmaster.pid of its data folder; a negative value when the server is
// not on this machine or not readable.
double serverCpu(const std::string& dataDirectory) {
    std::ifstream pidFile(dataDirectory + "/postmaster.pid");
    long pid = 0;
    if (dataDirectory.empty() || !(pidFile >> pid) || pid <= 0) return -1;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return -1;
    const auto close = line.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    // After the name: state is field 3; cutime and cstime are fields 16 and 17.
    double cutime = 0, cstime = 0;
    for (int n = 3; n <= 17 && fields >> field; ++n) {
        if (n == 16) cutime = std::atof(field.c_str());
        if (n == 17) cstime = std::atof(field.c_str());
    }
    return (cutime + cstime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The command line's trial balance with and without --check, in turn: median wall and CPU
// time of the process and of the server's session.
void timeProcesses(server::pg::PgConnection& pg, const Options& o,
                   const trial_balance::TrialBalanceRequest& request, const std::string& cli) {
    std::string dataDirectory;
    try {
        dataDirectory = pg.scalar("SELECT current_setting('data_directory')");
    } catch (const std::exception&) {
        // not a superuser: no server CPU
    }
    const std::vector<std::string> plainArgs{"trial-balance",
                                             "--db",
                                             o.db,
                                             "--empresa",
                                             "1",
                                             "--filiais",
                                             request.filiais.join(QLatin1Char(',')).toStdString(),
                                             "--mes",
                                             std::to_string(o.month),
                                             "--ano",
                                             std::to_string(o.year)};
    std::vector<std::string> checkArgs = plainArgs;
    checkArgs.push_back("--check");
    struct Series {
        std::vector<bench::Timing> process;
        std::vector<double> server;
    } plain, checked;
    auto once = [&](const std::vector<std::string>& args, Series& into, bool keep) {
        const double s0 = serverCpu(dataDirectory);
        const bench::Timing t = bench::runProcess(cli, args);
        // The session ends with the process; give the postmaster a moment to reap it.
        usleep(50000);
        const double s1 = serverCpu(dataDirectory);
        if (!keep) return;
        into.process.push_back(t);
        into.server.push_back(s0 < 0 || s1 < 0 ? -1 : s1 - s0);
    };
    for (int pass = 0; pass <= o.runs; ++pass) {  // pass 0 warms the caches
        once(plainArgs, plain, pass > 0);
        once(checkArgs, checked, pass > 0);
    }
    const bench::Summary p = bench::summarize(plain.process), c = bench::summarize(checked.process);
    const double ps = bench::median(plain.server), cs = bench::median(checked.server);
    auto line = [](const char* name, const bench::Summary& x, double server) {
        std::printf("  %-9s %8.3f %8.3f %8.3f", name, x.bestWall, x.medianWall, x.medianCpu);
        if (server >= 0)
            std::printf(" %8.3f\n", server);
        else
            std::printf("        -\n");
    };
    std::printf(
        "process (%s), %d runs: best wall, median wall, median cpu, median server cpu (s)\n",
        cli.c_str(), o.runs);
    line("plain", p, ps);
    line("--check", c, cs);
    std::printf("--check / plain process: %.2f median wall (goal <= 2), %.2f best wall\n",
                c.medianWall / p.medianWall, c.bestWall / p.bestWall);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc == 6 && !std::strcmp(argv[1], "--worker")) {
        try {
            return worker(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "erro: %s\n", e.what());
            return 1;
        }
    }
    Options o;
    std::string cli = bench::besideThisProgram("balancete");
    if (!bench::Options()
             .value("--db", o.db)
             .value("--sqlite", o.sqlite)
             .value("--scale", o.scale)
             .value("--mes", o.month)
             .value("--ano", o.year)
             .value("--runs", o.runs)
             .value("--sessions", o.sessions)
             .value("--cli", cli)
             .parse(argc, argv,
                    "--db CONEXÃO --sqlite ARQUIVO [--scale N] [--mes M] [--ano A] [--runs N] "
                    "[--sessions S] [--cli PROGRAMA]"))
        return 2;
    if (o.db.empty() || o.sqlite.empty() || o.scale < 1 || o.runs < 1 || o.sessions < 1 ||
        o.month < 1 || o.month > 12 || o.year < 1980) {
        std::fprintf(stderr, "argumentos inválidos (--db e --sqlite são obrigatórios)\n");
        return 2;
    }
    try {
        if (!std::filesystem::exists(o.sqlite)) {
            bench::seedDemo(o.sqlite, o.scale);
        }
        {
            server::pg::PgConnection pg(o.db);
            if (!server::pg::hasSchema(pg)) {
                std::printf("copying %s to the server ...\n", o.sqlite.c_str());
                std::fflush(stdout);
                const auto t0 = std::chrono::steady_clock::now();
                auto demo = server::Connection::open(o.sqlite);
                server::pg::copyDemo(*demo, o.db);
                std::printf("copied in %.1f s\n", seconds(t0));
            }
        }
        server::pg::PgConnection pg(o.db);
        std::printf(
            "server: %s, %s accounts of company 1, %s active branches + head office, %s journal "
            "items, %s SALDO_CONTA rows, %s running balances\n",
            pg.scalar("SELECT current_setting('server_version')").c_str(),
            pg.scalar("SELECT count(*) FROM velor_fis.conta_contabil WHERE codigo_empresa = 1")
                .c_str(),
            pg.scalar(
                  "SELECT count(*) FROM velor_fis.filial WHERE codigo_empresa = 1 AND ativo = 1")
                .c_str(),
            pg.scalar("SELECT count(*) FROM velor_fis.item_lancamento_contabil").c_str(),
            pg.scalar("SELECT count(*) FROM velor_fis.saldo_conta").c_str(),
            pg.scalar("SELECT count(*) FROM velor_fis.saldo_acumulado").c_str());
        const auto request = requestFor(pg, o);

        int pgRows = 0, liteRows = 0;
        std::size_t groups = 0, seeks = 0;
        const double onPg = timeStatement(o.db, request, o.runs, pgRows);
        const double floor = timeFloor(pg, o, o.runs, groups, seeks);
        const double onLite = timeStatement(o.sqlite, request, o.runs, liteRows);
        std::printf("trial balance %02d/%d, %d branch lines, all levels\n", o.month, o.year,
                    static_cast<int>(request.filiais.size()));
        std::printf("floor on the server: %zu movement groups, %zu previous-balance seeks\n",
                    groups, seeks);
        std::printf(
            "PostgreSQL: statement %.3f s (%d rows), floor %.3f s, ratio %.2f (goal <= 3)\n", onPg,
            pgRows, floor, onPg / floor);
        std::printf("SQLite:     statement %.3f s (%d rows); PostgreSQL / SQLite %.2f\n", onLite,
                    liteRows, onPg / onLite);

        timeProcesses(pg, o, request, cli);

        const int runsEach = std::max(2, o.runs);
        const double one = throughput(argv[0], o, 1, runsEach);
        const double many = throughput(argv[0], o, o.sessions, runsEach);
        std::printf(
            "throughput: 1 session %.2f trial balances/s, %d sessions %.2f/s (%.2f x), on %ld "
            "cores\n",
            one, o.sessions, many, many / one, sysconf(_SC_NPROCESSORS_ONLN));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "erro: %s\n", e.what());
        return 1;
    }
    return 0;
}

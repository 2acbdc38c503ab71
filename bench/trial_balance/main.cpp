// Times the trial balance statement, and the whole `balancete trial-balance` process,
// against the statement's floor on one connection.
// Usage: bench_trial_balance [--db FILE | --scale N] [--mes M] [--ano A] [--runs N] [--plan]
//                            [--cli PROGRAM | --no-cli] [--cpu N]
//   --db FILE   an existing demo database; otherwise one of --scale N (default 10) is made
//               in a temporary folder and removed at the end.
//   --cli       the `balancete` program to time (default: the one beside this benchmark).
// The trial balance is that of company 1 (the largest), every active branch and the head
// office, every level, for the month given (default 06/2024). The floor is what any
// evaluation has to do: one GROUP BY over the month's SALDO_CONTA rows of those branches
// and one previous-balance seek per account and branch. The process is the command line
// printing that trial balance as its table to /dev/null, start-up included; "checked" is
// the same process with --check, which also proves the balances against the journal, and
// "journal" that proof alone on the benchmark's connection.
// Each is timed RUNS times, statement and floor in turn; prints the best and the median
// wall-clock time and the median CPU time (user + system) of each and their ratios: on a
// loaded machine the CPU ratio is the steadier one. --plan prints the engine's query plan
// of the statement and of the proof against the journal.
// The benchmark and the processes it starts run on one processor (--cpu N, default the one
// it starts on): on a virtual machine the processors may run at different speeds, and a
// ratio between two of them would measure the machine, not the program.
#include <sched.h>
#include <unistd.h>

#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/common/Bench.h"
#include "platform/db/DB.h"
#include "platform/db/SqliteEngine.h"
#include "server/Connection.h"
#include "server/Seed.h"
#include "server/Statement.h"
#include "trial_balance/BooksCheck.h"
#include "trial_balance/TrialBalanceStatements.h"

using namespace bench;

namespace {

std::int64_t scalar(sqlite3* db, const std::string& sql) {
    server::Statement st(db, sql);
    return st.step() ? st.int64(0) : 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::string db;
    int scale = 10, month = 6, year = 2024, runs = 5;
    bool plan = false, timeCli = true;
    int cpu = sched_getcpu();
    std::string cli = besideThisProgram("balancete");
    if (!Options()
             .value("--db", db)
             .value("--scale", scale)
             .value("--mes", month)
             .value("--ano", year)
             .value("--runs", runs)
             .flag("--plan", plan)
             .value("--cli", cli)
             .flag("--no-cli", timeCli, false)
             .value("--cpu", cpu)
             .parse(argc, argv,
                    "[--db ARQUIVO | --scale N] [--mes M] [--ano A] [--runs N] [--plan] "
                    "[--cli PROGRAMA | --no-cli] [--cpu N]"))
        return 2;
    if (scale < 1 || runs < 1 || month < 1 || month > 12 || year < 1980) {
        std::fprintf(stderr, "argumentos inválidos\n");
        return 2;
    }
    if (!useOneProcessor(cpu)) {
        std::fprintf(stderr, "processador %d indisponível\n", cpu);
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
            seedDemo(db, scale);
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
        db::SqliteConnection engine(*conn);
        database.SetHandle(reinterpret_cast<std::uintptr_t>(&engine));

        // Every active branch code of the company, and the head office.
        trial_balance::TrialBalanceRequest request;
        request.empresa = static_cast<double>(company);
        request.mes = month;
        request.ano = year;
        request.filiais << QStringLiteral("0");
        std::vector<std::int64_t> branchArgs{1};
        {
            server::Statement st(h,
                                 "SELECT CODIGO_FILIAL, ID_FILIAL + 1 FROM VELOR_FIS_FILIAL "
                                 "WHERE CODIGO_EMPRESA = 1 AND ATIVO = 1 ORDER BY CODIGO_FILIAL");
            while (st.step()) {
                request.filiais << QString::number(st.int64(0));
                branchArgs.push_back(st.int64(1));
            }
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
            server::Statement m(h, floorMovement);
            while (m.step()) ++rows;
            server::Statement p(h, floorPrevious);
            while (p.step()) ++seeks;
        };

        // The command line's arguments for the same request.
        std::vector<std::string> cliArgs{"trial-balance",
                                         "--db",
                                         db,
                                         "--empresa",
                                         std::to_string(company),
                                         "--filiais",
                                         request.filiais.join(QLatin1Char(',')).toStdString(),
                                         "--mes",
                                         std::to_string(month),
                                         "--ano",
                                         std::to_string(year)};

        std::vector<std::string> cliCheckArgs = cliArgs;
        cliCheckArgs.push_back("--check");

        trial_balance::TrialBalanceStatements st;
        std::vector<Timing> statement, floor, process, checked, journal;
        std::size_t divergencias = 0;
        int rowsOut = 0;
        std::int64_t groups = 0, seeks = 0;
        for (int pass = 0; pass <= runs; ++pass) {  // pass 0 warms the page cache
            Timing t;
            auto t0 = std::chrono::steady_clock::now();
            double c0 = cpuSeconds();
            const trial_balance::TrialBalanceResult result =
                trial_balance::RunTrialBalance(st, request);
            rowsOut = st.Q_Relatorio.RecordCount();
            t = {seconds(t0), cpuSeconds() - c0};
            if (pass > 0) statement.push_back(t);
            t0 = std::chrono::steady_clock::now();
            c0 = cpuSeconds();
            trial_balance::TrialBalanceCheck check;
            check.aplica = true;
            trial_balance::ConfereComDiario(check, request, result.matriz);
            divergencias = check.divergencias.size();
            t = {seconds(t0), cpuSeconds() - c0};
            if (pass > 0) journal.push_back(t);
            t0 = std::chrono::steady_clock::now();
            c0 = cpuSeconds();
            floorOnce(groups, seeks);
            t = {seconds(t0), cpuSeconds() - c0};
            if (pass > 0) floor.push_back(t);
            if (timeCli) {
                t = runProcess(cli, cliArgs);
                if (pass > 0) process.push_back(t);
                t = runProcess(cli, cliCheckArgs);
                if (pass > 0) checked.push_back(t);
            }
        }
        st.Q_Relatorio.Close();
        const Summary s = summarize(statement), f = summarize(floor);
        std::printf("trial balance %02d/%d, %d branch lines, all levels: %d rows\n", month, year,
                    static_cast<int>(request.filiais.size()), rowsOut);
        std::printf("floor: %lld movement groups, %lld previous-balance seeks\n",
                    static_cast<long long>(groups), static_cast<long long>(seeks));
        std::printf("statement %.3f s, floor %.3f s, ratio %.2f (best of %d)\n", s.bestWall,
                    f.bestWall, s.bestWall / f.bestWall, runs);
        printSummaryHeader(10);
        auto line = [&](const char* name, const Summary& x) { printSummary(name, x, f, 10); };
        line("floor", f);
        line("statement", s);
        line("journal", summarize(journal));
        if (timeCli) {
            const Summary plain = summarize(process), withCheck = summarize(checked);
            line("process", plain);
            line("checked", withCheck);
            std::printf(
                "--check / plain process: %.2f best wall, %.2f median wall, %.2f median cpu\n",
                withCheck.bestWall / plain.bestWall, withCheck.medianWall / plain.medianWall,
                withCheck.medianCpu / plain.medianCpu);
        }
        std::printf("journal proof: %zu differences\n", divergencias);
        std::printf("(ratios to the floor: best wall, median wall, median cpu; process: %s)\n",
                    cli.c_str());

        if (plan) {
            std::printf("\nquery plan:\n");
            const QString sql = st.Q_Relatorio.TranslatedSQL();
            server::Statement p(h, "EXPLAIN QUERY PLAN " + sql.toStdString());
            while (p.step())
                std::printf("  %4lld %4lld  %s\n", static_cast<long long>(p.int64(0)),
                            static_cast<long long>(p.int64(1)), p.text(3).c_str());
            TQuery journal;
            journal.SQL.Assign(trial_balance::ConferenciaDiarioSql());
            std::printf("\nquery plan of the proof against the journal:\n");
            server::Statement j(h, "EXPLAIN QUERY PLAN " + journal.TranslatedSQL().toStdString());
            while (j.step())
                std::printf("  %4lld %4lld  %s\n", static_cast<long long>(j.int64(0)),
                            static_cast<long long>(j.int64(1)), j.text(3).c_str());
        }
        database.CloseDataSets();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "erro: %s\n", e.what());
        rc = 1;
    }
    if (!tmpDir.empty()) std::filesystem::remove_all(tmpDir);
    return rc;
}

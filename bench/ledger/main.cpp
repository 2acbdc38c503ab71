// Times the opening of an account's ledger: the busiest analytic account of a month (the
// most journal items in the month on the head office and every active branch of company 1),
// read in this process through the module's access layer, on a database file and, with
// --pg, on a PostgreSQL server holding the same demo.
// Usage: bench_ledger [--db FILE | --scale N] [--pg CONNINFO] [--mes M] [--ano A] [--runs N]
//   --db FILE     an existing demo database; otherwise one of --scale N (default 10) is made
//                 in a temporary folder and removed at the end.
//   --pg CONNINFO a PostgreSQL database: an empty one gets the file's demo copied to it.
// Each series runs RUNS times (default 20) after one run that warms the caches: the ledger
// alone (account, branches, previous balance, items) and the ledger with its check against
// the trial balance's row. Prints the best and median wall-clock times in milliseconds, and
// the median of this process's own processor time (on a busy machine the wall clock also
// counts the waits for the processor; against a server, this process's share alone).
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/common/Bench.h"
#include "platform/db/DB.h"
#include "platform/db/Engine.h"
#include "server/Connection.h"
#include "server/PgServer.h"
#include "server/Statement.h"
#include "trial_balance/Ledger.h"

namespace {

struct Series {
    std::vector<double> ms, cpuMs;
    double best() const { return *std::min_element(ms.begin(), ms.end()); }
    double median() const { return bench::median(ms); }
    double cpuMedian() const { return bench::median(cpuMs); }
};

// Times the ledger of REQUEST on the database TARGET.
void timeOn(const std::string& name, const std::string& target,
            trial_balance::LedgerRequest request, int runs) {
    TDatabase db;
    db.DatabaseName = QStringLiteral("Data_Base");
    db.Params.Add(QStringLiteral("SERVER NAME=") + QString::fromStdString(target));
    db.Open();
    Series alone, checked;
    size_t items = 0;
    for (int pass = 0; pass <= runs; ++pass) {
        for (bool check : {false, true}) {
            request.conferir = check;
            const double c0 = bench::cpuSeconds();
            const auto t0 = std::chrono::steady_clock::now();
            const trial_balance::LedgerResult r = trial_balance::RunLedger(request);
            const double ms = bench::seconds(t0) * 1000.0;
            const double cpuMs = (bench::cpuSeconds() - c0) * 1000.0;
            items = r.itens.size();
            if (check && !r.conferencia.confere())
                std::printf("%s: %s\n", name.c_str(), r.conferencia.texto().toUtf8().constData());
            if (pass > 0) {
                (check ? checked : alone).ms.push_back(ms);
                (check ? checked : alone).cpuMs.push_back(cpuMs);
            }
        }
    }
    std::printf(
        "%-10s %6zu items  ledger: best %7.2f ms, median %7.2f ms (cpu %6.2f)   with its check: "
        "best %7.2f ms, median %7.2f ms (cpu %6.2f)\n",
        name.c_str(), items, alone.best(), alone.median(), alone.cpuMedian(), checked.best(),
        checked.median(), checked.cpuMedian());
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::string db, pg;
    int scale = 10, mes = 3, ano = 2024, runs = 20;
    if (!bench::Options()
             .value("--db", db)
             .value("--pg", pg)
             .value("--scale", scale)
             .value("--mes", mes)
             .value("--ano", ano)
             .value("--runs", runs)
             .parse(argc, argv,
                    "[--db ARQUIVO | --scale N] [--pg CONEXÃO] [--mes M] [--ano A] [--runs N]"))
        return 2;
    if (scale < 1 || runs < 1 || mes < 1 || mes > 12) {
        std::fprintf(stderr, "argumentos inválidos\n");
        return 2;
    }
    const std::filesystem::path tmpDir =
        std::filesystem::temp_directory_path() / ("bench-ledger-" + std::to_string(::getpid()));
    std::filesystem::create_directories(tmpDir);
    int rc = 0;
    try {
        if (db.empty()) {
            db = (tmpDir / "demo.db").string();
            bench::seedDemo(db, scale);
        }
        trial_balance::LedgerRequest r;
        r.pedido.empresa = 1;
        r.pedido.mes = mes;
        r.pedido.ano = ano;
        r.pedido.filiais = {QStringLiteral("0")};
        char first[16], last[16];
        std::snprintf(first, sizeof first, "%04d-%02d-01", ano, mes);
        std::snprintf(last, sizeof last, "%04d-%02d-31", ano, mes);
        {
            auto conn = server::Connection::open(db);
            server::Statement st(conn->db(),
                                 "SELECT CODIGO_FILIAL FROM VELOR_FIS_FILIAL WHERE CODIGO_EMPRESA "
                                 "= 1 AND ATIVO = 1 ORDER BY CODIGO_FILIAL");
            while (st.step()) r.pedido.filiais << QString::number(st.int64(0));
            // The busiest analytic account of the month over those branches.
            server::Statement busiest(
                conn->db(),
                "SELECT C.CLASSIFICACAO, COUNT(*) FROM VELOR_FIS_ITEM_LANCAMENTO_CONTABIL I JOIN "
                "VELOR_FIS_LANCAMENTO_CONTABIL L ON L.ID_LANCAMENTO_CONTABIL = "
                "I.ID_LANCAMENTO_CONTABIL JOIN VELOR_FIS_CONTA_CONTABIL C ON "
                "C.CODIGO_CONTA_CONTABIL = I.CODIGO_CONTA_CONTABIL WHERE C.CODIGO_EMPRESA = 1 AND "
                "L.DATA BETWEEN ? AND ? GROUP BY C.CLASSIFICACAO ORDER BY 2 DESC, 1 LIMIT 1");
            busiest.bind(1, std::string(first)).bind(2, std::string(last) + " 23:59:59");
            if (!busiest.step()) throw std::runtime_error("nenhum lançamento no mês");
            r.classificacao = QString::fromStdString(busiest.text(0));
            std::printf("account %s: %lld items in %02d/%d, branches %s\n", busiest.text(0).c_str(),
                        static_cast<long long>(busiest.int64(1)), mes, ano,
                        r.pedido.filiais.join(QLatin1Char(',')).toUtf8().constData());
        }
        timeOn("file", db, r, runs);
        if (!pg.empty()) {
            {
                server::pg::PgConnection c(pg);
                if (!server::pg::hasSchema(c)) {
                    std::printf("copying the demo to the server ...\n");
                    std::fflush(stdout);
                    auto demo = server::Connection::open(db);
                    server::pg::copyDemo(*demo, pg);
                }
            }
            timeOn("server", pg, r, runs);
        }
    } catch (const std::exception& ex) {
        std::fprintf(stderr, "erro: %s\n", ex.what());
        rc = 1;
    }
    std::filesystem::remove_all(tmpDir);
    return rc;
}

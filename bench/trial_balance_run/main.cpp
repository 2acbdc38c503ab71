// Times the whole trial balance run against the statement alone, on one connection.
// Usage: bench_trial_balance_run [--db FILE | --scale N] [--mes M] [--ano A] [--runs N]
//   --db FILE   an existing demo database; otherwise one of --scale N (default 10) is made
//               in a temporary folder and removed at the end.
// The request is that of company 1 (the largest) with every active branch and the head
// office, every level, for the month given (default 06/2024). "Statement" is
// RunTrialBalance with every row read; "whole run" is the statement, the report layout
// of every page (two passes) and the PDF file of those pages. Prints the best of RUNS
// timings of each and their ratio.
#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/common/Bench.h"
#include "platform/db/DB.h"
#include "trial_balance_dialog/TrialBalanceRun.h"

using namespace bench;

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::string db;
    int scale = 10, month = 6, year = 2024, runs = 3;
    if (!Options()
             .value("--db", db)
             .value("--scale", scale)
             .value("--mes", month)
             .value("--ano", year)
             .value("--runs", runs)
             .parse(argc, argv, "[--db ARQUIVO | --scale N] [--mes M] [--ano A] [--runs N]"))
        return 2;
    runs = std::max(1, runs);
    const auto tmp =
        std::filesystem::temp_directory_path() / ("velor-bench-run-" + std::to_string(::getpid()));
    std::filesystem::create_directories(tmp);
    if (db.empty()) {
        db = (tmp / "demo.db").string();
        seedDemo(db, scale);
    }

    TDatabase database;
    database.DatabaseName = QStringLiteral("Data_Base");
    database.Params.Add(QStringLiteral("SERVER NAME=") + QString::fromStdString(db));
    database.Open();

    // Every active branch of company 1 and the head office.
    trial_balance::TrialBalanceRequest request;
    request.empresa = 1;
    request.mes = month;
    request.ano = year;
    request.filiais << QStringLiteral("0");
    {
        TQuery q;
        q.SQL.Add(
            QStringLiteral("SELECT CODIGO_FILIAL FROM VELOR_FIS.FILIAL WHERE CODIGO_EMPRESA = 1 "
                           "AND ATIVO = 1 ORDER BY 1"));
        for (q.Open(); !q.Eof(); q.Next()) request.filiais << q.Fields(0).AsString();
    }

    double statement = 1e300, whole = 1e300;
    int rows = 0, pages = 0;
    const QString pdf = QString::fromStdString((tmp / "balancete.pdf").string());
    for (int run = 0; run < runs; ++run) {
        {
            const auto t = std::chrono::steady_clock::now();
            trial_balance::TrialBalanceStatements st;
            trial_balance::RunTrialBalance(st, request);
            rows = st.Q_Relatorio.RecordCount();
            statement = std::min(statement, seconds(t));
        }
        {
            const auto t = std::chrono::steady_clock::now();
            TrialBalanceOutput output;
            output.Run(request);
            TppReport& report = *output.Layout.ppRelatorio();
            report.SetDevicePDFFile(pdf);
            report.Print();
            pages = report.Document().PageCount();
            whole = std::min(whole, seconds(t));
        }
    }
    std::printf("%d branch lines, %d rows, %d pages, best of %d runs\n",
                static_cast<int>(request.filiais.size()), rows, pages, runs);
    std::printf("statement alone:                 %8.3f s\n", statement);
    std::printf("whole run (statement+layout+PDF): %8.3f s\n", whole);
    std::printf("ratio whole run / statement:      %8.2f\n", whole / statement);
    std::filesystem::remove_all(tmp);
    return 0;
}

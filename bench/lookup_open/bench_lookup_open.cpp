// Opening the word-search lookup dialog on a statement of 1,000,000 rows and on one of 50
// rows: the time from the call of Open until the dialog is shown with its grid filled and
// closed again. Prints the median of several runs for each and their ratio (goal: at most
// 2, since opening reads only the rows the grid shows).
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "lookup/C_PesquisaGlobal5.h"
#include "platform/db/SqliteEngine.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "server/Connection.h"

namespace {

int g_rowsRead = 0;  // rows the query had read when the shown dialog was closed

double medianOpenMs(TF_PesquisaGlobal5* dlg, const QString& sql, int runs, int& rowsShown) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        dlg->Open(sql, 1, 2, 3, pgWordSearch, QString());
        times.push_back(timer.nsecsElapsed() / 1e6);
        rowsShown = g_rowsRead;
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    server::OpenOptions options;
    options.create = true;
    auto connection = server::Connection::open("", options);
    QElapsedTimer fill;
    fill.start();
    connection->exec(
        "CREATE TABLE LISTA_GRANDE(CODIGO NUMBER, NOME VARCHAR2);"
        "WITH RECURSIVE C(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM C WHERE I < 1000000) "
        "INSERT INTO LISTA_GRANDE SELECT I, 'Cliente ' || I FROM C;"
        "CREATE TABLE LISTA_PEQUENA AS SELECT * FROM LISTA_GRANDE WHERE CODIGO <= 50;");
    std::printf("tables filled in %.0f ms\n", fill.nsecsElapsed() / 1e6);

    // The handle is the engine connection, as the host hands it over.
    db::SqliteConnection engine(*connection);
    TDatabase database;
    database.DatabaseName = QStringLiteral("Data_Base");
    database.SetHandle(reinterpret_cast<std::uintptr_t>(&engine));

    // The dialog is shown for real; once the grid has had its events, it is cancelled.
    DialogSeam::SetModalResponder([](QWidget* window) {
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        g_rowsRead = F_PesquisaGlobal5->Query->FetchedCount();
        static_cast<TForm*>(window)->SetModalResult(mrCancel);
    });

    auto* dlg = Application().CreateForm<TF_PesquisaGlobal5>();
    F_PesquisaGlobal5 = dlg;
    const QString big = QStringLiteral("SELECT CODIGO \"Código\", NOME \"Nome\" FROM LISTA_GRANDE");
    const QString small =
        QStringLiteral("SELECT CODIGO \"Código\", NOME \"Nome\" FROM LISTA_PEQUENA");
    const int runs = 15;
    int bigRows = 0;
    int smallRows = 0;
    medianOpenMs(dlg, small, 3, smallRows);  // warm-up
    const double smallMs = medianOpenMs(dlg, small, runs, smallRows);
    const double bigMs = medianOpenMs(dlg, big, runs, bigRows);
    std::printf("open, 50 rows:        %.2f ms (median of %d), %d rows read\n", smallMs, runs,
                smallRows);
    std::printf("open, 1,000,000 rows: %.2f ms (median of %d), %d rows read\n", bigMs, runs,
                bigRows);
    std::printf("ratio 1,000,000 / 50: %.2f (goal: at most 2)\n", bigMs / smallMs);

    DialogSeam::SetModalResponder(nullptr);
    F_PesquisaGlobal5 = nullptr;
    Application().DestroyForms();
    database.CloseDataSets();
    return 0;
}

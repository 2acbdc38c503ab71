// Benchmark of the report engine: a 500-page report (one detail band per row of a
// 25,000-row query shaped like the trial balance) laid out, then written to PDF. Prints
// pages per second of each, the ratio of the PDF time to the layout time, and the peak
// memory of the process after the PDF run.
//
// Usage: bench_report_pdf [rows] [output.pdf]
#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <cstdio>
#include <ctime>

#include "bench/common/Bench.h"
#include "platform/db/DB.h"
#include "platform/db/SqliteEngine.h"
#include "platform/report/Report.h"
#include "server/Connection.h"

using bench::cpuSeconds;

namespace {

// The kernel keeps this figure as a high-water mark that never falls while the process lives, so a
// reading covers everything run before it, not just the last step. Linux gives it in kilobytes.
long peakKB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// Fills the table with arithmetic on the row number alone, with nothing random, so two runs with
// the same count lay out the same text.
void makeRows(server::Connection& conn, int rows) {
    conn.exec(
        "create table BENCH_BALANCETE (CLASSIFICACAO text, CONTA integer, DESCRICAO text, NIVEL "
        "integer,"
        " SALDO_ANTERIOR real, SIGLA_SALDO_ANTERIOR text, MOVIMENTO real, SIGLA_MOVIMENTO text,"
        " SALDO_ATUAL real, SIGLA_SALDO_ATUAL text)");
    // The limit is tested on the previous number, so a count of 0 or less still inserts row 1. Row
    // 7, for example, gets the classification 3.7.07.007.0007, level 3, a description indented by
    // 4 spaces, and a previous balance of 7 * 7919 / 100 = 554.33 marked D.
    conn.exec("with recursive n(i) as (select 1 union all select i + 1 from n where i < " +
              std::to_string(rows) +
              ")"
              " insert into BENCH_BALANCETE select"
              " printf('%d.%d.%02d.%03d.%04d', 1 + i % 5, i % 9, i % 37, i % 211, i), i,"
              " substr('          ', 1, 2 * (i % 5)) || 'CONTA ANALITICA DE TESTE NUMERO ' || i, 1 "
              "+ i % 5,"
              " (i * 7919 % 1000000) / 100.0, case when i % 3 = 0 then 'C' else 'D' end,"
              " (i * 104729 % 100000) / 100.0, case when i % 2 = 0 then 'C' else 'D' end,"
              " (i * 1299709 % 10000000) / 100.0, case when i % 4 = 0 then 'C' else 'D' end"
              " from n");
}

// An element of a band at LEFT, TOP, WIDTH millimetres with a font of SIZE points.
template <class T>
T* place(TppBand* band, const QString& name, double left, double top, double width, double size,
         TAlignment align = taLeftJustify) {
    // T cannot be deduced from the arguments, so callers name it. It needs a Font and an Alignment
    // besides its position. Height is left as the component has it.
    auto* item = band->Add<T>(name);
    item->Left = left;
    item->Top = top;
    item->Width = width;
    item->Font.Size = size;
    item->Alignment = align;
    return item;
}

TppLabel* label(TppBand* band, const QString& name, const QString& caption, double left, double top,
                double width, double size, TAlignment align = taLeftJustify) {
    auto* l = place<TppLabel>(band, name, left, top, width, size, align);
    l->Caption = caption;
    return l;
}

// The column serves both as the component's name and as the field it reads, so a second field on
// the same column would repeat a name within the band.
TppDBText* field(TppBand* band, TppDBPipeline* pipe, const QString& column, double left,
                 double width, TAlignment align = taLeftJustify, const QString& format = {}) {
    auto* f = place<TppDBText>(band, column, left, 0, width, 6, align);
    f->DataPipeline = pipe;
    f->DataField = column;
    f->DisplayFormat = format;
    return f;
}

void line(TppBand* band, const QString& name, double top) {
    auto* l = band->Add<TppLine>(name);
    l->Top = top;
    l->Width = 197.38;
}

// The total parameter is an output: it receives the hidden page-count variable. The handlers
// installed here keep a reference to the report, so the report must still exist whenever the
// pipeline or the footer calls them.
void buildReport(TppReport& r, TppDBPipeline* pipe, TppSystemVariable*& total) {
    r.DataPipeline = pipe;
    r.PrinterSetup.PaperWidth = 210.08;
    r.PrinterSetup.PaperHeight = 297.13;
    TppHeaderBand* h = r.HeaderBand();
    h->Height = 36.51;
    auto* logo = h->Add<TppImage>("ppImage1");
    logo->Left = 1.32;
    logo->Top = 0.27;
    logo->Width = 42.86;
    logo->Height = 13.23;
    // A new QImage has undefined pixels, so the fill is needed for the logo to be the same in
    // every run.
    QImage picture(400, 120, QImage::Format_RGB32);
    picture.fill(QColor(30, 60, 120));
    logo->Picture = picture;
    label(h, "ppDBText1", "Balancete", 91.81, 8.73, 104.78, 12, taRightJustify)->Font.Bold = true;
    line(h, "ppLine4", 14.02);
    label(h, "ppLabel8", "Empresa:", 2.65, 15.88, 9, 6, taRightJustify)->Font.Italic = true;
    label(h, "ppLabel29", "1 - EMPRESA DE DEMONSTRAÇÃO LTDA", 11.91, 15.88, 83.08, 6)->Font.Italic =
        true;
    label(h, "ppLabel23", "<Todas>", 11.91, 18.52, 83.08, 6)->Font.Italic = true;
    label(h, "ppDBText2", "Referência: Março de 2024", 0.79, 21.43, 188.12, 6)->Font.Italic = true;
    line(h, "ppLine1", 32.02);
    label(h, "ppLabel1", "Classificação", 8.73, 32.81, 19.05, 7);
    label(h, "ppLabel2", "Red.", 28.57, 32.81, 9, 7, taRightJustify);
    label(h, "ppLabel3", "Descrição", 38.37, 32.81, 85.2, 7);
    label(h, "ppLabel4", "Saldo Anterior", 125.41, 32.81, 23.02, 7, taRightJustify);
    label(h, "ppLabel6", "Movimento", 149.22, 32.81, 23.28, 7, taRightJustify);
    label(h, "ppLabel7", "Saldo Atual", 173.57, 32.81, 23.55, 7, taRightJustify);
    line(h, "ppLine2", 36.25);

    // 240.6 mm of body at 4.8 mm a row: 50 rows a page.
    TppDetailBand* d = r.DetailBand();
    // 25,000 rows at 50 a page make 500 detail pages. The margin is thin: 240.6 / 4.8 is 50.1, and
    // a height of 4.82 would already drop a page to 49 rows.
    d->Height = 4.8;
    // The sections stand for positive, negative and zero amounts. As they are alike, a sign would
    // not show; the D or C column beside each amount carries it.
    const QString money = ",0.00;,0.00;,0.00";
    field(d, pipe, "CLASSIFICACAO", 8.73, 19.05);
    field(d, pipe, "CONTA", 28.57, 9, taRightJustify);
    field(d, pipe, "DESCRICAO", 38.63, 85.2);
    field(d, pipe, "SALDO_ANTERIOR", 125.41, 20.11, taRightJustify, money);
    // Each D or C column starts 0.27 mm after its amount ends: 125.41 + 20.11 = 145.52, and this
    // one is at 145.79. Moving or widening an amount means moving its letter too.
    field(d, pipe, "SIGLA_SALDO_ANTERIOR", 145.79, 2.65, taRightJustify);
    field(d, pipe, "MOVIMENTO", 149.75, 20.11, taRightJustify, money);
    field(d, pipe, "SIGLA_MOVIMENTO", 170.13, 2.38, taRightJustify);
    field(d, pipe, "SALDO_ATUAL", 173.83, 20.11, taRightJustify, money);
    field(d, pipe, "SIGLA_SALDO_ATUAL", 194.21, 2.91, taRightJustify);

    TppFooterBand* f = r.FooterBand();
    f->Height = 7.14;
    line(f, "ppLine5", 0.79);
    label(f, "ppLabel16", "KORDANTE Software", 0.27, 1.32, 26.37, 8);
    label(f, "ppLabel5", "Usuário:", 44.98, 1.32, 10.58, 8);
    place<TppSystemVariable>(f, "ppSystemVariable1", 128.06, 1.32, 22.01, 8);
    total = f->Add<TppSystemVariable>("TotalPaginas");
    total->VarType = vtPageCount;
    // Kept off the page because it is there only for its text, which the OnLast handler below
    // reads.
    total->Visible = false;
    label(f, "ppLabel18", "Página:", 182.3, 1.32, 9.26, 8);
    auto* page = place<TppVariable>(f, "ppVariable1", 192.35, 1.32, 4.76, 8);
    // The number is set just before the footer prints, so it is that of the page being finished.
    f->BeforePrint = [&r, page] { page->SetValue(r.Page()); };
    // The capture copies the pointer, so total must be assigned before this line. Text that is not
    // a number gives a limit of 0.
    pipe->OnLast = [&r, total] { r.PageLimit = total->Text().toInt(); };

    TppSummaryBand* s = r.SummaryBand();
    s->Height = 17.46;
    line(s, "ppLine15", 6.35);
    label(s, "ppLabel9", "CONTADOR", 8.2, 7.94, 63.5, 8, taCenter)->Font.Bold = true;
}

}  // namespace

int main(int argc, char** argv) {
    // Qt picks its platform plugin while QApplication is constructed, so this has to come first. A
    // value already set by the user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Text that is not a number becomes 0, which still yields a one-row report.
    const int rows = argc > 1 ? std::atoi(argv[1]) : 25000;
    // The folder and its contents go when this object is destroyed, so the default PDF does not
    // outlast the run. Pass a path to keep the file.
    QTemporaryDir dir;
    const QString pdf = argc > 2 ? QString::fromLocal8Bit(argv[2]) : dir.filePath("bench.pdf");

    server::OpenOptions options;
    options.create = true;
    auto conn = server::Connection::open(":memory:", options);
    makeRows(*conn, rows);
    db::SqliteConnection engine(*conn);
    TDatabase db;
    db.DatabaseName = "Data_Base";
    // The handle is only the engine's address as an integer. The engine is declared before the
    // database and the query so that it is destroyed after them.
    db.SetHandle(reinterpret_cast<std::uintptr_t>(&engine));
    TQuery q;
    q.SQL.Add(
        "select CLASSIFICACAO, CONTA, DESCRICAO, NIVEL, SALDO_ANTERIOR, SIGLA_SALDO_ANTERIOR, "
        "MOVIMENTO,");
    q.SQL.Add(
        "       SIGLA_MOVIMENTO, SALDO_ATUAL, SIGLA_SALDO_ATUAL from BENCH_BALANCETE order by "
        "CLASSIFICACAO");
    q.Open();
    q.RecordCount();  // the statement's rows are read before either run is timed
    // Already includes the table and the query's rows, so a higher peak later is due to the
    // report.
    const long baseKB = peakKB();

    TppDBPipeline pipe(&q);
    pipe.Name = "BDERelatorio";
    TppReport report;
    TppSystemVariable* total = nullptr;
    buildReport(report, &pipe, total);

    // PDF first, so the peak memory printed is that of the PDF run.
    report.SetDevicePDFFile(pdf);
    QElapsedTimer t;
    t.start();
    double cpu = cpuSeconds();
    report.Print();
    const double pdfSeconds = t.nsecsElapsed() / 1e9;
    const double pdfCpu = cpuSeconds() - cpu;
    const long pdfPeakKB = peakKB();
    // Taken from the PDF run and used for both rates, so they divide the same page count.
    const int pages = report.Document().PageCount();

    t.restart();
    cpu = cpuSeconds();
    report.Generate();
    const double layoutSeconds = t.nsecsElapsed() / 1e9;
    const double layoutCpu = cpuSeconds() - cpu;

    std::printf("rows                    %d\n", rows);
    std::printf("pages                   %d\n", pages);
    std::printf("                        wall                      CPU\n");
    std::printf("layout (two passes)     %6.3f s %7.1f pages/s   %6.3f s %7.1f pages/s\n",
                layoutSeconds, pages / layoutSeconds, layoutCpu, pages / layoutCpu);
    std::printf("PDF (layout + write)    %6.3f s %7.1f pages/s   %6.3f s %7.1f pages/s\n",
                pdfSeconds, pages / pdfSeconds, pdfCpu, pages / pdfCpu);
    // A ratio of 1 would mean that writing the file costs nothing beyond layout; at 3, writing
    // takes twice as long as layout.
    std::printf("ratio PDF / layout      %6.2f                    %6.2f  (goal: at most 3)\n",
                pdfSeconds / layoutSeconds, pdfCpu / layoutCpu);
    // QFileInfo gives 0 for a file that does not exist, so 0 bytes here means no PDF was produced.
    std::printf("PDF file                %lld bytes\n",
                static_cast<long long>(QFileInfo(pdf).size()));
    std::printf(
        "peak memory, PDF run    %.1f MB  (%.1f MB before the report; goal: under 300 MB)\n",
        pdfPeakKB / 1024.0, baseKB / 1024.0);
    return 0;
}

// `balancete report`: the printed trial balance of a request, without a window: the same
// statement and report layout as the dialog, written as a PDF file, an xlsx workbook (the
// export engine's workbook) or one PNG picture per page.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextStream>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "cli/Books.h"
#include "cli/Command.h"
#include "cli/Comparative.h"
#include "cli/RequestOptions.h"
#include "forms/C_Print_Form5_Export.h"
#include "platform/core/SystemReason.h"
#include "platform/db/DB.h"
#include "platform/report/Report.h"
#include "platform/ui/Dialogs.h"
#include "trial_balance/BooksCheck.h"
#include "trial_balance/LedgerDataSet.h"
#include "trial_balance_dialog/LedgerBook.h"
#include "trial_balance_dialog/LedgerReport.h"
#include "trial_balance_dialog/TrialBalanceRun.h"
#include "trial_balance_dialog/TrialBalanceWorkbook.h"
#include "trial_balance_dialog/YearReport.h"
#include "trial_balance_dialog/YearWorkbook.h"

namespace {

// Produces a trial balance report from command-line options and writes it to exactly one
// destination. runReport validates the options, then either hands a range of months to comparative
// or runs a single month itself. Both open the books, refuse an output path that is the books
// themselves, and only then compute and write. The ledgers requested with --razao are computed
// from the finished statement, because its rows say which accounts to include. In a PDF their
// pages are numbered after the statement's, so the statement has to be generated first.
const char* const kUsage =
    "--db ARQUIVO --empresa N --filiais 0,1,2 --mes M --ano A [--nivel N] [--classificacao "
    "PREFIXO] "
    "[--ordem C|A] [--sem-encerramento] [--com-contas-sem-movimento] [--abertura TEXTO "
    "[--todas-as-folhas]] "
    "[--assinaturas] [--numeracao-diario] [--razao] (--pdf ARQUIVO | --xlsx ARQUIVO | --png "
    "PASTA)";

// Starts from the shared request options and adds the ones for output and for ranges. All are
// accepted by the parser together; the combinations that make no sense are refused later in
// runReport and comparative.
cli::OptionSpecs options() {
    cli::OptionSpecs o = cli::requestOptionSpecs();
    o.push_back({"todas-as-folhas", nullptr, "texto de abertura em todas as folhas"});
    o.push_back({"assinaturas", nullptr, "imprimir as assinaturas no final do relatório"});
    o.push_back(
        {"numeracao-diario", nullptr, "numerar as páginas a partir da última página do livro"});
    o.push_back({"pdf", "ARQUIVO", "grava o relatório em PDF"});
    o.push_back({"xlsx", "ARQUIVO", "grava a planilha do balancete"});
    o.push_back({"razao", nullptr,
                 "acrescenta o razão de cada conta analítica com movimento no mês ou no "
                 "período (páginas após o balancete; na planilha, a folha \"Razão\")"});
    for (const cli::OptionSpec& r : cli::rangeOptionSpecs()) o.push_back(r);
    o.push_back({"png", "PASTA",
                 "grava uma imagem por página (page-001.png...); a pasta fica só com as "
                 "páginas desta execução"});
    return o;
}

// Recognises names that writePages could have made: "page-001.png" and "page-1000.png" match,
// "page-1.png" and "page-001.png.bak" do not. Three digits is a minimum because the number is
// padded to three and simply grows beyond 999. The pattern and the file name built in writePages
// must change together, or a second run would refuse its own folder.
bool isPageFile(const QString& name) {
    static const QRegularExpression page(QStringLiteral("^page-\\d{3,}\\.png$"));
    return page.match(name).hasMatch();
}

// Every page of the last generation as PNG files page-001.png... in DIR, at 150 dpi.
// DIR ends up holding this run's pages only: the pages of an earlier run are replaced or
// removed once every new page is written (a failure leaves them as they were), and a folder
// that holds anything else is refused before any page is written.
void writePages(const TppReport& report, const QString& dir) {
    // The folder, with the system's reason when it cannot be made (a file of that name, a
    // folder without the right to write, a full disk).
    std::error_code ec;
    // QFile::encodeName gives the path in the encoding Qt itself uses for file names, so the
    // standard library and the QDir below address the same folder.
    const std::filesystem::path folderPath(QFile::encodeName(dir).toStdString());
    std::filesystem::create_directories(folderPath, ec);
    // A separate test, so that an existing path which is not a folder ends in an error even if
    // create_directories reported none. The test can also set ec itself, and that case is reported
    // below too.
    if (!ec && !std::filesystem::is_directory(folderPath, ec))
        ec = std::make_error_code(std::errc::not_a_directory);
    if (ec)
        throw Exception(QStringLiteral("Não foi possível criar a pasta %1: %2.")
                            .arg(dir, QString::fromStdString(SystemReasonText(ec.value()))));
    const QDir folder(dir);
    // Listed once, before any page is written, and used twice: to refuse a folder with foreign
    // content and, at the end, to find the pages left from an earlier run. Hidden and system
    // entries are included so that they count as foreign content as well.
    const QStringList entries =
        folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // The name alone is not enough: a subfolder called "page-001.png" is refused too, since it
    // could be neither replaced nor removed as a file.
    for (const QString& name : entries)
        if (!isPageFile(name) || !QFileInfo(folder.filePath(name)).isFile())
            throw Exception(QStringLiteral("A pasta %1 contém outros arquivos além de páginas "
                                           "(%2): informe uma pasta vazia ou só com páginas")
                                .arg(dir, name));
    QStringList written;
    const double dpi = 150;
    const ReportDocument& doc = report.Document();
    // The paper size is in millimetres, so dividing by 25.4 gives inches and multiplying by dpi
    // gives pixels. A sheet of 210 x 297 mm becomes 1240 x 1754 pixels.
    const QSize size(qRound(doc.paper.width() / 25.4 * dpi),
                     qRound(doc.paper.height() / 25.4 * dpi));
    for (int page = 1; page <= doc.PageCount(); ++page) {
        QImage image(size, QImage::Format_RGB32);
        // Records the resolution in the image, in dots per metre: 150 / 0.0254 rounds to 5906.
        // Without it a viewer could not recover the paper size from the pixels.
        image.setDotsPerMeterX(qRound(dpi / 0.0254));
        image.setDotsPerMeterY(qRound(dpi / 0.0254));
        image.fill(Qt::white);
        {
            // The inner block ends the painter before the image is saved; a QImage should not be
            // used elsewhere while a painter is still active on it.
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setRenderHint(QPainter::TextAntialiasing);
            // The report paints in units of PaintResolution per inch; this scale maps them to
            // pixels at the chosen dpi, so the layout keeps its proportions.
            painter.scale(dpi / TppReport::PaintResolution, dpi / TppReport::PaintResolution);
            report.paintPage(page, painter);
        }
        const QString file =
            QDir(dir).filePath(QStringLiteral("page-%1.png").arg(page, 3, 10, QLatin1Char('0')));
        // Beside the target, renamed over it when complete.
        QSaveFile out(file);
        // Cleared so that a value left by some earlier call is not reported as the cause of this
        // failure.
        errno = 0;
        // The steps run in order and stop at the first failure. Without a successful commit the
        // QSaveFile discards its temporary file, so a half-written picture never takes the page's
        // name.
        if (!out.open(QIODevice::WriteOnly) || !image.save(&out, "PNG") || !out.commit()) {
            // The system's reason in the user's language; the device's own without one.
            const QString reason =
                errno != 0 ? QString::fromStdString(SystemReasonText(errno)) : out.errorString();
            throw EWriteError(file, reason);
        }
        // Stored as a bare name, the form entryList returns, so the comparison in the clean-up
        // below works.
        written << QFileInfo(file).fileName();
    }
    // Only once every page is written: an earlier run's pages beyond this run's go.
    for (const QString& name : entries)
        if (!written.contains(name) && !QFile::remove(folder.filePath(name)))
            throw Exception(QStringLiteral("Não foi possível remover a página antiga ") +
                            folder.filePath(name));
}

// Refuses an output that would overwrite the books read: the PDF file, the workbook, or a
// page file of the pages' folder.
void refuseBooksAsOutput(const cli::Books& books, const cli::Options& o) {
    // The options are tested one by one because only the one given has a path to compare.
    for (const char* option : {"pdf", "xlsx"})
        if (o.has(QString::fromLatin1(option)))
            cli::refuseBooksAsTarget(books, QString::fromLatin1(option),
                                     o.value(QString::fromLatin1(option)));
    if (!o.has(QStringLiteral("png"))) return;
    // Only page files already present can be overwritten or removed by writePages, so only those
    // are compared; a folder that does not exist yet lists nothing and passes.
    const QDir folder(o.value(QStringLiteral("png")));
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (isPageFile(name))
            cli::refuseBooksAsTarget(books, QStringLiteral("png"), folder.filePath(name));
}

// The header's logo is the current company's: makes it EMPRESA, the company reported on.
void reportOn(int empresa) {
    // Sets the company in the database session, so it has to run before the report is laid out.
    TQuery q;
    q.SQL.Add(QStringLiteral("BEGIN VELOR.PKG_VELOR.SET_EMPRESA(:EMPRESA); END;"));
    q.ParamByName(QStringLiteral("EMPRESA")).SetAsInteger(empresa);
    q.ExecSQL();
}

// The comparative of a range as a PDF file or a workbook.
int comparative(const cli::Options& o, QTextStream& out, QTextStream& err,
                const std::function<int(const QString&)>& usage) {
    // Checked before the request is read, so a range with --png gets this message whatever else is
    // wrong with its months.
    if (o.has(QStringLiteral("png")))
        return usage(QStringLiteral("o balancete comparativo é gravado com --pdf ou --xlsx"));
    trial_balance::YearRequest r;
    QString error;
    if (!cli::readYearRequest(o, r, error)) return usage(error);
    return cli::onBooks(QStringLiteral("report"), err, [&] {
        // The books must be open before the next call, which compares the output path with them,
        // and that call must come before anything is written.
        const auto books = cli::openBooks(o.value(QStringLiteral("db")));
        refuseBooksAsOutput(books, o);
        if (!cli::checkCompany(r.pedido.empresa, error)) {
            err << "balancete report: " << error << "\n";
            return 1;
        }
        const trial_balance::YearResult result = trial_balance::RunYearStatement(r);
        const bool razao = o.has(QStringLiteral("razao"));
        std::vector<trial_balance::LedgerResult> ledgers;
        // Stays empty without --razao. The statement's result is passed in, so the ledgers follow
        // the run that is being printed.
        if (razao) ledgers = RunEveryLedger(r, result);
        if (o.has(QStringLiteral("pdf"))) {
            reportOn(static_cast<int>(r.pedido.empresa));
            TQuery u;
            u.SQL.Add(QStringLiteral("SELECT USER USUARIO FROM DUAL"));
            u.Open();
            trial_balance::YearReport layout(result, o.has(QStringLiteral("saldos")),
                                             u.FieldByName(QStringLiteral("USUARIO")).AsString());
            TppReport& report = *layout.ppRelatorio();
            if (razao) {
                // The comparative's pages, then the ledgers' numbered on from them.
                report.Generate();
                trial_balance::LedgerDataSet lines(true);
                // Counted now because the next line moves the vector away, after which its size
                // can no longer be relied on for the closing message.
                const size_t accounts = ledgers.size();
                lines.SetLedgers(std::move(ledgers));
                lines.Open();
                LedgerReport pages(&lines);
                // Needs the page count of the Generate call above: after a comparative of 4 pages
                // the ledgers start at page 5.
                pages.Prepare(report.Document().PageCount() + 1);
                const int written = WriteTrialBalanceWithLedgers(report, *pages.Report(),
                                                                 o.value(QStringLiteral("pdf")));
                out << written << " página(s) em " << o.value(QStringLiteral("pdf")) << " ("
                    << report.Document().PageCount() << " do balancete, razão de " << accounts
                    << " conta(s))\n";
                return 0;
            }
            report.SetDevicePDFFile(o.value(QStringLiteral("pdf")));
            report.Print();
            out << report.Document().PageCount() << " página(s) em " << report.TextFileName()
                << "\n";
            return 0;
        }
        // Reached only for --xlsx: runReport let through exactly one output, --png was refused
        // above and the PDF branch has returned.
        TSpreadsheetWriter xls;
        trial_balance::WriteYearWorkbook(xls, result, r, o.has(QStringLiteral("saldos")),
                                         QDateTime::currentDateTime());
        if (razao) {
            // One classification per statement row, in the statement's order, handed to
            // AddLedgerSheet along with the ledgers.
            QStringList accounts;
            for (const trial_balance::YearRow& row : result.linhas) accounts << row.classificacao;
            AddLedgerSheet(xls, accounts, 0, ledgers);
        }
        xls.Filename = o.value(QStringLiteral("xlsx"));
        xls.Save();
        out << "planilha em " << xls.Filename << "\n";
        return 0;
    });
}

int runReport(const QStringList& args) {
    QTextStream out(stdout), err(stderr);
    const cli::Options o(args, options());
    auto usage = [&](const QString& why) {
        err << "balancete report: " << why << "\nuso: balancete report " << kUsage << "\n";
        return 2;
    };
    if (!o.error().isEmpty()) return usage(o.error());
    if (!o.positional().isEmpty())
        return usage(QStringLiteral("argumento inesperado: ") + o.positional().first());
    // Each option counts as 0 or 1, so a sum other than 1 covers both no output and several: --pdf
    // with --xlsx gives 2 and is refused.
    const int outputs = int(o.has(QStringLiteral("pdf"))) + int(o.has(QStringLiteral("xlsx"))) +
                        int(o.has(QStringLiteral("png")));
    if (outputs != 1) return usage(QStringLiteral("informe uma saída: --pdf, --xlsx ou --png"));
    if (o.has(QStringLiteral("razao")) && o.has(QStringLiteral("png")))
        return usage(QStringLiteral("--razao acompanha o balancete em --pdf ou --xlsx"));
    // The checks above hold for both kinds of report. From here a range is handled entirely by
    // comparative, which is why --saldos can be refused right after as meaningless for a single
    // month.
    if (cli::wantsRange(o)) return comparative(o, out, err, usage);
    if (o.has(QStringLiteral("saldos"))) return usage(QStringLiteral("--saldos pede --de e --ate"));

    trial_balance::TrialBalanceRequest r;
    QString error;
    if (!cli::readTrialBalanceRequest(o, r, error)) return usage(error);
    const int empresa = static_cast<int>(r.empresa);
    // The option is phrased the other way round from the field: without --todas-as-folhas the
    // opening text is limited to the first sheet.
    r.textoApenasPrimeiraFolha = !o.has(QStringLiteral("todas-as-folhas"));

    return cli::onBooks(QStringLiteral("report"), err, [&] {
        const auto books = cli::openBooks(o.value(QStringLiteral("db")));
        refuseBooksAsOutput(books, o);
        // Comes before the run, so that the layout is made with the right company already current.
        reportOn(empresa);
        TrialBalanceOutput output;
        output.Run(r, o.has(QStringLiteral("assinaturas")),
                   o.has(QStringLiteral("numeracao-diario")));
        // A reference into output, which therefore has to stay in scope until the last page is
        // written.
        TppReport& report = *output.Layout.ppRelatorio();
        const bool razao = o.has(QStringLiteral("razao"));
        if (razao && o.has(QStringLiteral("pdf"))) {
            // The trial balance's pages, then the ledgers' numbered on from them.
            report.Generate();
            trial_balance::LedgerDataSet lines(true);
            // The data set takes the ledgers and is opened before LedgerReport is built on it; it
            // must outlive that report, which holds a pointer to it.
            lines.SetLedgers(RunEveryLedger(r, output.Statements.Q_Relatorio));
            lines.Open();
            LedgerReport ledgers(&lines);
            ledgers.Prepare(report.Document().PageCount() + 1);
            const int pages = WriteTrialBalanceWithLedgers(report, *ledgers.Report(),
                                                           o.value(QStringLiteral("pdf")));
            out << pages << " página(s) em " << o.value(QStringLiteral("pdf")) << " ("
                << report.Document().PageCount() << " do balancete, razão de "
                << lines.Ledgers().size() << " conta(s))\n";
        } else if (o.has(QStringLiteral("pdf"))) {
            report.SetDevicePDFFile(o.value(QStringLiteral("pdf")));
            report.Print();
            out << report.Document().PageCount() << " página(s) em " << report.TextFileName()
                << "\n";
        } else if (o.has(QStringLiteral("png"))) {
            // writePages only paints pages that already exist in the document, so they are
            // generated first.
            report.Generate();
            writePages(report, o.value(QStringLiteral("png")));
            out << report.Document().PageCount() << " página(s) em "
                << o.value(QStringLiteral("png")) << "\n";
        } else {
            // The export engine's workbook; its closing question is answered "No", so
            // nothing is opened, and any failure message it shows is printed instead.
            DialogSeam::ClearMessages();
            DialogSeam::SetMessageResponder([](const ShownMessage&) { return int(mrNo); });
            std::vector<trial_balance::LedgerResult> ledgers;
            if (razao) ledgers = RunEveryLedger(r, output.Statements.Q_Relatorio);
            TPrintExportEngines engines;
            // Set before the export starts, as the engine can call it only while it still has the
            // workbook in hand. It captures locals by reference, and engines is declared after
            // them in this same block, so they are still alive when it runs.
            engines.WorkbookExtras = [&](TSpreadsheetWriter& xls, TDataSet& rows) {
                trial_balance::DecorateTrialBalanceWorkbook(xls, rows, r, output.Result,
                                                            QDateTime::currentDateTime());
                if (razao) AddLedgerSheet(xls, rows, ledgers);
            };
            engines.exportar_excel2(&output.Statements.Q_Relatorio,
                                    o.value(QStringLiteral("xlsx")));
            DialogSeam::SetMessageResponder(nullptr);
            const auto& shown = DialogSeam::Messages();
            // The engine's outcome is read from its dialogs: a last message of type mtConfirmation
            // is the closing question, which means the workbook was written. Any other last
            // message is taken as the failure's text, and no message at all gets a generic one.
            if (shown.empty() || shown.back().type != mtConfirmation) {
                err << "balancete report: "
                    << (shown.empty() ? QStringLiteral("exportação falhou") : shown.back().text)
                    << "\n";
                return 1;
            }
            out << "planilha em " << o.value(QStringLiteral("xlsx")) << "\n";
        }
        return 0;
    });
}

}  // namespace

REGISTER_COMMAND(report_cmd, "report",
                 "--db ARQUIVO --empresa N --filiais 0,1,2 --mes M --ano A [opções] (--pdf F | "
                 "--xlsx F | --png PASTA)   "
                 "relatório do balancete sem janela",
                 options(), runReport);

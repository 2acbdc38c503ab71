// The one paint path and the devices that use it: the PDF file, the printer and the
// screen (through TppViewer).
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QLineEdit>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QRawFont>
#include <QSaveFile>
#include <QVBoxLayout>
#include <cerrno>
#include <cstring>

#include "platform/core/BesideFile.h"
#include "platform/core/Exception.h"
#include "platform/core/SystemReason.h"
#include "platform/report/Layout.h"
#include "platform/report/Report.h"
#include "platform/report/Viewer.h"

namespace {

constexpr double kUnitsPerMM = TppReport::PaintResolution / 25.4;

QRectF toUnits(const QRectF& mm) {
    return QRectF(mm.x() * kUnitsPerMM, mm.y() * kUnitsPerMM, mm.width() * kUnitsPerMM,
                  mm.height() * kUnitsPerMM);
}

// The report's paper, the whole sheet as the page (the report places its own margins).
// A size within a fraction of a millimetre of a standard one is that standard paper
// (210.08 x 297.13 mm is A4), so that printers and their dialogs know it by name.
QPageLayout pageLayout(const TppPrinterSetup& ps) {
    const double w = std::min(ps.PaperWidth, ps.PaperHeight);
    const double h = std::max(ps.PaperWidth, ps.PaperHeight);
    const QPageSize size(QSizeF(w, h), QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch);
    const bool landscape = (ps.Orientation == poLandscape) != (ps.PaperWidth > ps.PaperHeight);
    return QPageLayout(size, landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

// The same paper with the report's margins: what the print dialog shows as the page.
QPageLayout pageLayoutWithMargins(const TppPrinterSetup& ps) {
    QPageLayout layout = pageLayout(ps);
    layout.setMinimumMargins(QMarginsF(0, 0, 0, 0));
    layout.setMargins(QMarginsF(ps.MarginLeft, ps.MarginTop, ps.MarginRight, ps.MarginBottom));
    return layout;
}

}  // namespace

void TppReport::paintPage(int page, QPainter& painter) const {
    const ReportDocument& doc = Document();
    if (page < 1 || page > doc.PageCount()) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);

    // Text is drawn as glyph runs of raw fonts sized in painter units (one point is
    // 1200/72 units), with design metrics and without kerning, as the layout measured it:
    // no shaping per item, and right-aligned text ends exactly where the layout put it.
    std::vector<QRawFont> fonts;
    std::vector<bool> underline;
    fonts.reserve(doc.fonts.size());
    for (const DrawFont& f : doc.fonts) {
        QRawFont raw = QRawFont::fromFont(ReportFont(f));
        raw.setPixelSize(f.pointSize * PaintResolution / 72.0);
        fonts.push_back(raw);
        underline.push_back(f.underline);
    }
    // Consecutive texts of one font and colour go out as one glyph run.
    QList<quint32> runGlyphs;
    QList<QPointF> runPositions;
    int runFont = -1;
    QRgb runColor = 0;
    auto flush = [&] {
        if (runFont < 0 || runGlyphs.isEmpty()) return;
        painter.setPen(QColor::fromRgba(runColor));
        QGlyphRun run;
        run.setRawFont(fonts[runFont]);
        run.setGlyphIndexes(runGlyphs);
        run.setPositions(runPositions);
        run.setUnderline(underline[runFont]);
        painter.drawGlyphRun(QPointF(0, 0), run);
        runGlyphs.clear();
        runPositions.clear();
    };

    for (const DrawItem& item : doc.pages[page - 1].items) {
        if (item.kind != DrawItem::Text) flush();
        switch (item.kind) {
            case DrawItem::Text: {
                if (item.font < 0 || item.text.isEmpty()) break;
                if (item.font != runFont || item.color != runColor) {
                    flush();
                    runFont = item.font;
                    runColor = item.color;
                }
                const QRawFont& raw = fonts[item.font];
                const QList<quint32> glyphs = raw.glyphIndexesForString(item.text);
                const QList<QPointF> advances =
                    raw.advancesForGlyphIndexes(glyphs, QRawFont::UseDesignMetrics);
                double width = 0;
                for (const QPointF& a : advances) width += a.x();
                const QRectF r = toUnits(item.box);
                double x = r.left();
                if (item.align == taRightJustify)
                    x = r.right() - width;
                else if (item.align == taCenter)
                    x = r.center().x() - width / 2;
                const double baseline = r.top() + raw.ascent();
                for (qsizetype i = 0; i < glyphs.size(); ++i) {
                    runGlyphs.append(glyphs[i]);
                    runPositions.append(QPointF(x, baseline));
                    x += advances[i].x();
                }
                break;
            }
            case DrawItem::Line: {
                QPen pen(QColor::fromRgba(item.color));
                pen.setWidthF(item.weight / 72.0 * PaintResolution);
                pen.setCapStyle(Qt::FlatCap);
                painter.setPen(pen);
                const QRectF r = toUnits(item.box);
                // The line's thickness lies inside its box, below (or right of) the edge.
                const double half = pen.widthF() / 2;
                if (item.box.height() == 0)
                    painter.drawLine(QPointF(r.left(), r.top() + half),
                                     QPointF(r.right(), r.top() + half));
                else
                    painter.drawLine(QPointF(r.left() + half, r.top()),
                                     QPointF(r.left() + half, r.bottom()));
                break;
            }
            case DrawItem::Image: {
                const QRectF box = toUnits(item.box);
                QRectF target;
                if (item.stretch) {
                    target = box;
                    if (item.keepAspect && !item.image.isNull()) {
                        QSizeF s =
                            QSizeF(item.image.size()).scaled(box.size(), Qt::KeepAspectRatio);
                        target = QRectF(box.topLeft(), s);
                        if (item.center) target.moveCenter(box.center());
                    }
                } else {
                    const double dpmX =
                        item.image.dotsPerMeterX() > 0 ? item.image.dotsPerMeterX() : 3780;
                    const double dpmY =
                        item.image.dotsPerMeterY() > 0 ? item.image.dotsPerMeterY() : 3780;
                    const QSizeF s(item.image.width() / dpmX * 1000 * kUnitsPerMM,
                                   item.image.height() / dpmY * 1000 * kUnitsPerMM);
                    target = QRectF(box.topLeft(), s);
                    if (item.center) target.moveCenter(box.center());
                }
                painter.drawImage(target, item.image);
                break;
            }
        }
    }
    flush();
    painter.restore();
}

void TppReport::WritePDF(const QString& fileName) const {
    if (fileName.isEmpty()) throw Exception(QStringLiteral("Nome do arquivo PDF não informado."));
    // Written beside the target and renamed over it when complete: a failure or a kill
    // leaves the old file as it was. A link is written through to its file; a device, a
    // FIFO or a folder is refused.
    TBesideFile beside(fileName);
    QFile file;
    // The reason of a failed write: the system's, in the user's language; the device's
    // own only when the system gave none.
    auto cannotWrite = [&](int err) {
        QString reason =
            err != 0 ? QString::fromStdString(SystemReasonText(err)) : file.errorString();
        if (reason.isEmpty() || reason == QLatin1String("Unknown error"))
            reason = QStringLiteral("erro desconhecido");
        return EWriteError(fileName, reason);
    };
    errno = 0;
    if (!file.open(beside.handle(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
        throw cannotWrite(errno);
    {
        QPdfWriter writer(&file);
        writer.setResolution(static_cast<int>(PaintResolution));
        writer.setPageLayout(pageLayout(PrinterSetup));
        writer.setTitle(PrinterSetup.DocumentName);
        writer.setCreator(QStringLiteral("Velor"));
        QPainter painter;
        if (!painter.begin(&writer)) throw cannotWrite(errno);
        const int pages = Document().PageCount();
        for (int p = 1; p <= pages; ++p) {
            if (p > 1) writer.newPage();
            paintPage(p, painter);
        }
        errno = 0;
        if (!painter.end()) throw cannotWrite(errno);
    }
    errno = 0;
    if (!file.flush() || file.error() != QFileDevice::NoError) throw cannotWrite(errno);
    file.close();
    beside.commit();
}

namespace {

TppReport::PrintDialogResponder& printDialogResponder() {
    static TppReport::PrintDialogResponder responder;
    return responder;
}

// The folder of the last file printed to during this run of the program; empty before.
QString& lastPrintFolder() {
    static QString folder;
    return folder;
}

// The file the print dialog proposes for printing to a file: the report's document name
// in the folder last printed to (before that, the folder the dialog itself chose).
void proposeFileName(QPrintDialog& dialog, const TppPrinterSetup& ps) {
    auto* file = dialog.findChild<QLineEdit*>(QStringLiteral("filename"));
    if (!file || ps.DocumentName.isEmpty() || !ps.OutputFileName.isEmpty()) return;
    QString folder = lastPrintFolder();
    if (folder.isEmpty()) {
        const QString shown = file->text();
        folder = shown.endsWith(QLatin1Char('/')) ? shown : QFileInfo(shown).absolutePath();
    }
    if (folder.isEmpty()) folder = QDir::homePath();
    file->setText(QDir(folder).filePath(ps.DocumentName + QStringLiteral(".pdf")));
}

// Prints the last generation; returns the last page that went to the printer, 0 when
// the user cancelled.
int printToPrinter(TppReport& report) {
    QPrinter printer(QPrinter::HighResolution);
    if (!report.PrinterSetup.OutputFileName.isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(report.PrinterSetup.OutputFileName);
    }
    const QPageLayout paper = pageLayout(report.PrinterSetup);
    printer.setPageLayout(paper);
    printer.setFullPage(true);
    printer.setDocName(report.PrinterSetup.DocumentName);
    if (report.ShowPrintDialog()) {
        // The dialog and its properties show the report's paper and margins.
        printer.setFullPage(false);
        printer.setPageLayout(pageLayoutWithMargins(report.PrinterSetup));
    }
    printer.setCopyCount(std::max(1, report.PrinterSetup.Copies));
    const int pages = report.Document().PageCount();
    if (pages == 0) return 0;
    int from = 1, to = pages;
    if (report.ShowPrintDialog()) {
        if (printDialogResponder()) {
            if (!printDialogResponder()(printer, pages)) return 0;
        } else {
            QPrintDialog dialog(&printer);
            dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
            dialog.setMinMax(1, pages);
            proposeFileName(dialog, report.PrinterSetup);
            if (dialog.exec() != QDialog::Accepted) return 0;  // the user cancelled
        }
        if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
            from = std::max(1, printer.fromPage());
            to = std::min(pages, printer.toPage());
        }
        // The dialog chose the printer, the pages and the copies; the paper stays the
        // report's, which the pages were laid out for (a printer's own default, such as
        // Letter, would cut the footer off).
        printer.setPageLayout(paper);
        printer.setFullPage(true);
    }
    if (from > to) return 0;
    QPainter painter;
    if (!painter.begin(&printer))
        throw Exception(QStringLiteral("Não foi possível iniciar a impressão."));
    const double scale = printer.resolution() / TppReport::PaintResolution;
    for (int p = from; p <= to; ++p) {
        if (p > from && !printer.newPage()) {
            painter.end();
            throw Exception(QStringLiteral("A impressão foi interrompida na página %1.").arg(p));
        }
        painter.save();
        painter.scale(scale, scale);
        report.paintPage(p, painter);
        painter.restore();
    }
    if (!painter.end()) throw Exception(QStringLiteral("Não foi possível concluir a impressão."));
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty())
        lastPrintFolder() = QFileInfo(printer.outputFileName()).absolutePath();
    return to;
}

void showOwnPreview(TppReport& report) {
    QDialog dialog;
    dialog.setWindowTitle(report.PrinterSetup.DocumentName);
    auto* layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* viewer = new TppViewer(&dialog);
    layout->addWidget(viewer);
    dialog.resize(900, 700);
    viewer->SetReport(&report);
    report.PrintToDevices();
    dialog.exec();
    viewer->SetReport(nullptr);
}

}  // namespace

void TppReport::SetPrintDialogResponder(PrintDialogResponder responder) {
    printDialogResponder() = std::move(responder);
}

void TppReport::SetDeviceScreen() { m_device = Device::Screen; }

void TppReport::SetDevicePrinter() { m_device = Device::Printer; }

void TppReport::SetDevicePDFFile(const QString& fileName) {
    m_device = Device::PDFFile;
    m_textFileName = fileName;
    m_showPrintDialog = false;
}

const QString& TppReport::DeviceType() const {
    switch (m_device) {
        case Device::Printer:
            return dtDevice::Printer;
        case Device::PDFFile:
            return dtDevice::PDFFile;
        case Device::Screen:
            break;
    }
    return dtDevice::Screen;
}

const QString& TppReport::TextFileName() const { return m_textFileName; }

bool TppReport::ShowPrintDialog() const { return m_showPrintDialog; }

void TppReport::Print() {
    LastPageOutput = 0;
    switch (m_device) {
        case Device::Screen:
            if (m_viewer)
                PrintToDevices();
            else
                showOwnPreview(*this);
            LastPageOutput = Document().PageCount();
            break;
        case Device::Printer:
            Generate();
            LastPageOutput = printToPrinter(*this);
            break;
        case Device::PDFFile:
            Generate();
            WritePDF(m_textFileName);
            LastPageOutput = Document().PageCount();
            break;
    }
}

// The banded report engine: a report with header, detail, footer and summary bands,
// elements placed on them in millimetres, data pipelines over datasets, and print-time
// events. Generating a report lays its pages out as a display list (Document.h); one paint
// path draws a page of that list on any QPainter, which serves the screen viewer, the
// printer and the PDF file device alike.
//
// Exports: TppReport, the bands (TppHeaderBand, TppDetailBand, TppFooterBand,
// TppSummaryBand), the elements (TppLabel, TppDBText, TppVariable, TppSystemVariable,
// TppImage, TppLine, TppMemo, TppDBMemo), the pipeline TppDBPipeline (alias TppBDEPipeline)
// and the names of its output devices "Screen", "Printer" and "PDFFile".
//
// Units: every position and size is in millimetres from the top-left corner of the band,
// inside the page margins; font sizes are points. InchesToMM converts run-time settings
// given in inches.
#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/core/FormatSettings.h"
#include "platform/db/Strings.h"
#include "platform/report/Document.h"

class QPainter;
class QPrinter;
class TDataSet;
class TDataSource;
class TppReport;
class TppBand;
class TppViewer;

constexpr double InchesToMM(double inches) { return inches * 25.4; }
constexpr double MMToInches(double mm) { return mm / 25.4; }

// Names of the output devices (TppReport::DeviceType).
namespace dtDevice {
inline const QString Screen = QStringLiteral("Screen");
inline const QString Printer = QStringLiteral("Printer");
inline const QString PDFFile = QStringLiteral("PDFFile");
}  // namespace dtDevice

// ---------------------------------------------------------------------------------------
// Data pipeline

// A pipeline over a dataset. The report's main pipeline is traversed from the first row
// to the end, one detail band per row; any other pipeline is read for its current row only.
class TppDBPipeline {
  public:
    explicit TppDBPipeline(TDataSet* dataSet = nullptr);
    TppDBPipeline(const TppDBPipeline&) = delete;
    TppDBPipeline& operator=(const TppDBPipeline&) = delete;

    QString Name;
    void SetDataSet(TDataSet* dataSet);
    void SetDataSource(TDataSource* source);  // reads the source's dataset
    TDataSet* DataSet() const;

    // Value of a field of the dataset's current row; an invalid QVariant for null.
    // Throws Exception when the pipeline has no open dataset or no such field.
    QVariant GetFieldValue(const QString& fieldName) const;

    // Fired when the main traversal has printed the last row (before the summary).
    std::function<void()> OnLast;
    // Fired when the main traversal starts at the first row.
    std::function<void()> OnFirst;

  private:
    TDataSet* m_dataSet = nullptr;
    TDataSource* m_source = nullptr;
};
using TppBDEPipeline = TppDBPipeline;

// ---------------------------------------------------------------------------------------
// Elements

enum TAlignment { taLeftJustify, taRightJustify, taCenter };

struct TppFont {
    QString Name = QStringLiteral("Arial");
    double Size = 10;  // points
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    QColor Color = Qt::black;
};

// An element of a band: a box (millimetres from the band's top-left corner) with a font.
class TppComponent {
  public:
    virtual ~TppComponent();
    TppComponent(const TppComponent&) = delete;
    TppComponent& operator=(const TppComponent&) = delete;

    QString Name;
    bool Visible = true;
    int Tag = 0;
    double Left = 0, Top = 0, Width = 0, Height = 0;  // millimetres
    TppFont Font;
    TAlignment Alignment = taLeftJustify;

    TppBand* Band() const { return m_band; }
    TppReport* Report() const;

    // The text the element prints at this moment (its caption, field value, variable
    // value...); empty for lines and images.
    virtual QString Text() const { return QString(); }

  protected:
    TppComponent() = default;

  private:
    friend class TppBand;
    TppBand* m_band = nullptr;
};

class TppLabel : public TppComponent {
  public:
    QString Caption;
    bool AutoSize = false;  // kept for the layout's sake; text is never clipped
    bool WordWrap = false;  // wraps inside Width; the box does not grow
    QString Text() const override { return Caption; }
};

// A field of a pipeline's current row. DisplayFormat formats numbers with FormatFloat and
// dates with FormatDateTime; without it numbers print with FloatToStr and dates with
// DateTimeToStr. Text prints as stored, leading blanks included.
class TppDBText : public TppComponent {
  public:
    TppDBPipeline* DataPipeline = nullptr;
    QString DataField;
    QString DisplayFormat;
    bool WordWrap = false;
    QString Text() const override;
};

// A value set by event handlers (or by OnCalc, called before the band prints).
class TppVariable : public TppComponent {
  public:
    QString DisplayFormat;
    QVariant Value() const { return m_value; }
    void SetValue(const QVariant& value) { m_value = value; }
    std::function<void(QVariant& value)> OnCalc;
    QString Text() const override;

  private:
    QVariant m_value;
};

enum TppVarType {
    vtPrintDateTime,  // date and time the output started (DisplayFormat, default "dd/mm/yyyy
                      // hh:nn")
    vtDate,           // date the output started ("dd/mm/yyyy")
    vtTime,           // time the output started ("hh:nn")
    vtPageNo,         // current page number
    vtPageCount,      // total page count (known on every page with two passes)
    vtPageNoDesc,     // "Página 1 de 5"
};

class TppSystemVariable : public TppComponent {
  public:
    TppVarType VarType = vtPrintDateTime;
    QString DisplayFormat;
    QString Text() const override;
};

// A picture drawn in its box: stretched to the box (optionally keeping its aspect ratio and
// centred), or at its natural size from the box's top-left corner.
class TppImage : public TppComponent {
  public:
    QImage Picture;
    bool Stretch = true;
    bool MaintainAspectRatio = false;
    bool Center = true;
    // Reads a picture (PNG, JPEG, BMP...). Throws Exception when the bytes are no picture;
    // the previous picture stays.
    void LoadFromData(const QByteArray& bytes);
    void Clear() { Picture = QImage(); }
};

enum TppLinePosition { lpTop, lpBottom, lpLeft, lpRight };

// A line along one edge of its box (the top edge unless told otherwise).
class TppLine : public TppComponent {
  public:
    double Weight = 0.75;  // points
    TppLinePosition Position = lpTop;
};

// Multi-line text, word-wrapped inside Width, empty lines kept. With Stretch the element
// and its band grow to hold every line; without it lines beyond Height are not printed.
class TppMemo : public TppComponent {
  public:
    TStrings Lines;
    bool Stretch = true;
    bool WordWrap = true;
    QString Text() const override { return Lines.Lines().join(QLatin1Char('\n')); }
};

class TppDBMemo : public TppMemo {
  public:
    TppDBPipeline* DataPipeline = nullptr;
    QString DataField;
    QString Text() const override;  // the field's whole text
};

// ---------------------------------------------------------------------------------------
// Bands

enum TppPrintHeight { phStatic, phDynamic };

class TppBand {
  public:
    virtual ~TppBand();
    TppBand(const TppBand&) = delete;
    TppBand& operator=(const TppBand&) = delete;

    QString Name;
    double Height = 0;  // millimetres
    bool Visible = true;
    // Kept for layouts: a stretching memo grows its band whatever this says.
    TppPrintHeight PrintHeight = phStatic;

    std::function<void()> BeforePrint;
    std::function<void()> AfterPrint;

    // Adds an element owned by the band: band->Add<TppLabel>("ppLabel1").
    template <class T>
    T* Add(const QString& name) {
        auto item = std::make_unique<T>();
        T* raw = item.get();
        raw->Name = name;
        adopt(std::move(item));
        return raw;
    }
    const std::vector<std::unique_ptr<TppComponent>>& Components() const { return m_items; }
    TppReport* Report() const { return m_report; }

  protected:
    explicit TppBand(TppReport* report) : m_report(report) {}

  private:
    void adopt(std::unique_ptr<TppComponent> item);
    TppReport* m_report;
    std::vector<std::unique_ptr<TppComponent>> m_items;
};

// Printed at the top of every page.
class TppHeaderBand : public TppBand {
  public:
    explicit TppHeaderBand(TppReport* report) : TppBand(report) {}
};
// Printed once per row of the main pipeline (once when the report has none).
class TppDetailBand : public TppBand {
  public:
    explicit TppDetailBand(TppReport* report) : TppBand(report) {}
};
// Printed at the bottom of every page.
class TppFooterBand : public TppBand {
  public:
    explicit TppFooterBand(TppReport* report) : TppBand(report) {}
};
// Printed once after the last detail band, on a new page when it does not fit, unless the
// page limit forbids that page.
class TppSummaryBand : public TppBand {
  public:
    explicit TppSummaryBand(TppReport* report) : TppBand(report) {}
};

// ---------------------------------------------------------------------------------------
// Report

enum TPrinterOrientation { poPortrait, poLandscape };
enum TppPassSetting { psOnePass, psTwoPass };

struct TppPrinterSetup {
    double PaperWidth = 210.0;  // millimetres, as in portrait
    double PaperHeight = 297.0;
    TPrinterOrientation Orientation = poPortrait;  // landscape swaps width and height
    double MarginLeft = 6.35, MarginTop = 6.35, MarginRight = 6.35, MarginBottom = 6.35;
    QString DocumentName = QStringLiteral("Report");
    QString PrinterName = QStringLiteral("Default");
    int Copies = 1;
    // Non-empty: the "Printer" device prints into this PDF file instead of a printer
    // (headless runs and tests).
    QString OutputFileName;
};

class TppReport {
  public:
    TppReport();
    ~TppReport();
    TppReport(const TppReport&) = delete;
    TppReport& operator=(const TppReport&) = delete;

    QString Name;
    TppPrinterSetup PrinterSetup;
    TppPassSetting PassSetting = psTwoPass;
    TppDBPipeline* DataPipeline = nullptr;  // main pipeline (borrowed)

    // The output device of Print: "Screen" (the default), "Printer" or "PDFFile".
    void SetDeviceScreen();
    void SetDevicePrinter();
    // The "PDFFile" device writing FILENAME. It also turns the print dialog off for good:
    // a later print through "Printer" goes to the printer without asking.
    void SetDevicePDFFile(const QString& fileName);
    const QString& DeviceType() const;
    // The file of the "PDFFile" device (empty until one is set).
    const QString& TextFileName() const;
    // "Printer" asks for the printer and the pages first; on until a PDF device is set.
    bool ShowPrintDialog() const;

    // No page is produced after this page number; 0: no limit. A limit set by an event
    // handler during an output lasts until that output ends.
    int PageLimit = 0;
    // The last page (1-based) that the latest Print() really sent to its device: the end
    // of the printed range for "Printer", the page count for "PDFFile" and "Screen"; 0
    // when nothing went out (print dialog cancelled, no page, an error). Print() sets it;
    // a caller may clear it to tell a later output from an earlier one.
    int LastPageOutput = 0;

    TppHeaderBand* HeaderBand() const { return m_header.get(); }
    TppDetailBand* DetailBand() const { return m_detail.get(); }
    TppFooterBand* FooterBand() const { return m_footer.get(); }
    TppSummaryBand* SummaryBand() const { return m_summary.get(); }

    // Once before each output (before the first pass) and once after it.
    std::function<void()> BeforePrint;
    std::function<void()> AfterPrint;

    // Sends the report to its device. "Screen": generates into the attached viewer (see
    // TppViewer::SetReport), or shows a modal preview of its own when none is attached;
    // "Printer": generates and prints (through the print dialog when ShowPrintDialog);
    // "PDFFile": generates and writes TextFileName. Throws Exception for an unwritable
    // file or a printer that cannot start; handler exceptions propagate.
    void Print();
    // Generates the pages for the attached viewer (the viewer shows them) or, without one,
    // only lays them out.
    void PrintToDevices();
    // Lays out every page (runs BeforePrint, both passes and every band event) and returns
    // the display list, which stays until the next generation.
    const ReportDocument& Generate();
    const ReportDocument& Document() const;

    // Paints page PAGE (1-based) of the last generation. The painter's unit is 1/1200 inch
    // with the origin at the paper's top-left corner: a 1200-dpi PDF writer needs no
    // transform, other devices scale the painter by their resolution / 1200.
    void paintPage(int page, QPainter& painter) const;
    static constexpr double PaintResolution = 1200.0;

    // Replaces the printer dialog of the "Printer" device when set (tests): receives the
    // printer and the page count, may set its page range or change the printer's page and
    // output, returns false to cancel. Whatever it (or the dialog) chose as paper, the
    // pages print on the report's paper (PrinterSetup), full page.
    using PrintDialogResponder = std::function<bool(QPrinter& printer, int pageCount)>;
    static void SetPrintDialogResponder(PrintDialogResponder responder);

    // Writes the last generation to a PDF file (fonts embedded). Throws Exception when the
    // file cannot be written.
    void WritePDF(const QString& fileName) const;

    // While generating: page number of the page being laid out (1-based), pages produced
    // so far, and the total page count (the first pass's count during the second pass of a
    // two-pass output, else the pages so far).
    int Page() const;
    int AbsolutePageNo() const { return Page(); }
    int AbsolutePageCount() const;
    int PageCount() const;
    bool SecondPass() const;
    TDateTime PrintDateTime() const;  // fixed when an output starts

    // Drill-down on a previewed page, set by the report's owner. LineAt gives the box of the
    // line at a point of page PAGE (millimetres from the paper's top-left corner), none
    // where no line opens anything; OpenLine opens the line at that point. The viewer
    // selects a line on a click and opens it on a double click or Enter.
    std::function<std::optional<QRectF>(int page, QPointF at)> LineAt;
    std::function<void(int page, QPointF at)> OpenLine;

    // The viewer the report generates into; set by TppViewer::SetReport.
    TppViewer* Viewer() const { return m_viewer; }
    void SetViewer(TppViewer* viewer) { m_viewer = viewer; }

    struct Private;

  private:
    std::unique_ptr<TppHeaderBand> m_header;
    std::unique_ptr<TppDetailBand> m_detail;
    std::unique_ptr<TppFooterBand> m_footer;
    std::unique_ptr<TppSummaryBand> m_summary;
    TppViewer* m_viewer = nullptr;
    enum class Device { Screen, Printer, PDFFile };
    Device m_device = Device::Screen;
    QString m_textFileName;
    bool m_showPrintDialog = true;
    std::unique_ptr<Private> d;
};

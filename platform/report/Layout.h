// Page breaking and band arithmetic: runs one pass of a report over its main pipeline and
// lays the bands out into a ReportDocument. Text is measured with font metrics at the
// paint resolution; nothing here paints.
#pragma once

#include <QFontMetricsF>
#include <QStringList>
#include <memory>
#include <vector>

#include "platform/report/Document.h"

class TppReport;
class TppBand;
class TppComponent;

// Measures text in millimetres for a font of the display list, at 1200 dpi.
class TextMeasurer {
  public:
    TextMeasurer();
    double LineHeight(const DrawFont& font);  // millimetres between two baselines
    double Width(const DrawFont& font, const QString& text);
    // Breaks TEXT into lines no wider than WIDTH millimetres: at line breaks (empty lines
    // kept), then between words, then inside words longer than a line.
    QStringList Wrap(const DrawFont& font, const QString& text, double width);

  private:
    const QFontMetricsF& metrics(const DrawFont& font);
    std::vector<std::pair<DrawFont, std::unique_ptr<QFontMetricsF>>> m_cache;
};

class PageLayouter {
  public:
    PageLayouter(TppReport& report, ReportDocument& doc, TextMeasurer& measurer);

    // Fills the document with one pass. Page numbers and counts are read by the report
    // through the accessors below while handlers run.
    void Run();
    int Page() const { return m_page; }

  private:
    bool startPage();
    void endPage();
    double bandHeight(TppBand& band);
    void place(TppBand& band, double top, double height);
    // Places a band at the current position and moves past it; a band taller than the rest
    // of an empty page continues on the next pages. False when the page limit stops it.
    bool placeFlowing(TppBand& band, double height);
    void placeText(const TppComponent& c, const QString& text, double x, double y, bool wrap,
                   double maxHeight, DrawPage& page);
    bool fits(double height) const;

    TppReport& m_report;
    ReportDocument& m_doc;
    TextMeasurer& m_measure;
    int m_page = 0;
    bool m_pageOpen = false;
    double m_y = 0;           // next free position on the page (mm from the paper's top)
    double m_bodyTop = 0;     // below the header
    double m_bodyBottom = 0;  // above the footer
    double m_contentTop = 0, m_contentBottom = 0, m_left = 0, m_width = 0;
};

DrawFont ToDrawFont(const struct TppFont& font);
// The Qt font of a display-list font at its point size: no hinting, no kerning, as the
// layout measures and the paint path draws.
class QFont ReportFont(const DrawFont& font);

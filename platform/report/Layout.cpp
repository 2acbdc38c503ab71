// One pass of page layout: header at the top of every page, one detail band per row of the
// main pipeline, footer at the bottom of every page, summary after the last row.
#include "platform/report/Layout.h"

#include <QFont>
#include <QImage>
#include <algorithm>

#include "platform/core/Exception.h"
#include "platform/db/DB.h"
#include "platform/report/Report.h"

namespace {
// Slack in millimetres for comparing widths and heights, so that rounding in sums of doubles does
// not break a line or a page that fits exactly.
constexpr double kEps = 1e-6;
constexpr double kMMPerInch = 25.4;
constexpr double kResolution = 1200.0;
}  // namespace

DrawFont ToDrawFont(const TppFont& font) {
    return DrawFont{font.Name, font.Size, font.Bold, font.Italic, font.Underline};
}

QFont ReportFont(const DrawFont& font) {
    QFont qf(font.family);
    qf.setPointSizeF(font.pointSize);
    qf.setBold(font.bold);
    qf.setItalic(font.italic);
    qf.setUnderline(font.underline);
    qf.setKerning(false);
    qf.setHintingPreference(QFont::PreferNoHinting);
    return qf;
}

// ---------------------------------------------------------------------------------------
// Text measurement

TextMeasurer::TextMeasurer() = default;

const QFontMetricsF& TextMeasurer::metrics(const DrawFont& font) {
    for (auto& [f, m] : m_cache)
        if (f == font) return *m;
    // A 1200-dpi reference device, so measures match the PDF and the scaled preview.
    static QImage reference = [] {
        QImage img(1, 1, QImage::Format_ARGB32);
        // Image resolution is set per metre: 1200 / 0.0254 = 47244.09, rounded to 47244. Qt turns
        // point sizes into pixels through it, so 12 points become about 200 pixels here.
        const int dpm = qRound(kResolution / 0.0254);
        img.setDotsPerMeterX(dpm);
        img.setDotsPerMeterY(dpm);
        return img;
    }();
    // The metrics sit behind a unique_ptr, so a reference returned earlier stays valid when the
    // vector grows and moves its entries.
    m_cache.emplace_back(font, std::make_unique<QFontMetricsF>(ReportFont(font), &reference));
    return *m_cache.back().second;
}

double TextMeasurer::LineHeight(const DrawFont& font) {
    return metrics(font).lineSpacing() * kMMPerInch / kResolution;
}

double TextMeasurer::Width(const DrawFont& font, const QString& text) {
    return metrics(font).horizontalAdvance(text) * kMMPerInch / kResolution;
}

QStringList TextMeasurer::Wrap(const DrawFont& font, const QString& text, double width) {
    QStringList out;
    QString normalized = text;
    // The pair goes first; otherwise one CR LF would become two line breaks and leave an empty
    // line between paragraphs.
    normalized.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    normalized.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList paragraphs = normalized.split(QLatin1Char('\n'));
    for (const QString& para : paragraphs) {
        if (para.isEmpty() || width <= 0 || Width(font, para) <= width + kEps) {
            out << para;
            continue;
        }
        QString line;
        int i = 0;
        const int n = para.size();
        while (i < n) {
            // Next word with the blanks before it.
            int j = i;
            while (j < n && para[j].isSpace()) ++j;
            while (j < n && !para[j].isSpace()) ++j;
            const QString piece = para.mid(i, j - i);
            if (Width(font, line + piece) <= width + kEps) {
                line += piece;
                i = j;
                continue;
            }
            // The piece did not fit behind existing text. i is not moved past the word, so once
            // the line is put out the same word is tried again at the start of an empty line.
            if (!line.trimmed().isEmpty()) {
                out << line;
                line.clear();
                // The blanks where the line broke are dropped.
                while (i < n && para[i].isSpace()) ++i;
                continue;
            }
            // A word longer than the line: break it inside.
            QString word = piece.trimmed();
            i = j;
            // Cuts off the longest start that fits, at least one character even when that alone is
            // too wide, so the loop ends. With room for 10 equally wide characters, a word of 25
            // gives lines of 10 and 10, and the last 5 stay in line for following words to join.
            while (!word.isEmpty()) {
                int k = 1;
                while (k < word.size() && Width(font, word.left(k + 1)) <= width + kEps) ++k;
                if (k >= word.size()) {
                    line = word;
                    break;
                }
                out << word.left(k);
                word = word.mid(k);
            }
        }
        if (!line.isEmpty() || out.isEmpty()) out << line;
    }
    return out;
}

// ---------------------------------------------------------------------------------------
// Layout

PageLayouter::PageLayouter(TppReport& report, ReportDocument& doc, TextMeasurer& measurer)
    : m_report(report), m_doc(doc), m_measure(measurer) {}

// Lays out one complete pass into m_doc, replacing its fonts and pages. Each row goes through
// printDetail, which closes and opens pages as needed; when startPage refuses a page during the
// rows, the run ends without a summary. m_page is not reset here, so a pass needs a new
// PageLayouter.
void PageLayouter::Run() {
    const TppPrinterSetup& ps = m_report.PrinterSetup;
    double w = ps.PaperWidth, h = ps.PaperHeight;
    // Width and height are swapped for landscape: 210 x 297 becomes 297 x 210. The margins are not
    // turned with the paper.
    if (ps.Orientation == poLandscape) std::swap(w, h);
    m_doc.Clear();
    m_doc.paper = QSizeF(w, h);
    m_contentTop = ps.MarginTop;
    m_contentBottom = h - ps.MarginBottom;
    m_left = ps.MarginLeft;
    m_width = w - ps.MarginLeft - ps.MarginRight;
    if (m_contentBottom - m_contentTop <= 0 || m_width <= 0)
        throw Exception(QStringLiteral("As margens do relatório não deixam área para impressão."));

    if (!startPage()) return;
    TppDetailBand& detail = *m_report.DetailBand();
    bool stopped = false;

    auto printDetail = [&]() -> bool {
        // The handler runs before the height is taken, so text, size or visibility it changes
        // counts for this row.
        if (detail.BeforePrint) detail.BeforePrint();
        if (detail.Visible) {
            const double bh = bandHeight(detail);
            if (!fits(bh)) {
                // endPage goes first because it writes the footer to the last page of the
                // document, and startPage appends a new last page.
                endPage();
                if (!startPage()) return false;
            }
            if (!placeFlowing(detail, bh)) return false;
        }
        // Reached for a hidden band too, while the other bands run AfterPrint only when visible. A
        // row stopped by the page limit skips it.
        if (detail.AfterPrint) detail.AfterPrint();
        return true;
    };

    TppDBPipeline* pipeline = m_report.DataPipeline;
    if (pipeline) {
        TDataSet* ds = pipeline->DataSet();
        if (!ds || !ds->Active())
            throw Exception(
                QStringLiteral("O pipeline %1 não tem dados abertos.").arg(pipeline->Name));
        // Each pass reads the rows from the start; the second would otherwise find the cursor
        // where the first left it. With no rows, neither OnFirst nor OnLast runs, but the header,
        // footer and summary are still handled.
        ds->First();
        if (!ds->Eof() && pipeline->OnFirst) pipeline->OnFirst();
        while (!ds->Eof()) {
            if (!printDetail()) {
                stopped = true;
                break;
            }
            ds->Next();
            // Runs after the last row has been printed and before the summary; a run cut short by
            // the page limit leaves the loop before reaching it.
            if (ds->Eof() && pipeline->OnLast) pipeline->OnLast();
        }
    } else {
        stopped = !printDetail();
    }

    if (!stopped) {
        TppSummaryBand& summary = *m_report.SummaryBand();
        if (summary.BeforePrint) summary.BeforePrint();
        if (summary.Visible) {
            const double bh = bandHeight(summary);
            bool room = fits(bh);
            if (!room) {
                const bool limited = m_report.PageLimit > 0 && m_page >= m_report.PageLimit;
                if (!limited) {
                    endPage();
                    room = startPage();
                }
            }
            if (room && placeFlowing(summary, bh) && summary.AfterPrint) summary.AfterPrint();
        }
    }
    // The page is already closed when startPage refused after an endPage; the flag keeps a second
    // footer off it.
    if (m_pageOpen) endPage();
}

bool PageLayouter::fits(double height) const {
    // A band taller than an empty page is placed anyway, so layout always advances.
    if (m_y <= m_bodyTop + kEps) return true;
    return m_y + height <= m_bodyBottom + kEps;
}

bool PageLayouter::startPage() {
    // A limit of 0 means none. m_page still holds the number of pages started so far, so a limit
    // of 3 refuses the fourth page.
    if (m_report.PageLimit > 0 && m_page >= m_report.PageLimit) return false;
    // Counted before the header handlers run, so that Page() already gives the number of the new
    // page to them and to the header's elements.
    ++m_page;
    m_doc.pages.emplace_back();
    m_pageOpen = true;
    m_y = m_contentTop;
    TppHeaderBand& header = *m_report.HeaderBand();
    if (header.BeforePrint) header.BeforePrint();
    if (header.Visible) {
        const double bh = bandHeight(header);
        place(header, m_y, bh);
        m_y += bh;
        if (header.AfterPrint) header.AfterPrint();
    }
    m_bodyTop = m_y;
    const TppFooterBand& footer = *m_report.FooterBand();
    // The footer is placed later, in endPage, but its height is set aside now so that the body
    // stops above it: a content bottom of 287 less a footer of 10 gives 277.
    m_bodyBottom = m_contentBottom - (footer.Visible ? footer.Height : 0);
    return true;
}

void PageLayouter::endPage() {
    TppFooterBand& footer = *m_report.FooterBand();
    if (footer.BeforePrint) footer.BeforePrint();
    if (footer.Visible) {
        const double bh = footer.Height;
        place(footer, m_contentBottom - bh, bh);
        if (footer.AfterPrint) footer.AfterPrint();
    }
    m_pageOpen = false;
}

bool PageLayouter::placeFlowing(TppBand& band, double height) {
    const size_t first = m_doc.pages.back().items.size();
    place(band, m_y, height);
    if (m_y + height <= m_bodyBottom + kEps) {
        m_y += height;
        return true;
    }
    // A band taller than a whole page (a long stretching memo): what lies below the body
    // continues at the top of the next pages, so no line is lost.
    std::vector<DrawItem>& items = m_doc.pages.back().items;
    std::vector<DrawItem> rest(std::make_move_iterator(items.begin() + first),
                               std::make_move_iterator(items.end()));
    items.resize(first);
    // Items come in component order, but the walk below must go from top to bottom; the stable
    // sort keeps the component order among items with the same top.
    std::stable_sort(rest.begin(), rest.end(), [](const DrawItem& a, const DrawItem& b) {
        return a.box.top() < b.box.top();
    });
    const double bandBottom = m_y + height;
    double offset = 0;
    for (DrawItem& item : rest) {
        double top = item.box.top() - offset;
        if (top + item.box.height() > m_bodyBottom + kEps && top > m_bodyTop + kEps) {
            endPage();
            if (!startPage()) return false;
            offset = item.box.top() - m_bodyTop;
            top = m_bodyTop;
        }
        item.box.moveTop(top);
        m_doc.pages.back().items.push_back(std::move(item));
    }
    // In the same example a band ending at 320 leaves m_y at 320 - 260 = 60. Without a break,
    // offset is 0 and m_y lies past the body's bottom, so the next band goes to a new page.
    m_y = std::max(m_bodyTop, bandBottom - offset);
    return true;
}

double PageLayouter::bandHeight(TppBand& band) {
    double height = band.Height;
    for (const auto& c : band.Components()) {
        if (!c->Visible) continue;
        auto* memo = dynamic_cast<TppMemo*>(c.get());
        if (!memo || !memo->Stretch) continue;
        const DrawFont font = ToDrawFont(memo->Font);
        const int lines = memo->WordWrap ? m_measure.Wrap(font, memo->Text(), memo->Width).size()
                                         : memo->Text().split(QLatin1Char('\n')).size();
        const double needed = lines * m_measure.LineHeight(font);
        // The band grows by the excess of the neediest memo, not by the sum: a band of 10 with a
        // memo of 4 that needs 15 becomes 10 + 11 = 21.
        if (needed > memo->Height) height = std::max(height, band.Height + (needed - memo->Height));
    }
    return height;
}

void PageLayouter::placeText(const TppComponent& c, const QString& text, double x, double y,
                             bool wrap, double maxHeight, DrawPage& page) {
    if (text.isEmpty()) return;
    const DrawFont font = ToDrawFont(c.Font);
    const int fontIndex = m_doc.FontIndex(font);
    DrawItem base;
    base.kind = DrawItem::Text;
    base.align = static_cast<unsigned char>(c.Alignment);
    base.font = fontIndex;
    base.color = c.Font.Color.rgba();
    base.name = c.Name;
    if (!wrap) {
        base.box = QRectF(x, y, c.Width, c.Height > 0 ? c.Height : m_measure.LineHeight(font));
        base.text = text;
        if (c.Alignment != taLeftJustify) base.textWidth = m_measure.Width(font, text);
        page.items.push_back(std::move(base));
        return;
    }
    const double lh = m_measure.LineHeight(font);
    const QStringList lines = m_measure.Wrap(font, text, c.Width);
    double top = y;
    for (const QString& line : lines) {
        // A negative maxHeight sets no limit. Otherwise a line that would be cut is left out with
        // those after it: with height 10 and lines of 4, two are kept, as the third would end at
        // 12.
        if (maxHeight >= 0 && top + lh > y + maxHeight + kEps) break;
        if (!line.isEmpty()) {
            DrawItem item = base;
            item.box = QRectF(x, top, c.Width, lh);
            item.text = line;
            if (c.Alignment != taLeftJustify) item.textWidth = m_measure.Width(font, line);
            page.items.push_back(std::move(item));
        }
        top += lh;
    }
}

void PageLayouter::place(TppBand& band, double top, double /*height*/) {
    DrawPage& page = m_doc.pages.back();
    for (const auto& cp : band.Components()) {
        TppComponent& c = *cp;
        if (!c.Visible) continue;
        const double x = m_left + c.Left;
        const double y = top + c.Top;
        if (auto* line = dynamic_cast<TppLine*>(&c)) {
            const double w = c.Width > 0 ? c.Width : m_width;
            DrawItem item;
            item.kind = DrawItem::Line;
            item.weight = line->Weight;
            item.color = c.Font.Color.rgba();
            item.name = c.Name;
            switch (line->Position) {
                case lpTop:
                    item.box = QRectF(x, y, w, 0);
                    break;
                case lpBottom:
                    item.box = QRectF(x, y + c.Height, w, 0);
                    break;
                case lpLeft:
                    item.box = QRectF(x, y, 0, c.Height);
                    break;
                case lpRight:
                    item.box = QRectF(x + w, y, 0, c.Height);
                    break;
            }
            page.items.push_back(std::move(item));
        } else if (auto* image = dynamic_cast<TppImage*>(&c)) {
            if (image->Picture.isNull()) continue;
            DrawItem item;
            item.kind = DrawItem::Image;
            item.box = QRectF(x, y, c.Width, c.Height);
            item.image = image->Picture;
            item.stretch = image->Stretch;
            item.keepAspect = image->MaintainAspectRatio;
            item.center = image->Center;
            item.name = c.Name;
            page.items.push_back(std::move(item));
        } else if (auto* memo = dynamic_cast<TppMemo*>(&c)) {
            QString text = memo->Text();
            if (!memo->WordWrap) {
                // Lines as they are; no wrapping, still one item per line.
                const DrawFont font = ToDrawFont(c.Font);
                const double lh = m_measure.LineHeight(font);
                const QStringList lines = text.split(QLatin1Char('\n'));
                double ly = y;
                for (const QString& l : lines) {
                    if (!memo->Stretch && ly + lh > y + c.Height + kEps) break;
                    if (!l.isEmpty()) {
                        DrawItem item;
                        item.kind = DrawItem::Text;
                        item.align = static_cast<unsigned char>(c.Alignment);
                        item.font = m_doc.FontIndex(font);
                        item.color = c.Font.Color.rgba();
                        item.box = QRectF(x, ly, c.Width, lh);
                        item.text = l;
                        if (c.Alignment != taLeftJustify) item.textWidth = m_measure.Width(font, l);
                        item.name = c.Name;
                        page.items.push_back(std::move(item));
                    }
                    ly += lh;
                }
            } else {
                placeText(c, text, x, y, true, memo->Stretch ? -1 : c.Height, page);
            }
        } else if (auto* variable = dynamic_cast<TppVariable*>(&c)) {
            // The handler gets the current value, and what v holds afterwards is stored before
            // Text() formats it. This happens at each placement of the band, so within a pass a
            // header variable is computed once per page and a detail variable once per printed
            // row.
            if (variable->OnCalc) {
                QVariant v = variable->Value();
                variable->OnCalc(v);
                variable->SetValue(v);
            }
            placeText(c, c.Text(), x, y, false, -1, page);
        } else {
            bool wrap = false;
            if (auto* label = dynamic_cast<TppLabel*>(&c))
                wrap = label->WordWrap;
            else if (auto* field = dynamic_cast<TppDBText*>(&c))
                wrap = field->WordWrap;
            placeText(c, c.Text(), x, y, wrap, -1, page);
        }
    }
}

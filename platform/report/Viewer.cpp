// The screen device: paints the page shown from the display list, scaled to the zoom.
#include "platform/report/Viewer.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include "platform/report/Report.h"

// The page is reached without keyboard focus, so the policy is NoFocus and mousePressEvent calls
// setFocus itself once a drill-down line is hit. Background filling is off because paintEvent
// fills the whole viewport.
TppViewer::TppViewer(QWidget* parent) : QAbstractScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    verticalScrollBar()->setSingleStep(20);
    horizontalScrollBar()->setSingleStep(20);
    viewport()->setAutoFillBackground(false);
}

TppViewer::~TppViewer() {
    // Another viewer may have been bound to the same report since, so its pointer is cleared only
    // while it still names this viewer.
    if (m_report && m_report->Viewer() == this) m_report->SetViewer(nullptr);
}

// The viewer does not own the report. The old one is detached before the new one is attached, and
// page 0 means nothing is shown until ReportGenerated or a navigation call picks a page.
void TppViewer::SetReport(TppReport* report) {
    if (m_report && m_report->Viewer() == this) m_report->SetViewer(nullptr);
    m_report = report;
    if (m_report) m_report->SetViewer(this);
    m_page = 0;
    updateScrollBars();
    viewport()->update();
}

int TppViewer::PageCount() const { return m_report ? m_report->Document().PageCount() : 0; }

void TppViewer::SetZoomSetting(TppZoomSetting setting) {
    m_zoomSetting = setting;
    updateScrollBars();
    viewport()->update();
}

void TppViewer::SetZoomPercentage(int percentage) {
    // The floor of 1 keeps the scale above zero, since selectAt divides by it.
    m_zoomPercentage = std::max(1, percentage);
    m_zoomSetting = zsPercentage;
    updateScrollBars();
    viewport()->update();
}

// Before any page exists A4 portrait is assumed. For a 900 x 654 pixel viewport and DeadSpace 30,
// 840 x 594 pixels remain: page width gives 840 / 210 = 4 pixels per millimetre, whole page the
// smaller of 4 and 594 / 297 = 2. The minimum of 50 pixels keeps the scale positive in a tiny
// window.
double TppViewer::ScaleFactor() const {
    QSizeF paper(210, 297);
    if (m_report && m_report->Document().PageCount() > 0) paper = m_report->Document().paper;
    const double availW = std::max(50, viewport()->width() - 2 * DeadSpace);
    const double availH = std::max(50, viewport()->height() - 2 * DeadSpace);
    switch (m_zoomSetting) {
        case zsPageWidth:
            return availW / paper.width();
        case zsWholePage:
            return std::min(availW / paper.width(), availH / paper.height());
        case zsPercentage:
            break;
    }
    // At 96 dpi, 100 % is 96 / 25.4 = 3.78 pixels per millimetre, so A4 paper is about 794 pixels
    // wide.
    return m_zoomPercentage / 100.0 * logicalDpiX() / 25.4;
}

QSize TppViewer::pagePixels() const {
    QSizeF paper(210, 297);
    if (m_report && m_report->Document().PageCount() > 0) paper = m_report->Document().paper;
    const double s = ScaleFactor();
    return QSize(qRound(paper.width() * s), qRound(paper.height() * s));
}

// The range is only what overflows the viewport: an 840 pixel page plus two margins of 30 in a 700
// pixel viewport scrolls from 0 to 200. It depends on zoom, paper and viewport size, so a change
// to any of them must call this again.
void TppViewer::updateScrollBars() {
    const QSize page = pagePixels();
    const int w = page.width() + 2 * DeadSpace;
    const int h = page.height() + 2 * DeadSpace;
    horizontalScrollBar()->setRange(0, std::max(0, w - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    verticalScrollBar()->setRange(0, std::max(0, h - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
}

void TppViewer::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

void TppViewer::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), palette().color(QPalette::Dark));
    if (!m_report || m_page < 1) return;
    const QSize page = pagePixels();
    const QPoint origin(DeadSpace - horizontalScrollBar()->value(),
                        DeadSpace - verticalScrollBar()->value());
    p.fillRect(QRect(origin, page), PageColor);
    p.translate(origin);
    // Painted at the PDF's resolution and scaled down, so text lays out as in the file.
    const double s = ScaleFactor() * 25.4 / TppReport::PaintResolution;
    // Pixels per millimetre times 25.4 over 1200 gives pixels per paint unit: at 4 pixels per
    // millimetre, about 0.085.
    p.scale(s, s);
    m_report->paintPage(m_page, p);
    // The selection box is kept in millimetres, so it is converted to paint units here, about
    // 47.24 per millimetre. It is drawn after the page and mostly transparent, which leaves the
    // text readable.
    if (m_selectedPage == m_page) {
        const double mm = TppReport::PaintResolution / 25.4;
        p.fillRect(QRectF(m_selected.topLeft() * mm, m_selected.size() * mm),
                   QColor(0, 90, 200, 50));
    }
}

// A selection counts only while its page is shown. Turning the page hides it without clearing it,
// so coming back shows it again.
std::optional<QRectF> TppViewer::SelectedLine() const {
    if (m_selectedPage == 0 || m_selectedPage != m_page) return std::nullopt;
    return m_selected;
}

// Reverses the mapping of paintEvent: unscrolled, with DeadSpace 30 and 4 pixels per millimetre, a
// click at (430, 230) is the paper point (100, 50). A click that finds no line drops the selection
// by setting its page to 0; the old box then stays in m_selected but is not used.
bool TppViewer::selectAt(const QPoint& pos) {
    if (!m_report || !m_report->LineAt || m_page < 1) return false;
    const QPoint origin(DeadSpace - horizontalScrollBar()->value(),
                        DeadSpace - verticalScrollBar()->value());
    const QPointF at = QPointF(pos - origin) / ScaleFactor();
    const std::optional<QRectF> line = m_report->LineAt(m_page, at);
    m_selectedPage = line ? m_page : 0;
    if (line) {
        m_selected = *line;
        m_selectedAt = at;
    }
    viewport()->update();
    return line.has_value();
}

void TppViewer::mousePressEvent(QMouseEvent* event) {
    // A line that opens something takes the selection and the keys (Enter opens it).
    if (event->button() == Qt::LeftButton && selectAt(event->position().toPoint()))
        setFocus(Qt::MouseFocusReason);
    QAbstractScrollArea::mousePressEvent(event);
}

void TppViewer::mouseDoubleClickEvent(QMouseEvent* event) {
    // Selecting again makes m_selectedAt the point of this double click. A true result also proves
    // that m_report is set, so it is not tested again.
    if (event->button() == Qt::LeftButton && selectAt(event->position().toPoint()) &&
        m_report->OpenLine) {
        m_report->OpenLine(m_page, m_selectedAt);
        return;
    }
    QAbstractScrollArea::mouseDoubleClickEvent(event);
}

void TppViewer::keyPressEvent(QKeyEvent* event) {
    // Return and the keypad's Enter open the line at the point that selected it, provided its page
    // is still shown; other keys go to the base class.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_selectedPage != 0 &&
        m_selectedPage == m_page && m_report && m_report->OpenLine) {
        m_report->OpenLine(m_page, m_selectedAt);
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void TppViewer::setStatus(const QString& status) {
    if (status == m_status) return;
    m_status = status;
    emit StatusChange();
}

void TppViewer::showPage(int page) {
    const int count = PageCount();
    // Must come before the clamp, whose bounds would be reversed with no pages.
    if (count == 0) return;
    // Lets the navigation methods pass page 0 or one past the end: PriorPage on page 1 stays
    // there.
    page = std::clamp(page, 1, count);
    const bool changed = page != m_page;
    m_page = page;
    setStatus(QStringLiteral("Página %1 de %2").arg(m_page).arg(count));
    viewport()->update();
    if (changed) emit PageChange();
}

void TppViewer::FirstPage() { showPage(1); }
void TppViewer::PriorPage() { showPage(m_page - 1); }
void TppViewer::NextPage() { showPage(m_page + 1); }
void TppViewer::LastPage() { showPage(PageCount()); }
void TppViewer::GotoPage(int page) { showPage(page); }

void TppViewer::ReportGenerated() {
    // With the page back at 0, showPage(1) counts as a change and emits PageChange for the new
    // pages even if page 1 was showing. The selection goes too, as its box belongs to the previous
    // layout.
    m_page = 0;
    m_selectedPage = 0;
    updateScrollBars();
    if (PageCount() == 0) {
        setStatus(QStringLiteral("Nenhuma página gerada"));
        viewport()->update();
        return;
    }
    showPage(1);
}

void TppViewer::Print() {
    if (!m_report) return;
    const int page = m_page;
    const QString device = m_report->DeviceType();
    m_report->SetDevicePrinter();
    // Restores the device and page in its destructor, so this also happens when Print throws.
    // showPage clamps the remembered page in case fewer pages exist now.
    struct Back {
        TppViewer* v;
        QString device;
        int page;
        ~Back() {
            if (!v->m_report) return;
            if (device == dtDevice::Screen)
                v->m_report->SetDeviceScreen();
            else if (device == dtDevice::PDFFile)
                v->m_report->SetDevicePDFFile(v->m_report->TextFileName());
            v->updateScrollBars();
            v->showPage(page);
            v->viewport()->update();
        }
    } back{this, device, page};
    m_report->Print();
}

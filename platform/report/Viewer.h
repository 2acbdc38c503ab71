// TppViewer: the screen device. A scrolling widget that paints one page of a report's
// display list at a zoom setting, painting at the PDF resolution scaled down so the screen
// lays text out as the file does. Only the display list is kept, never page pictures.
#pragma once

#include <QAbstractScrollArea>
#include <QRectF>
#include <QString>
#include <optional>

class TppReport;

enum TppZoomSetting { zsWholePage, zsPageWidth, zsPercentage };

class TppViewer : public QAbstractScrollArea {
    Q_OBJECT
  public:
    explicit TppViewer(QWidget* parent = nullptr);
    ~TppViewer() override;

    // Binds the viewer to a report (the report generates into it); nullptr unbinds.
    void SetReport(TppReport* report);
    TppReport* Report() const { return m_report; }

    TppZoomSetting ZoomSetting() const { return m_zoomSetting; }
    void SetZoomSetting(TppZoomSetting setting);
    int ZoomPercentage() const { return m_zoomPercentage; }
    void SetZoomPercentage(int percentage);  // switches to zsPercentage
    double ScaleFactor() const;              // screen pixels per millimetre at the current zoom

    int DeadSpace = 30;  // pixels around the page
    QColor PageColor = Qt::white;

    // Pages of the generated report (0 before generation), and the page shown (1-based).
    int PageCount() const;
    int AbsolutePageNo() const { return m_page; }
    void FirstPage();
    void PriorPage();
    void NextPage();
    void LastPage();
    void GotoPage(int page);  // clamped to the pages there are

    // Status text ("Página 2 de 10", "Gerando página 3"...).
    QString Status() const { return m_status; }

    // Prints the report shown through the "Printer" device, then gives it back the device
    // it had (the preview's "Screen") with the generated pages shown again.
    void Print();

    // Called by the report when it generated pages for the viewer.
    void ReportGenerated();

    // The line selected for the report's drill-down (LineAt), on the page shown; none when
    // nothing is selected.
    std::optional<QRectF> SelectedLine() const;

  signals:
    void PageChange();
    void StatusChange();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void setStatus(const QString& status);
    void updateScrollBars();
    void showPage(int page);
    QSize pagePixels() const;
    // Selects the drill-down line at a point of the viewport; false when there is none.
    bool selectAt(const QPoint& pos);

    TppReport* m_report = nullptr;
    TppZoomSetting m_zoomSetting = zsPageWidth;
    int m_zoomPercentage = 100;
    int m_page = 0;
    QString m_status;
    int m_selectedPage = 0;  // page of the selected line, 0 for none
    QRectF m_selected;       // its box, millimetres
    QPointF m_selectedAt;    // the point that selected it
};

// Reading a PDF back with poppler's own tools: the words of every page with their boxes
// (pdftotext -bbox, in points from the page's top-left corner) and the page size and
// count (pdfinfo).
#pragma once

#include <QProcess>
#include <QRectF>
#include <QRegularExpression>
#include <QSizeF>
#include <QString>
#include <vector>

namespace dlgtest {

// Runs two command-line tools and picks their text output apart with regular expressions, so tests
// can check where words landed on a page. The two readers share no state, and each blocks until
// its tool ends or a timeout passes. Output that doesn't match gives an empty list or default
// fields, not an error.
struct PdfWord {
    int page;  // 1-based
    QString text;
    QRectF box;  // points
};

inline std::vector<PdfWord> pdfWords(const QString& file) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), file, QStringLiteral("-")});
    p.waitForFinished(60000);
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    // Page starts and words are matched by one pattern so that they arrive in document order,
    // which is what ties a word to its page. Static, so it is compiled once.
    static const QRegularExpression tag(
        QStringLiteral("<page |<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" "
                       "yMax=\"([\\d.]+)\">([^<]*)</word>"));
    std::vector<PdfWord> words;
    int page = 0;
    for (auto it = tag.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(0).startsWith(QLatin1String("<page"))) {
            // Counted before the page's words, so the first is 1; a page without words still
            // counts.
            ++page;
            continue;
        }
        QString text = m.captured(5);
        text.replace(QLatin1String("&amp;"), QLatin1String("&"))
            .replace(QLatin1String("&lt;"), QLatin1String("<"))
            .replace(QLatin1String("&gt;"), QLatin1String(">"))
            .replace(QLatin1String("&quot;"), QLatin1String("\""));
        const double x0 = m.captured(1).toDouble(), y0 = m.captured(2).toDouble();
        const double x1 = m.captured(3).toDouble(), y1 = m.captured(4).toDouble();
        words.push_back({page, text, QRectF(QPointF(x0, y0), QPointF(x1, y1))});
    }
    return words;
}

// pdfinfo's "Page size" in points and "Pages".
struct PdfInfo {
    // Stays invalid (-1 x -1) when no size line is found.
    QSizeF pageSize;
    int pages = 0;
};

inline PdfInfo pdfInfo(const QString& file) {
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {file});
    p.waitForFinished(30000);
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    PdfInfo info;
    const auto size =
        QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+) pts")).match(out);
    if (size.hasMatch())
        info.pageSize = QSizeF(size.captured(1).toDouble(), size.captured(2).toDouble());
    const auto pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(out);
    if (pages.hasMatch()) info.pages = pages.captured(1).toInt();
    return info;
}

// 72 points to the inch, 25.4 mm to the inch: 210 mm is about 595.28 points.
inline constexpr double kPointsPerMM = 72.0 / 25.4;

}  // namespace dlgtest

// Reading a PDF back with poppler's own tools: its text (pdftotext, laid out as on the page
// unless told otherwise), the words of every page with their boxes (pdftotext -bbox, in
// points from the page's top-left corner), and the page size and count (pdfinfo). A tool
// that fails fails the test.
#pragma once

#include <gtest/gtest.h>

#include <QProcess>
#include <QRectF>
#include <QRegularExpression>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <vector>

namespace testsupport {

// The standard output of a poppler tool run on FILE after ARGS; empty, with a failure, when
// the tool fails.
inline QString popplerOutput(const QString& tool, const QStringList& args) {
    QProcess p;
    p.start(tool, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << tool.toStdString() << ' ' << args.join(' ').toStdString()
                      << " failed: " << p.readAllStandardError().toStdString();
        return QString();
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The text of FILE as pdftotext gives it with OPTIONS ("-layout" keeps the page's columns;
// none gives the text in reading order).
inline QString pdfText(const QString& file, const QStringList& options = {"-layout"}) {
    return popplerOutput(QStringLiteral("pdftotext"), options + QStringList{file, "-"});
}

struct PdfWord {
    int page;  // 1-based
    QString text;
    QRectF box;  // points
};

inline std::vector<PdfWord> pdfWords(const QString& file) {
    const QString html =
        popplerOutput(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), file, "-"});
    static const QRegularExpression tag(
        QStringLiteral("<page |<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" "
                       "yMax=\"([\\d.]+)\">([^<]*)</word>"));
    std::vector<PdfWord> words;
    int page = 0;
    for (auto it = tag.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(0).startsWith(QLatin1String("<page"))) {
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

// pdfinfo's "Page size" in points and "Pages", and its whole text.
struct PdfInfo {
    QSizeF pageSize;
    int pages = 0;
    QString text;
};

inline PdfInfo pdfInfo(const QString& file) {
    PdfInfo info;
    info.text = popplerOutput(QStringLiteral("pdfinfo"), {file});
    const auto size = QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+) pts"))
                          .match(info.text);
    if (size.hasMatch())
        info.pageSize = QSizeF(size.captured(1).toDouble(), size.captured(2).toDouble());
    const auto pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info.text);
    if (pages.hasMatch()) info.pages = pages.captured(1).toInt();
    return info;
}

inline constexpr double kPointsPerMM = 72.0 / 25.4;

}  // namespace testsupport

// The display list of a generated report: per page, the texts (with font, box and
// alignment), lines and images to draw, in millimetres from the paper's top-left corner.
// Tests read it; the paint path draws it. It knows nothing of painters or widgets.
#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <vector>

struct DrawFont {
    QString family;
    double pointSize = 10;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool operator==(const DrawFont&) const = default;
};

struct DrawItem {
    enum Kind : unsigned char { Text, Line, Image };
    Kind kind = Text;
    unsigned char align = 0;  // Text: 0 left, 1 right, 2 centred (TAlignment)
    bool stretch = true;      // Image: fill the box
    bool keepAspect = false;  // Image: keep the aspect ratio when stretching
    bool center = true;       // Image: centre inside the box
    int font = -1;            // Text: index into ReportDocument::fonts
    QRgb color = 0xff000000;  // Text and Line colour
    double weight = 0;        // Line: thickness in points
    double textWidth = 0;     // Text: advance of the text in millimetres (right and centred
                              // items only; left-aligned ones start at the box's left)
    QRectF box;               // millimetres from the paper's top-left corner; a Line runs
                              // from box.topLeft() to box.bottomRight()
    QString text;             // Text: one line of text
    QString name;             // name of the element that produced the item
    QImage image;             // Image (shared, not copied)
};

struct DrawPage {
    std::vector<DrawItem> items;
};

struct ReportDocument {
    QSizeF paper;                 // millimetres (orientation applied)
    std::vector<DrawFont> fonts;  // fonts used by text items
    std::vector<DrawPage> pages;  // page 1 is pages[0]

    int PageCount() const { return static_cast<int>(pages.size()); }
    // Index of FONT in fonts, adding it when new.
    int FontIndex(const DrawFont& font);
    void Clear() {
        fonts.clear();
        pages.clear();
    }

    // Helpers for readers: items of page PAGE (1-based) made by element NAME, and the texts
    // of a page from top to bottom, left to right.
    std::vector<const DrawItem*> ItemsNamed(int page, const QString& name) const;
    QStringList PageTexts(int page) const;
};

// Small builders shared by the printed layouts: place a component on a band, set its font,
// and add a label or a rule. Places and sizes are millimetres.
#pragma once

#include <QString>

#include "platform/report/Report.h"

namespace layout_parts {

// Arial of SIZE points, black.
inline TppFont arial(double size, bool bold = false, bool italic = false) {
    TppFont f;
    f.Size = size;
    f.Bold = bold;
    f.Italic = italic;
    return f;
}

template <class T>
T* place(TppBand* band, const QString& name, double left, double top, double width, double height) {
    T* item = band->Add<T>(name);
    item->Left = left;
    item->Top = top;
    item->Width = width;
    item->Height = height;
    return item;
}

template <class T>
T* place(TppBand* band, const QString& name, double left, double top, double width, double height,
         const TppFont& font) {
    T* item = place<T>(band, name, left, top, width, height);
    item->Font = font;
    return item;
}

inline void font(TppComponent* c, double size, bool bold = false, bool italic = false) {
    c->Font.Name = QStringLiteral("Arial");
    c->Font.Size = size;
    c->Font.Bold = bold;
    c->Font.Italic = italic;
}

// A line of text in a box of its own height and font.
inline TppLabel* label(TppBand* band, const QString& name, const QString& caption, double left,
                       double top, double width, double height, const TppFont& font,
                       TAlignment align = taLeftJustify) {
    auto* l = place<TppLabel>(band, name, left, top, width, height, font);
    l->Caption = caption;
    l->Alignment = align;
    return l;
}

// A line of text as high as its font of SIZE points.
inline TppLabel* label(TppBand* band, const QString& name, const QString& caption, double left,
                       double top, double width, double size, TAlignment align = taLeftJustify,
                       bool italic = false, bool bold = false) {
    auto* l = place<TppLabel>(band, name, left, top, width, size * 0.3528 * 1.2);
    l->Caption = caption;
    l->Alignment = align;
    font(l, size, bold, italic);
    return l;
}

// A horizontal rule of 0,75 point at the top of a box HEIGHT high.
inline TppLine* line(TppBand* band, const QString& name, double left, double top, double width,
                     double height = 0.26) {
    auto* l = place<TppLine>(band, name, left, top, width, height);
    l->Weight = 0.75;
    l->Position = lpTop;
    return l;
}

}  // namespace layout_parts

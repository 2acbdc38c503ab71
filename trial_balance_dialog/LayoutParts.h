// Small builders shared by the trial balance's printed layouts: place a component on a band,
// set its font, and add a label or a rule. Places and sizes are millimetres.
#pragma once

#include <QString>

#include "platform/report/Report.h"

namespace trial_balance::layout_parts {

template <class T>
T* place(TppBand* band, const QString& name, double left, double top, double width, double height) {
    T* item = band->Add<T>(name);
    item->Left = left;
    item->Top = top;
    item->Width = width;
    item->Height = height;
    return item;
}

inline void font(TppComponent* c, double size, bool bold = false, bool italic = false) {
    c->Font.Name = QStringLiteral("Arial");
    c->Font.Size = size;
    c->Font.Bold = bold;
    c->Font.Italic = italic;
}

// A line of text as high as its font.
inline TppLabel* label(TppBand* band, const QString& name, const QString& caption, double left,
                       double top, double width, double size, TAlignment align = taLeftJustify,
                       bool italic = false, bool bold = false) {
    auto* l = place<TppLabel>(band, name, left, top, width, size * 0.3528 * 1.2);
    l->Caption = caption;
    l->Alignment = align;
    font(l, size, bold, italic);
    return l;
}

inline TppLine* line(TppBand* band, const QString& name, double left, double top, double width) {
    auto* l = place<TppLine>(band, name, left, top, width, 0.26);
    l->Weight = 0.75;
    l->Position = lpTop;
    return l;
}

}  // namespace trial_balance::layout_parts

// Display list helpers: font interning and readers for tests and tools.
#include "platform/report/Document.h"

#include <QStringList>
#include <algorithm>

// Builds the font table and answers questions about a filled display list. Text items hold an
// index into fonts, so equal fonts share one entry and new ones go to the end, which keeps earlier
// indexes valid. The readers take 1-based pages and give an empty list for a page out of range.
int ReportDocument::FontIndex(const DrawFont& font) {
    for (size_t i = 0; i < fonts.size(); ++i)
        if (fonts[i] == font) return static_cast<int>(i);
    fonts.push_back(font);
    return static_cast<int>(fonts.size()) - 1;
}

std::vector<const DrawItem*> ReportDocument::ItemsNamed(int page, const QString& name) const {
    std::vector<const DrawItem*> out;
    if (page < 1 || page > PageCount()) return out;
    // The pointers lead into the page's own vector, so adding items to that page can invalidate
    // them.
    for (const DrawItem& item : pages[page - 1].items)
        if (item.name == name) out.push_back(&item);
    return out;
}

QStringList ReportDocument::PageTexts(int page) const {
    QStringList out;
    if (page < 1 || page > PageCount()) return out;
    std::vector<const DrawItem*> texts;
    for (const DrawItem& item : pages[page - 1].items)
        if (item.kind == DrawItem::Text) texts.push_back(&item);
    std::stable_sort(texts.begin(), texts.end(), [](const DrawItem* a, const DrawItem* b) {
        if (qAbs(a->box.top() - b->box.top()) > 0.01) return a->box.top() < b->box.top();
        return a->box.left() < b->box.left();
    });
    for (const DrawItem* t : texts) out << t->text;
    return out;
}

// Awaiting a window's state instead of sleeping: a shown window's item views laid out, with
// the rows they show read.
#pragma once

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QHeaderView>
#include <QTest>
#include <QWidget>

namespace testsupport {

// The first row of VIEW placed inside its viewport, in a column it shows.
inline bool firstRowPlaced(const QAbstractItemView* v) {
    const QAbstractItemModel* m = v->model();
    if (!m || m->rowCount() == 0) return true;
    for (int c = 0; c < m->columnCount(); ++c) {
        const QRect r = v->visualRect(m->index(0, c));
        if (!r.isEmpty()) return v->viewport()->rect().intersects(r);
    }
    return m->columnCount() == 0;
}

// Lets the events a window posted as it showed run (its layouts and reads of rows are
// posted events and zero timers), then waits (up to five seconds) until every visible item
// view of WINDOW has its viewport sized and its first row placed; true when they have.
inline bool waitForItemViews(QWidget* window) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    return QTest::qWaitFor(
        [window] {
            for (QAbstractItemView* v : window->findChildren<QAbstractItemView*>()) {
                if (qobject_cast<QHeaderView*>(v) || !v->isVisible()) continue;
                if (v->viewport()->size().isEmpty() || !firstRowPlaced(v)) return false;
            }
            return true;
        },
        5000);
}

}  // namespace testsupport

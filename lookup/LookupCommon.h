// The lookup dialogs' helpers that need no window of their own: the statement markers, the
// search condition with its case modes and safe quoting, the single-hit test, the result
// grid, the wait pointer, the pop-up menus whose items answer to shortcut keys, the query
// closer and the case buttons. The window that puts them together is TF_PesquisaBase.
// Exported: pgStyle, namespace lookup.
#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/db/DB.h"
#include "platform/ui/DBGrid.h"

class QAction;
class QKeyEvent;
class QMenu;
class QRadioButton;
class QWidget;

// Whether a lookup dialog shows its search panel.
enum pgStyle { pgSingle = 0, pgWordSearch = 1 };

namespace lookup {

// The marker comments: a search inserts its condition after the first, a sort replaces
// the second and everything after it.
inline const QString kWhereMarker = QStringLiteral("/* Clausula WHERE */");
inline const QString kOrderMarker = QStringLiteral("/* Clausula ORDER BY */");

// The nine operators of the search, in the order of the word-search dialog.
QStringList OperatorItems();
// The same operators in the order of the second-generation dialog.
QStringList OperatorItems2();

// Strips leading and trailing blanks and control characters (every char <= ' ').
QString TrimBlanks(const QString& text);
// An SQL string literal: the text in single quotation marks, each one inside doubled.
QString QuotedLiteral(const QString& value);
// A double-quoted identifier, each double quotation mark inside doubled.
QString QuotedIdentifier(const QString& name);

// The comparison part of a search condition for one of the nine operators, followed by a
// blank. The value (trimmed) always travels as a literal; LIKE wildcards the user typed
// keep their meaning. Throws Exception for an operator outside the list (also the empty
// one of a chooser without a selection).
QString Predicate(const QString& op, const QString& value);

enum class CaseMode { Upper, Lower, Exact };
// "WHERE " + the column expression of the case mode + " " + Predicate(op, converted value).
QString ConditionLine(const QString& column, const QString& op, const QString& value,
                      CaseMode mode);

// Index of the last line that contains the marker text; -1 when none does.
int LastLineWith(const TStrings& lines, const QString& marker);
// Replaces the lines from the where marker up to the order marker by the marker and the
// condition line. Throws Exception when the statement has no where marker.
void ReplaceCondition(TStrings& sql, const QString& conditionLine);
// Replaces the order marker and every line after it by the marker and
// "ORDER BY <quoted column>". Throws Exception when the statement has no order marker.
void ReplaceOrder(TStrings& sql, const QString& column);

// The single-hit test on an open dataset: true when it holds exactly one row. Reads at
// most the first two rows and never leaves the first row when it returns false.
bool HasSingleRow(TDataSet& dataSet);

// The read-only result grid of a lookup dialog, named DBGrid1, on SOURCE, with bold
// titles, Tab moving between its cells; the double click and the title click run through
// the guard.
TDBGrid* NewResultGrid(QWidget* parent, TDataSource* source, std::function<void()> dblClick,
                       std::function<void(TColumn&)> titleClick);

// The database-wait pointer while it lives.
class WaitCursor {
  public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// Popup menus of a form's controls. A right click on a control shows its menu; a key is
// looked up among the enabled items of the menu of the control that has it, then of its
// parents up to the form, and the first item whose shortcut matches is clicked. Keys no
// item takes go to OnUnhandledKey (return true to swallow), then on as usual.
class PopupMenus : public QObject {
  public:
    explicit PopupMenus(QWidget* form);
    ~PopupMenus() override;
    void Attach(QWidget* control, QMenu* menu);
    std::function<bool(QWidget* target, QKeyEvent* key)> OnUnhandledKey;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QAction* find(QWidget* target, const QKeyEvent* key) const;
    QWidget* m_form;
    std::vector<std::pair<QPointer<QWidget>, QMenu*>> m_menus;
};

// A menu item whose click runs HANDLER through the guard.
QAction* AddMenuItem(QMenu* menu, const QString& caption, int key, std::function<void()> handler);
// Closes the query when it goes out of scope (a dialog's Open returns or raises).
class QueryCloser {
  public:
    explicit QueryCloser(TQuery* query) : m_query(query) {}
    ~QueryCloser() { m_query->Close(); }
    QueryCloser(const QueryCloser&) = delete;
    QueryCloser& operator=(const QueryCloser&) = delete;

  private:
    TQuery* m_query;
};

// The three case buttons of a search panel, "&Maiúsculas" checked, and the mode they choose.
struct CaseRadios {
    QRadioButton* maiuscula;
    QRadioButton* minuscula;
    QRadioButton* identico;
};
CaseRadios MakeCaseRadios(QWidget* parent);
CaseMode CaseModeOf(const QRadioButton* minuscula, const QRadioButton* identico);

}  // namespace lookup

// The word-search lookup dialog (TF_PesquisaGlobal5) and what every lookup dialog of the
// module shares with it: the statement markers, the search condition with its case modes
// and safe quoting, the single-hit test, the wait pointer and the popup menus whose items
// answer to shortcut keys.
// Exported: pgStyle, TF_PesquisaGlobal5, F_PesquisaGlobal5, namespace lookup helpers.
#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

#include "platform/db/DB.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/Form.h"

class QAction;
class QComboBox;
class QKeyEvent;
class QLineEdit;
class QMenu;
class QRadioButton;
class QToolButton;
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
// A flat tool bar button with a navy bold caption whose click runs HANDLER through the guard.
QToolButton* MakeSpeedButton(QWidget* parent, const QString& caption,
                             std::function<void()> handler);
// The white tool bar across the top of a lookup dialog (37 pixels, bottom line).
QWidget* MakeToolBar(QWidget* form);

}  // namespace lookup

class TF_PesquisaGlobal5 : public TForm {
    Q_OBJECT
  public:
    explicit TF_PesquisaGlobal5(QWidget* owner = nullptr);
    ~TF_PesquisaGlobal5() override;

    // Lists SQL, lets the user search and sort it, and returns the value of column
    // ResultField (1-based, over every column) of the accepted row, or Null (an invalid
    // QVariant) on Cancel, Esc, closing, or OK on an empty list. An error of the first
    // opening of the statement is raised before the dialog shows; a ResultField outside
    // the columns raises Exception after the user accepts.
    QVariant Open(const QString& SQL, int ResultField, int DefaultField, int DefaultOperator,
                  pgStyle Style, const QString& OrderField);
    // The comparison part of the search condition (see lookup::Predicate).
    QString Predicado(const QString& operador, const QString& valor) const;

    int Tag = 0;  // 1: Open prepared the search panel; 0: a plain list

    // Components.
    QWidget* Panel_ToolBar = nullptr;
    QToolButton* B_OK = nullptr;
    QToolButton* B_Cancela = nullptr;
    QToolButton* B_Localiza = nullptr;
    QToolButton* B_Tabela = nullptr;
    QWidget* Panel1 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QComboBox* ComboBox2 = nullptr;
    QLineEdit* Word_Search = nullptr;
    QRadioButton* RadioMaiuscula = nullptr;
    QRadioButton* RadioMinuscula = nullptr;
    QRadioButton* RadioIdentico = nullptr;
    TDBGrid* DBGrid1 = nullptr;
    std::unique_ptr<TQuery> Query;
    std::unique_ptr<TDataSource> DataSource1;
    QMenu* PopupMenu1 = nullptr;
    QAction* Pesquisar1 = nullptr;
    QAction* OK1 = nullptr;
    QAction* Cancela1 = nullptr;
    QMenu* PopupMenu2 = nullptr;
    QAction* Localizar1 = nullptr;

    // Handlers.
    void FormShow() override;
    void B_OKClick();
    void B_CancelaClick();
    void B_LocalizaClick();
    void DBGrid1DblClick();
    void DBGrid1TitleClick(TColumn& Column);
    void Word_SearchChange();
    bool Word_SearchKeyDown(QKeyEvent* key);
    void QueryAfterOpen(TDataSet& DataSet);
    void Pesquisar1Click();
    void OK1Click();
    void Cancela1Click();
    void Localizar1Click();

  private:
    lookup::CaseMode caseMode() const;
    std::unique_ptr<lookup::PopupMenus> m_menus;
};

// The one instance, created at load and freed by LibExit.
extern TF_PesquisaGlobal5* F_PesquisaGlobal5;

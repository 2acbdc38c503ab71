// TF_PesquisaBase: the base window of the four lookup dialogs. It owns what they share: the
// white tool bar with "&OK", "&Cancela", the optional "&Localizar" and the hidden "&Tabela";
// the query and its data source; the result grid DBGrid1 (the report lookup shows its own);
// the two pop-up menus whose items answer to shortcut keys; the column search (column,
// operator, value and case) of the dialogs that offer one; the single-hit acceptance; and
// the teardown. A derived dialog lays out its search panel and supplies the hooks: its
// search, the keys no menu item takes, the title click.
// Exported: TF_PesquisaBase.
#pragma once

#include <QBoxLayout>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

#include "forms/WindowParts.h"
#include "lookup/LookupCommon.h"
#include "platform/ui/Form.h"

class QAbstractItemView;
class QComboBox;
class QKeyEvent;
class QLineEdit;
class QMenu;
class QRadioButton;
class QVBoxLayout;

class TF_PesquisaBase : public TForm, public TToolBarPanel {
    Q_OBJECT
  public:
    // Closes the query after deleting the controls that read it.
    ~TF_PesquisaBase() override;

    // The comparison part of the search condition (see lookup::Predicate).
    QString Predicado(const QString& operador, const QString& valor) const;

    // Components besides the tool bar panel's.
    TSpeedButton* B_OK = nullptr;
    TSpeedButton* B_Cancela = nullptr;
    TSpeedButton* B_Localiza = nullptr;  // nullptr in a dialog whose search button is elsewhere
    TSpeedButton* B_Tabela = nullptr;    // hidden, no action
    QWidget* Panel1 = nullptr;           // the search panel, laid out by the dialog
    // The column search; nullptr in a dialog without one (Word_Search excepted).
    QComboBox* ComboBox1 = nullptr;  // column
    QComboBox* ComboBox2 = nullptr;  // operator
    QLineEdit* Word_Search = nullptr;
    QRadioButton* RadioMaiuscula = nullptr;
    QRadioButton* RadioMinuscula = nullptr;
    QRadioButton* RadioIdentico = nullptr;
    TDBGrid* DBGrid1 = nullptr;  // nullptr in a dialog with a grid of its own
    std::unique_ptr<TQuery> Query;
    std::unique_ptr<TDataSource> DataSource1;
    QMenu* PopupMenu1 = nullptr;  // the grid's: Pesquisar1 (F3), OK1 (Enter), Cancela1 (Esc)
    QAction* Pesquisar1 = nullptr;
    QAction* OK1 = nullptr;
    QAction* Cancela1 = nullptr;
    QMenu* PopupMenu2 = nullptr;  // the search panel's: Localizar1 (Enter)
    QAction* Localizar1 = nullptr;

    // Handlers.
    void B_OKClick();        // modal result OK
    void B_CancelaClick();   // modal result Cancel
    void DBGrid1DblClick();  // clicks B_OK
    // Re-sorts by the clicked column: the order marker and what follows it become the
    // marker and ORDER BY "<column>"; the query is reopened under the wait pointer.
    virtual void DBGrid1TitleClick(TColumn& Column);
    bool Word_SearchKeyDown(QKeyEvent* key);  // Enter runs the search
    void Pesquisar1Click();                   // runs the search
    void OK1Click();
    void Cancela1Click();
    void Localizar1Click();  // runs the search, then the grid takes the focus

  protected:
    // Caption "Pesquisa ", the module's font, the client size, the query, and the tool bar:
    // "&OK", "&Cancela", a divider of DIVIDER pixels when given, "&Localizar" (disabled until
    // there is a word to search) when LOCALIZA, the hidden "&Tabela". Panel_ToolBar is the
    // first row of FormLayout().
    TF_PesquisaBase(QWidget* owner, const QString& name, int width, int height, int divider,
                    bool localiza);

    // The dialog's search: B_LocalizaClick or B_PesquisaClick.
    virtual void RunSearch() = 0;
    // A key that no menu item took, on TARGET; true swallows it. The default runs
    // Word_SearchKeyDown for the search box.
    virtual bool UnhandledKey(QWidget* target, QKeyEvent* key);

    QVBoxLayout* FormLayout() const { return m_layout; }
    // Panel1, HEIGHT pixels high, as the next row of the window, with a box of DIRECTION
    // (margins 4 and 2) for the dialog to fill.
    QBoxLayout* MakeSearchPanel(int height, QBoxLayout::Direction direction);
    // The column search's controls in Panel1: ComboBox1 (145 wide), ComboBox2 (81 wide,
    // with OPERATORS), Word_Search (196 wide) and the three case buttons, "&Maiúsculas"
    // checked, in a box of RADIOS for the dialog to place.
    QBoxLayout* MakeColumnSearch(const QStringList& operators, QBoxLayout::Direction radios);
    // DBGrid1 as the grid of the rest of the window.
    void MakeDBGrid();
    // The pop-up menus with the dialog's captions; PopupMenu1 answers on each of
    // GRIDMENUON, PopupMenu2 on SEARCHMENUON. RESULTGRID takes the focus after Localizar1.
    void MakeMenus(const QString& pesquisar, const QString& localizar,
                   std::initializer_list<QWidget*> gridMenuOn, QWidget* searchMenuOn,
                   QAbstractItemView* resultGrid);

    // Closes the query and opens it on LINES.
    void OpenStatement(const QStringList& lines);
    // ComboBox1 lists the result's column names in result order.
    void FillColumnChooser();
    // Preselects the column at FIELD and the operator at OPERATOR (1-based); a position
    // outside a list leaves that chooser without a selection.
    void Preselect(int field, int op);
    // The column search, under the wait pointer: BeforeCondition, the condition of the
    // chosen column, operator, value and case in place of the last one, ExtendCondition,
    // and the query opened again.
    void SearchByColumn();
    virtual void BeforeCondition() {}
    virtual void ExtendCondition(TStrings& sql) { Q_UNUSED(sql); }
    // On showing: the search box takes the focus with its text selected when SEARCH, else
    // the grid.
    void FocusSearchOrGrid(bool search);
    // After a search: one row clicks B_OK; two or more end the action silently on the first
    // row; none does nothing.
    void AcceptSingleHit();
    // After the user accepted: the value of column RESULTFIELD (1-based) of the current row,
    // or Null when the list is empty. Throws Exception for a column outside the result.
    QVariant CurrentValue(int resultField) const;

  private:
    QVBoxLayout* m_layout = nullptr;
    QAbstractItemView* m_resultGrid = nullptr;
    std::unique_ptr<lookup::PopupMenus> m_menus;
};

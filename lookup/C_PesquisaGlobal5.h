// The word-search lookup dialog (TF_PesquisaGlobal5): field, operator and case of the
// search, a single hit accepted at once, the ROWID column hidden and not offered.
// Exported: TF_PesquisaGlobal5, F_PesquisaGlobal5 (and, through lookup/LookupCommon.h, what
// the lookup dialogs share).
#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

#include "lookup/LookupCommon.h"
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

// The second-generation word-search lookup dialog (TF_PesquisaGlobal2): the search and the
// sort of the word-search dialog with its own layout and operator order, a search button in
// the search panel, no ROWID handling, no initial order and no single-hit acceptance.
// Exported: TF_PesquisaGlobal2, F_PesquisaGlobal2.
#pragma once

#include <QVariant>
#include <memory>

#include "lookup/LookupCommon.h"
#include "platform/ui/Form.h"

class TF_PesquisaGlobal2 : public TForm {
    Q_OBJECT
  public:
    explicit TF_PesquisaGlobal2(QWidget* owner = nullptr);
    ~TF_PesquisaGlobal2() override;

    // Lists SQL and returns the value of column ResultField (1-based) of the accepted row,
    // or Null on Cancel, Esc, closing, or OK on an empty list. DefaultOperator counts the
    // operators in this dialog's own order ("Contendo" first). Errors as in
    // TF_PesquisaGlobal5::Open.
    QVariant Open(const QString& SQL, int ResultField, int DefaultField, int DefaultOperator,
                  pgStyle Style);
    QString Predicado(const QString& operador, const QString& valor) const;

    // Components.
    QWidget* Panel_ToolBar = nullptr;
    QToolButton* B_OK = nullptr;
    QToolButton* B_Cancela = nullptr;
    QToolButton* B_Tabela = nullptr;
    QWidget* Panel1 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QComboBox* ComboBox2 = nullptr;
    QLineEdit* Word_Search = nullptr;
    QRadioButton* RadioMaiuscula = nullptr;
    QRadioButton* RadioMinuscula = nullptr;
    QRadioButton* RadioIdentico = nullptr;
    QToolButton* B_Pesquisa = nullptr;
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
    void B_PesquisaClick();
    void DBGrid1DblClick();
    void DBGrid1TitleClick(TColumn& Column);
    bool DBGrid1KeyDown(QKeyEvent* key);
    bool Word_SearchKeyDown(QKeyEvent* key);
    void Pesquisar1Click();
    void OK1Click();
    void Cancela1Click();
    void Localizar1Click();

  private:
    lookup::CaseMode caseMode() const;
    std::unique_ptr<lookup::PopupMenus> m_menus;
};

// The one instance, created at load and freed by LibExit.
extern TF_PesquisaGlobal2* F_PesquisaGlobal2;

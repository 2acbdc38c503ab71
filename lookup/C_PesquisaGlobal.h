// The basic lookup dialog (TF_PesquisaGlobal): the caller prepares the dialog's query with
// a text parameter WordSearch; the dialog fills it with a LIKE pattern from the typed value,
// re-sorts by a clicked title (a second click reverses the order) and returns one column of
// the accepted row, keeping every column of it for GetResults.
// Exported: TF_PesquisaGlobal, F_PesquisaGlobal, OrdenaColuna.
#pragma once

#include <QVariant>
#include <QVariantList>
#include <memory>

#include "lookup/C_PesquisaBase.h"

class QLabel;

class TF_PesquisaGlobal : public TF_PesquisaBase {
    Q_OBJECT
  public:
    explicit TF_PesquisaGlobal(QWidget* owner = nullptr);

    int ResultField = 1;      // 1-based column whose value Open returns
    bool WordSearch = false;  // show the search panel and fill the parameter WordSearch

    // Shows the caller's statement in Query and returns the value of column ResultField of
    // the accepted row, or Null on Cancel, closing, or OK on an empty list.
    QVariant Open();
    // The value of column index (1-based) of the row accepted by the last Open that ended
    // with OK. Throws Exception for an index outside the columns of that row.
    QVariant GetResults(int index) const;

    // The LIKE pattern of the checked match mode for a typed text: a to z in capitals
    // (other letters stay as typed), trimmed, with the mode's percent signs.
    QString Pattern(const QString& typed) const;

    // Components besides the base's (this dialog has no column search).
    QLabel* Label1 = nullptr;
    QRadioButton* RadioButton1 = nullptr;  // "Conteúdo"
    QRadioButton* RadioButton2 = nullptr;  // "Iniciado por"
    QRadioButton* RadioButton3 = nullptr;  // "Finalizado por"
    TSpeedButton* B_Pesquisa = nullptr;
    QAction* Pesquisar2 = nullptr;  // the search panel's menu item (the base's Localizar1)

    // Handlers.
    void FormShow() override;
    void B_PesquisaClick();
    void DBGrid1TitleClick(TColumn& Column) override;
    void Pesquisar2Click() { Localizar1Click(); }

  protected:
    void RunSearch() override { B_PesquisaClick(); }
    // Esc that no menu item took is swallowed.
    bool UnhandledKey(QWidget* target, QKeyEvent* key) override;

  private:
    void setWordSearchParam();
    QVariantList Results;
};

// Re-sorts the query shown in GRID by COLUMN, toggling between ascending and descending on
// repeated clicks on the same title; the statement's condition and parameter values stay.
// Does nothing when the grid's dataset is not a query. When the sorted statement fails:
// "Erro no filtro!", the statement is put back and reopened, and the action ends silently.
void OrdenaColuna(TDBGrid* grid, TColumn& column);

// The one instance, created at load and freed by LibExit.
extern TF_PesquisaGlobal* F_PesquisaGlobal;

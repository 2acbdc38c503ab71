// The second-generation word-search lookup dialog (TF_PesquisaGlobal2): the search and the
// sort of the word-search dialog with its own layout and operator order, a search button in
// the search panel, no ROWID handling, no initial order and no single-hit acceptance.
// Exported: TF_PesquisaGlobal2, F_PesquisaGlobal2.
#pragma once

#include <QVariant>

#include "lookup/C_PesquisaBase.h"

class TF_PesquisaGlobal2 : public TF_PesquisaBase {
    Q_OBJECT
  public:
    explicit TF_PesquisaGlobal2(QWidget* owner = nullptr);

    // Lists SQL and returns the value of column ResultField (1-based) of the accepted row,
    // or Null on Cancel, Esc, closing, or OK on an empty list. DefaultOperator counts the
    // operators in this dialog's own order ("Contendo" first). Errors as in
    // TF_PesquisaGlobal5::Open.
    QVariant Open(const QString& SQL, int ResultField, int DefaultField, int DefaultOperator,
                  pgStyle Style);

    TSpeedButton* B_Pesquisa = nullptr;  // "&Pesquisar", at the right of the search panel

    // Handlers.
    void FormShow() override;
    void B_PesquisaClick();
    bool DBGrid1KeyDown(QKeyEvent* key);

  protected:
    void RunSearch() override { B_PesquisaClick(); }
    // Enter in the search box searches; Enter in the grid accepts.
    bool UnhandledKey(QWidget* target, QKeyEvent* key) override;
};

// The one instance, created at load and freed by LibExit.
extern TF_PesquisaGlobal2* F_PesquisaGlobal2;

// The word-search lookup dialog (TF_PesquisaGlobal5): field, operator and case of the
// search, a single hit accepted at once, the ROWID column hidden and not offered.
// Exported: TF_PesquisaGlobal5, F_PesquisaGlobal5 (and, through lookup/C_PesquisaBase.h,
// what the lookup dialogs share).
#pragma once

#include <QString>
#include <QVariant>

#include "lookup/C_PesquisaBase.h"

class TF_PesquisaGlobal5 : public TF_PesquisaBase {
    Q_OBJECT
  public:
    explicit TF_PesquisaGlobal5(QWidget* owner = nullptr);

    // Lists SQL, lets the user search and sort it, and returns the value of column
    // ResultField (1-based, over every column) of the accepted row, or Null (an invalid
    // QVariant) on Cancel, Esc, closing, or OK on an empty list. An error of the first
    // opening of the statement is raised before the dialog shows; a ResultField outside
    // the columns raises Exception after the user accepts.
    QVariant Open(const QString& SQL, int ResultField, int DefaultField, int DefaultOperator,
                  pgStyle Style, const QString& OrderField);

    int Tag = 0;  // 1: Open prepared the search panel; 0: a plain list

    // Handlers.
    void FormShow() override;
    void B_LocalizaClick();
    void Word_SearchChange();
    void QueryAfterOpen(TDataSet& DataSet);

  protected:
    void RunSearch() override { B_LocalizaClick(); }
};

// The one instance, created at load and freed by LibExit.
extern TF_PesquisaGlobal5* F_PesquisaGlobal5;

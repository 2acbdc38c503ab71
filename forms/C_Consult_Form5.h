// TF_Consult_Form5: the consult tool window. Adds "Localizar", "Detalhes", "Imprime" and
// "Gráfico" (hidden) to the single-purpose window, a printer choice, and the sort of a
// grid's query by a click on a column title (CliqueTitulo, for derived windows to bind).
#pragma once

#include "forms/C_Form5.h"

class QPrinter;
struct TColumn;
class TQuery;

class TF_Consult_Form5 : public TF_Single_Form5 {
    Q_OBJECT
  public:
    explicit TF_Consult_Form5(QWidget* owner = nullptr);
    ~TF_Consult_Form5() override;

    QWidget* ToolButton1;      // divider, 8 wide
    TSpeedButton* B_Localiza;  // "&Localizar"
    TSpeedButton* b_detalhe;   // "&Detalhes"; no handler in the base
    TSpeedButton* b_imprime;   // "&Imprime"; no handler in the base
    TSpeedButton* b_grafico;   // "&Gráfico", hidden; no handler in the base
    // The printer a derived window's print dialog uses; made on first use.
    QPrinter* PrintDialog1();

    // Clears the active control so the focused control completes its edit (its exit
    // handler runs) before the derived window's search or save. Override and call first.
    virtual void B_LocalizaClick(QObject* Sender);

    // Re-sorts the grid's query by the clicked column, ascending: the text from the last
    // "/* Clausula ORDER BY */" marker on (when it stands after the first line) is replaced,
    // otherwise "/* Clausula WHERE */" is appended first; then the marker and
    // ORDER BY "<field>" follow and the query is opened again. The wait cursor shows
    // meanwhile and is restored in every case. Throws Exception when the grid's dataset is
    // not a query; database errors propagate.
    virtual void CliqueTitulo(TColumn& Column);

  private:
    QPrinter* m_printer = nullptr;
};

// The statement lines CliqueTitulo makes of a query's lines for a sort by one field.
QStringList SortedStatement(const QStringList& lines, const QString& fieldName);

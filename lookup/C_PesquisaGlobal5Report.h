// The multi-select lookup for reports (TF_PesquisaGlobal5Report): the word search of the
// word-search dialog over a caller's statement, an "Ativos"/"Inativos" filter when the
// statement has an active flag, and, in multiple-selection mode, a tick column whose
// ticked rows' keys come back as a list of strings.
// Exported: TParametrosPesquisa, TF_PesquisaGlobal5Report, F_PesquisaGlobal5Report.
#pragma once

#include <QColor>
#include <QStringList>
#include <QVariant>
#include <array>
#include <memory>
#include <optional>

#include "lookup/C_PesquisaBase.h"

class QCheckBox;
class QTableView;

// What the caller fills before every Open; reset after every use.
struct TParametrosPesquisa {
    QString Sql;                           // the caller's SELECT
    QVariant ResultField = 1;              // 1-based result column, not counting a leading SEL
    QVariant DefaultField = 2;             // 1-based entry of the column chooser
    QVariant DefaultOperator = 3;          // 1-based operator ("Contendo" is 3)
    QString nomeCampoAtivo;                // name of the 1/0 active column, in capitals
    pgStyle Style = pgWordSearch;          // not read: the search panel is always shown
    bool utilizaMultiplasSelecao = false;  // tick column and multiple selection
};

class ReportGridModel;

class TF_PesquisaGlobal5Report : public TF_PesquisaBase {
    Q_OBJECT
  public:
    // Columns of the grid's view: the tick column, nine data columns, the active flag.
    static constexpr int ViewColumns = 11;
    static constexpr int ActiveViewColumn = 10;

    explicit TF_PesquisaGlobal5Report(QWidget* owner = nullptr);

    TParametrosPesquisa parametrosPesquisa;

    // Lists parametrosPesquisa.Sql and returns, on OK, the text of column ResultField of
    // the current row (single selection) or of every ticked row in the query's order
    // (multiple selection; a result of exactly one row is returned ticked or not).
    // Cancel, Esc or closing: no list. An error inside is not reported: the result is no
    // list, or the list built so far when reading the chosen values failed. The
    // parameters are reset afterwards in every case.
    std::optional<QStringList> Open();

    // The colour a cell's text is painted in.
    QColor CellTextColor(int row, bool selected) const;

    // Components besides the base's (DBGrid1 is not used: cxGrid1 shows the rows).
    QWidget* pnlAtivo = nullptr;
    QCheckBox* chkAtivos = nullptr;
    QCheckBox* chkInativos = nullptr;
    QTableView* cxGrid1 = nullptr;
    QWidget* pnlMultiplasSelecao = nullptr;
    TSpeedButton* b_SelecionarTodos = nullptr;
    TSpeedButton* b_DesmarcarTodos = nullptr;
    TSpeedButton* b_InverterSelecao = nullptr;

    // Handlers.
    void FormCreate() override;
    void FormShow() override;
    void B_LocalizaClick();
    void chkAtivosClick();
    void chkInativosClick();
    void Word_SearchChange();
    void cxGrid1DBTableView1DblClick();
    void b_SelecionarTodosClick();
    void b_DesmarcarTodosClick();
    void b_InverterSelecaoClick();

  protected:
    void RunSearch() override { B_LocalizaClick(); }
    // A search starts from the caller's statement and adds the active filter's line.
    void BeforeCondition() override;
    void ExtendCondition(TStrings& sql) override;

  private:
    friend class ReportGridModel;
    enum class Tick { All, None, Invert };
    void InicializaParametros();
    void MontaConsulta(bool open);
    void setTicks(Tick tick);
    void collectResults(QStringList& out);
    QString activeLine() const;
    void followCurrentRow();  // the view's current row follows the query's

    ReportGridModel* m_model = nullptr;
    QString m_activeField;     // result column of the active flag; empty when the filter is off
    bool m_showing = false;    // the search that showing runs never accepts a single hit
    bool m_following = false;  // the view is being moved to the query's current row
};

// The one instance, created at load and freed by LibExit.
extern TF_PesquisaGlobal5Report* F_PesquisaGlobal5Report;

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

#include "lookup/LookupCommon.h"
#include "platform/ui/Form.h"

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

class TF_PesquisaGlobal5Report : public TForm {
    Q_OBJECT
  public:
    // Columns of the grid's view: the tick column, nine data columns, the active flag.
    static constexpr int ViewColumns = 11;
    static constexpr int ActiveViewColumn = 10;

    explicit TF_PesquisaGlobal5Report(QWidget* owner = nullptr);
    ~TF_PesquisaGlobal5Report() override;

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
    QString Predicado(const QString& operador, const QString& valor) const;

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
    QWidget* pnlAtivo = nullptr;
    QCheckBox* chkAtivos = nullptr;
    QCheckBox* chkInativos = nullptr;
    QRadioButton* RadioMaiuscula = nullptr;
    QRadioButton* RadioMinuscula = nullptr;
    QRadioButton* RadioIdentico = nullptr;
    QTableView* cxGrid1 = nullptr;
    QWidget* pnlMultiplasSelecao = nullptr;
    QToolButton* b_SelecionarTodos = nullptr;
    QToolButton* b_DesmarcarTodos = nullptr;
    QToolButton* b_InverterSelecao = nullptr;
    std::unique_ptr<TQuery> Query;
    std::unique_ptr<TDataSource> DataSource1;
    QMenu* PopupMenu1 = nullptr;
    QAction* Pesquisar1 = nullptr;
    QAction* OK1 = nullptr;
    QAction* Cancela1 = nullptr;
    QMenu* PopupMenu2 = nullptr;
    QAction* Localizar1 = nullptr;

    // Handlers.
    void FormCreate() override;
    void FormShow() override;
    void B_OKClick();
    void B_CancelaClick();
    void B_LocalizaClick();
    void chkAtivosClick();
    void chkInativosClick();
    void Word_SearchChange();
    bool Word_SearchKeyDown(QKeyEvent* key);
    void cxGrid1DBTableView1DblClick();
    void b_SelecionarTodosClick();
    void b_DesmarcarTodosClick();
    void b_InverterSelecaoClick();
    void Pesquisar1Click();
    void OK1Click();
    void Cancela1Click();
    void Localizar1Click();

  private:
    friend class ReportGridModel;
    enum class Tick { All, None, Invert };
    void InicializaParametros();
    void MontaConsulta(bool open);
    void setTicks(Tick tick);
    void collectResults(QStringList& out);
    QString activeLine() const;
    lookup::CaseMode caseMode() const;
    void followCurrentRow();  // the view's current row follows the query's

    ReportGridModel* m_model = nullptr;
    QString m_activeField;     // result column of the active flag; empty when the filter is off
    bool m_showing = false;    // the search that showing runs never accepts a single hit
    bool m_following = false;  // the view is being moved to the query's current row
    std::unique_ptr<lookup::PopupMenus> m_menus;
};

// The one instance, created at load and freed by LibExit.
extern TF_PesquisaGlobal5Report* F_PesquisaGlobal5Report;

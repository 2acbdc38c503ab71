// The multi-select lookup for reports, with its grid model (tick column, lazy rows).
#include "lookup/C_PesquisaGlobal5Report.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/ui/Application.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/Dialogs.h"

// Lets the user search a list and take one row or tick several, and returns the chosen values as
// text. The caller fills parametrosPesquisa; Open turns it into a statement, binds the result's
// fields to the view's columns and runs the dialog, then collectResults reads the answer before
// the parameters are reset. ReportGridModel feeds the table from the query's rows and listens to
// its events. The current row is kept equal in both directions, with m_following breaking the
// loop. Ticks are values of the SEL field, changed through Edit and Post.
TF_PesquisaGlobal5Report* F_PesquisaGlobal5Report = nullptr;

using namespace lookup;

namespace {

// Null, an invalid value and numbers other than 1 count as not ticked, so a SEL column that starts
// as null needs no preparation.
bool isTicked(const QVariant& value) {
    return value.isValid() && !value.isNull() && value.toDouble() == 1.0;
}

}  // namespace

// The view's columns over the query's rows. Each view column is bound to a result field
// (or to none); rows are read from the query only as the view asks for them. The tick
// column edits the SEL value of the query's cached row.
class ReportGridModel : public QAbstractTableModel {
  public:
    // The bindings must be set to -1 here: the array's own initialisation leaves zeros, which
    // would bind each view column to field 0.
    ReportGridModel(TF_PesquisaGlobal5Report* form, TDataSource* source)
        : QAbstractTableModel(form), m_form(form), m_source(source) {
        m_bindings.fill(-1);
        m_listener = source->AddListener([this](TDataEvent event) { dataSetEvent(event); });
    }
    ~ReportGridModel() override { m_source->RemoveListener(m_listener); }

    void ClearBindings() {
        beginResetModel();
        m_bindings.fill(-1);
        endResetModel();
    }
    // Takes a view column from 0 to ViewColumns - 1 and a 0-based field index. A result with too
    // many columns ends in the exception instead of writing outside m_bindings.
    void Bind(int viewColumn, int field) {
        if (viewColumn < 0 || viewColumn >= TF_PesquisaGlobal5Report::ViewColumns) {
            throw Exception(
                QStringLiteral("A consulta tem mais colunas do que a grade pode mostrar."));
        }
        m_bindings[viewColumn] = field;
        emit headerDataChanged(Qt::Horizontal, viewColumn, viewColumn);
    }
    int Binding(int viewColumn) const { return m_bindings.at(viewColumn); }
    bool TickCaptionEmpty = false;

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : m_rows;
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : TF_PesquisaGlobal5Report::ViewColumns;
    }

    // Reads by row number, not through the query's current record, so painting needs no SetRecNo.
    // Column 0 answers with a check state and no text; the other columns answer with text alone.
    QVariant data(const QModelIndex& index, int role) const override {
        const int field = fieldOf(index);
        if (field < 0 || index.row() >= m_rows) return {};
        const QVariant value = dataSet()->ValueAt(index.row(), field);
        if (index.column() == 0) {
            if (role == Qt::CheckStateRole) return isTicked(value) ? Qt::Checked : Qt::Unchecked;
            if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
            return {};
        }
        if (role == Qt::DisplayRole) return VarToStr(value);
        return {};
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal) return {};
        if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
        if (role != Qt::DisplayRole) return {};
        if (section == 0 && TickCaptionEmpty) return QString();
        const int field = section >= 0 && section < TF_PesquisaGlobal5Report::ViewColumns
                              ? m_bindings[section]
                              : -1;
        TDataSet* ds = dataSet();
        if (field < 0 || !ds || !ds->Active() || field >= ds->FieldCount()) return {};
        return ds->Fields(field).FieldName();
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override {
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        // Without multiple selection, column 0 has no binding, so it gets no check box.
        if (index.column() == 0 && fieldOf(index) >= 0) f |= Qt::ItemIsUserCheckable;
        return f;
    }

    // Ticks one row: view row 4 is record 5, so the query is moved there before Edit. The flag
    // done is set after Post, so a step that throws before it leaves it false, and the view is not
    // told of a change.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override {
        const int field = fieldOf(index);
        if (index.column() != 0 || role != Qt::CheckStateRole || field < 0) return false;
        bool done = false;
        Guard([&] {
            TDataSet* ds = dataSet();
            ds->SetRecNo(index.row() + 1);
            ds->Edit();
            ds->Fields(field).SetValue(value.toInt() == Qt::Checked ? 1 : 0);
            ds->Post();
            done = true;
        });
        if (done) emit dataChanged(index, index);
        return done;
    }

    // There is more to show in two cases: the query has read rows the view does not know yet, or
    // it has not reached the end of the result.
    bool canFetchMore(const QModelIndex& parent) const override {
        TDataSet* ds = dataSet();
        return !parent.isValid() && ds && ds->Active() &&
               (m_rows < ds->FetchedCount() || !ds->FetchedAll());
    }

    void fetchMore(const QModelIndex& parent) override {
        if (parent.isValid()) return;
        Guard([&] {
            TDataSet* ds = dataSet();
            // Reads from the query when the view has caught up. With 100 rows shown and 100 read,
            // up to 100 more are requested; with 100 shown and 130 read, grow just shows the 30
            // waiting.
            if (m_rows >= ds->FetchedCount()) ds->FetchMore(100);
        });
        grow();
    }

  private:
    TDataSet* dataSet() const { return m_source->DataSet(); }

    // Gives the bound field of a cell, or -1 when the column is unbound, the query is closed or
    // the binding lies beyond the current result's fields. Callers test for a negative value
    // before they touch the query.
    int fieldOf(const QModelIndex& index) const {
        if (!index.isValid() || index.column() >= TF_PesquisaGlobal5Report::ViewColumns) return -1;
        TDataSet* ds = dataSet();
        const int field = m_bindings[index.column()];
        if (!ds || !ds->Active() || field >= ds->FieldCount()) return -1;
        return field;
    }

    // Shows the rows the query has read since the view last asked.
    void grow() {
        TDataSet* ds = dataSet();
        const int fetched = ds && ds->Active() ? ds->FetchedCount() : 0;
        if (fetched <= m_rows) return;
        // The range is inclusive: going from 100 to 150 rows announces 100 to 149. Qt requires
        // m_rows to change between the begin and end calls.
        beginInsertRows({}, m_rows, fetched - 1);
        m_rows = fetched;
        endInsertRows();
    }

    // Opening and closing reset the model to no rows; grow then adds what an open query has
    // already read and does nothing for a closed one.
    void dataSetEvent(TDataEvent event) {
        switch (event) {
            case TDataEvent::deOpen:
            case TDataEvent::deClose:
                beginResetModel();
                m_rows = 0;
                endResetModel();
                grow();
                break;
            case TDataEvent::deMove:
                // The rows must be announced first, because followCurrentRow ignores a row the
                // model does not have yet.
                grow();
                m_form->followCurrentRow();
                break;
            case TDataEvent::deChange:
                grow();
                if (m_rows > 0)
                    emit dataChanged(index(0, 0),
                                     index(m_rows - 1, TF_PesquisaGlobal5Report::ViewColumns - 1));
                break;
        }
    }

    TF_PesquisaGlobal5Report* m_form;
    TDataSource* m_source;
    // Indexed by view column; holds the 0-based field index, or -1 for none.
    std::array<int, TF_PesquisaGlobal5Report::ViewColumns> m_bindings{};
    // Rows announced to the view, which can lag behind the query's FetchedCount.
    int m_rows = 0;
    int m_listener = -1;
};

namespace {

// Paints every cell on the brush of its row: the selected row white on dark blue, other
// rows black, or red for an inactive row while the active filter is offered.
class RowColourDelegate : public QStyledItemDelegate {
  public:
    explicit RowColourDelegate(TF_PesquisaGlobal5Report* form)
        : QStyledItemDelegate(form), m_form(form) {}
    // Works on a copy of the option, because the colours travel in its palette. Both text roles
    // and the highlight are replaced so that the base class, which draws the content, does not
    // bring back the theme's selection colours.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem opt(option);
        const bool selected = opt.state & QStyle::State_Selected;
        const QColor text = m_form->CellTextColor(index.row(), selected);
        const QColor brush = selected ? QColor(10, 36, 106) : opt.palette.color(QPalette::Base);
        painter->fillRect(opt.rect, brush);
        opt.palette.setColor(QPalette::Text, text);
        opt.palette.setColor(QPalette::HighlightedText, text);
        opt.palette.setColor(QPalette::Highlight, brush);
        QStyledItemDelegate::paint(painter, opt, index);
    }

  private:
    TF_PesquisaGlobal5Report* m_form;
};

}  // namespace

TF_PesquisaGlobal5Report::TF_PesquisaGlobal5Report(QWidget* owner)
    : TF_PesquisaBase(owner, QStringLiteral("F_PesquisaGlobal5Report"), 526, 380, 8, true) {
    move(209, 128);
    Query->CachedUpdates = true;  // the ticks live in the cached rows only

    QBoxLayout* panel = MakeSearchPanel(57, QBoxLayout::LeftToRight);
    QBoxLayout* radios = MakeColumnSearch(OperatorItems(), QBoxLayout::TopToBottom);
    radios->setSpacing(0);
    QObject::connect(Word_Search, &QLineEdit::textChanged, this,
                     Guarded([this](const QString&) { Word_SearchChange(); }));
    auto* left = new QVBoxLayout();
    left->setSpacing(2);
    auto* row1 = new QHBoxLayout();
    row1->addWidget(ComboBox1);
    row1->addWidget(ComboBox2);
    row1->addWidget(Word_Search);
    row1->addStretch();
    pnlAtivo = new QWidget(Panel1);
    pnlAtivo->setObjectName(QStringLiteral("pnlAtivo"));
    auto* active = new QHBoxLayout(pnlAtivo);
    active->setContentsMargins(0, 0, 0, 0);
    chkAtivos = new QCheckBox(QStringLiteral("Ativos"), pnlAtivo);
    chkInativos = new QCheckBox(QStringLiteral("Inativos"), pnlAtivo);
    chkAtivos->setChecked(true);
    // The signal is clicked, not toggled, so the setChecked calls in FormShow do not start
    // searches of their own.
    QObject::connect(chkAtivos, &QCheckBox::clicked, this,
                     Guarded([this](bool) { chkAtivosClick(); }));
    QObject::connect(chkInativos, &QCheckBox::clicked, this,
                     Guarded([this](bool) { chkInativosClick(); }));
    active->addWidget(chkAtivos);
    active->addWidget(chkInativos);
    active->addStretch();
    left->addLayout(row1);
    left->addWidget(pnlAtivo);
    panel->addLayout(left, 1);
    panel->addLayout(radios);

    m_model = new ReportGridModel(this, DataSource1.get());
    cxGrid1 = new QTableView(this);
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    cxGrid1->setModel(m_model);
    ShowNoDataText(cxGrid1);
    cxGrid1->setItemDelegate(new RowColourDelegate(this));
    cxGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    // This turns off text editors in the cells. Tick boxes still react, because the delegate
    // handles a click on a checkable item without opening an editor.
    cxGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxGrid1->verticalHeader()->setVisible(false);
    cxGrid1->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    cxGrid1->horizontalHeader()->setMinimumSectionSize(20);
    cxGrid1->setColumnWidth(0, 41);
    // The last view column stays hidden; it carries the active field's binding, from which
    // CellTextColor picks the row colour.
    cxGrid1->setColumnHidden(ActiveViewColumn, true);
    QObject::connect(cxGrid1, &QTableView::doubleClicked, this,
                     Guarded([this](const QModelIndex&) { cxGrid1DBTableView1DblClick(); }));
    // Carries the view's current row to the query: row 4 becomes record 5. It must be connected
    // after setModel, which gives the view a new selection model. Moves made by followCurrentRow
    // are skipped through m_following, and a query already on the record is left alone.
    QObject::connect(cxGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                     Guarded([this](const QModelIndex& current, const QModelIndex&) {
                         if (m_following || !current.isValid() || !Query->Active()) return;
                         if (Query->RecNo() != current.row() + 1)
                             Query->SetRecNo(current.row() + 1);
                     }));
    FormLayout()->addWidget(cxGrid1, 1);

    pnlMultiplasSelecao = new QWidget(this);
    pnlMultiplasSelecao->setObjectName(QStringLiteral("pnlMultiplasSelecao"));
    pnlMultiplasSelecao->setFixedHeight(25);
    auto* ticks = new QHBoxLayout(pnlMultiplasSelecao);
    ticks->setContentsMargins(2, 0, 2, 0);
    ticks->setSpacing(0);
    const auto tickButton = [this](const char* name, const QString& glyph, const QString& hint,
                                   void (TF_PesquisaGlobal5Report::*handler)()) {
        auto* b = new TSpeedButton(pnlMultiplasSelecao, glyph);
        b->setObjectName(QLatin1String(name));
        b->SetHint(hint);
        b->OnClick = [this, handler](QObject*) { (this->*handler)(); };
        return b;
    };
    b_SelecionarTodos = tickButton("b_SelecionarTodos", QStringLiteral("\u2611"),
                                   QStringLiteral("Selecionar Todos"),
                                   &TF_PesquisaGlobal5Report::b_SelecionarTodosClick);
    b_DesmarcarTodos =
        tickButton("b_DesmarcarTodos", QStringLiteral("\u2610"), QStringLiteral("Desmarcar Todos"),
                   &TF_PesquisaGlobal5Report::b_DesmarcarTodosClick);
    b_InverterSelecao = tickButton("b_InverterSelecao", QStringLiteral("\u21C4"),
                                   QStringLiteral("Inverter Seleção"),
                                   &TF_PesquisaGlobal5Report::b_InverterSelecaoClick);
    for (TSpeedButton* b : {b_SelecionarTodos, b_DesmarcarTodos, b_InverterSelecao}) {
        b->setFixedSize(28, 27);
        ticks->addWidget(b);
    }
    ticks->addStretch();
    FormLayout()->addWidget(pnlMultiplasSelecao);

    MakeMenus(QStringLiteral("&Localizar"), QStringLiteral("Localizar"), {this}, Word_Search,
              cxGrid1);

    Created();
}

// The opposite direction: brings the view to the query's current record, so record 5 selects row
// 4. Rows not yet announced by the model are ignored.
void TF_PesquisaGlobal5Report::followCurrentRow() {
    if (!cxGrid1 || !Query->Active() || Query->IsEmpty()) return;
    const int row = Query->RecNo() - 1;
    if (row < 0 || row >= m_model->rowCount()) return;
    if (cxGrid1->currentIndex().row() == row) return;
    m_following = true;
    // Keeps the user's column; with no current cell it takes column 1, since column 0 is the tick
    // column and may be hidden.
    const int column = cxGrid1->currentIndex().isValid() ? cxGrid1->currentIndex().column() : 1;
    cxGrid1->setCurrentIndex(m_model->index(row, column));
    m_following = false;
}

void TF_PesquisaGlobal5Report::InicializaParametros() {
    parametrosPesquisa = TParametrosPesquisa();
}

void TF_PesquisaGlobal5Report::FormCreate() { InicializaParametros(); }

// Rebuilds the statement from parametrosPesquisa.Sql with bare markers, which drops conditions and
// sorting added earlier. With open false the query stays closed, so the caller can complete the
// statement first.
void TF_PesquisaGlobal5Report::MontaConsulta(bool open) {
    Query->Close();
    Query->SQL.Assign({QStringLiteral("SELECT T.*  FROM ("), parametrosPesquisa.Sql,
                       QStringLiteral(") T "), kWhereMarker, kOrderMarker});
    if (open) Query->Open();
}

// Gives no value on Cancel and a list on OK, so an OK with nothing ticked, an empty list, can be
// told from Cancel. The parameters are reset on the way out, so the caller must fill them again
// before each call.
std::optional<QStringList> TF_PesquisaGlobal5Report::Open() {
    std::optional<QStringList> result;
    try {
        TParametrosPesquisa& p = parametrosPesquisa;
        const bool multiple = p.utilizaMultiplasSelecao;
        pnlMultiplasSelecao->setVisible(multiple);
        cxGrid1->setColumnHidden(0, !multiple);

        if (p.nomeCampoAtivo.isEmpty() && p.Sql.toUpper().contains(QLatin1String("ATIVO"))) {
            p.nomeCampoAtivo = QStringLiteral("ATIVO");
        }
        const bool activeFilter = !p.nomeCampoAtivo.isEmpty();
        pnlAtivo->setVisible(activeFilter);
        m_activeField.clear();

        // The opening has to come before the binding below, which takes field names and positions
        // from the open result.
        MontaConsulta(true);
        B_Localiza->setVisible(true);
        Panel1->setVisible(true);
        Pesquisar1->setEnabled(true);

        m_model->ClearBindings();
        m_model->TickCaptionEmpty = multiple;
        ComboBox1->clear();
        if (activeFilter) {
            if (TField* f = Query->FindField(p.nomeCampoAtivo))
                m_model->Bind(ActiveViewColumn, f->Index());
            m_activeField = p.nomeCampoAtivo;
        }
        int activePos = -1;
        int selPos = -1;
        for (int i = 0; i < Query->FieldCount(); ++i) {
            const QString name = Query->Fields(i).FieldName();
            ComboBox1->addItem(name);
            // The field name in the parameters must be in capitals to match here. The result's own
            // spelling then goes to m_activeField, which activeLine quotes.
            if (name.toUpper() == p.nomeCampoAtivo) {
                activePos = i;
                m_activeField = name;
            }
            // With ticks, field i goes to view column i, so SEL must be the first field to land on
            // the tick column. Without ticks, the fields move one to the right and column 0 stays
            // unbound: field 2 is shown in column 3.
            if (multiple) {
                if (name.toUpper() == QLatin1String("SEL")) selPos = i;
                m_model->Bind(i, i);
            } else {
                m_model->Bind(i + 1, i);
            }
        }
        if (activePos >= 0) {
            ComboBox1->removeItem(activePos);
            // Removing an item shifts those after it: with the active field at 1 and SEL at 3, SEL
            // is now at 2.
            if (selPos > activePos) --selPos;
        }
        const int n = ComboBox1->count();
        // For SEL, COD, NOME, ATIVO with ticks, n is 3 once ATIVO is removed, so the last shown
        // column is 2 and ATIVO in column 3 is hidden. This relies on the active field being the
        // last one.
        const int lastShown = multiple ? n - 1 : n;
        for (int c = 1; c < ActiveViewColumn; ++c) cxGrid1->setColumnHidden(c, c > lastShown);
        cxGrid1->setColumnHidden(ActiveViewColumn, true);
        QHeaderView* header = cxGrid1->horizontalHeader();
        if (n > 3) {
            header->setSectionResizeMode(QHeaderView::Interactive);
            header->setStretchLastSection(false);
            cxGrid1->resizeColumnsToContents();
            if (cxGrid1->columnWidth(1) < 50) cxGrid1->setColumnWidth(1, 50);
        } else {
            header->setSectionResizeMode(QHeaderView::Stretch);
        }
        // Must follow the calls above: setting a mode for the whole header includes column 0, and
        // fitting to contents changes its width.
        header->setSectionResizeMode(0, QHeaderView::Fixed);
        cxGrid1->setColumnWidth(0, 41);
        // SEL leaves the chooser only now because n above counts it. Preselect then works on a
        // list without SEL and the active field.
        if (selPos >= 0) ComboBox1->removeItem(selPos);
        Preselect(p.DefaultField.toInt(), p.DefaultOperator.toInt());

        if (ShowModal() == mrOk) {
            result = QStringList();
            // Needs the query still open and the parameters still filled, so it runs before the
            // two lines that clear them.
            collectResults(*result);
        }
        InicializaParametros();
        Query->Close();
    } catch (...) {
        InicializaParametros();
        Query->Close();
    }
    return result;
}

// Without multiple selection, the list gets exactly one text, empty for an empty result. With it,
// the list gets one text for each ticked row, or the only row's text whether ticked or not.
void TF_PesquisaGlobal5Report::collectResults(QStringList& out) {
    const bool multiple = parametrosPesquisa.utilizaMultiplasSelecao;
    // The result column does not count a leading SEL column.
    const int index = parametrosPesquisa.ResultField.toInt() - 1 + (multiple ? 1 : 0);
    // The range is checked when a value is wanted, so an empty result raises no error for a wrong
    // ResultField.
    const auto text = [&]() -> QString {
        if (index < 0 || index >= Query->FieldCount()) {
            throw Exception(QStringLiteral("Coluna de resultado fora do intervalo."));
        }
        return VarToStr(Query->Fields(index).Value());
    };
    if (!Query->Active()) return;
    if (!multiple) {
        out.append(Query->IsEmpty() ? QString() : text());
        return;
    }
    if (Query->IsEmpty()) return;
    if (HasSingleRow(*Query)) {
        out.append(text());
        return;
    }
    TField& sel = Query->FieldByName(QStringLiteral("SEL"));
    // Walks the whole result through the query, so ticked rows count even if the view has not
    // shown them. The reference sel is taken once and read again after each move.
    for (Query->First(); !Query->Eof(); Query->Next()) {
        if (isTicked(sel.Value())) out.append(text());
    }
}

QColor TF_PesquisaGlobal5Report::CellTextColor(int row, bool selected) const {
    if (selected) return Qt::white;
    // isHidden tells whether Open hid the panel; isVisible would also be false while the dialog
    // itself is not on screen.
    if (pnlAtivo->isHidden()) return Qt::black;
    const int field = m_model->Binding(ActiveViewColumn);
    if (field < 0 || !Query->Active() || row >= Query->FetchedCount()) return Qt::black;
    // The value is compared as text: "1" is black, and anything else, such as "0", is red.
    return VarToStr(Query->ValueAt(row, field)) == QLatin1String("1") ? QColor(Qt::black)
                                                                      : QColor(Qt::red);
}

QString TF_PesquisaGlobal5Report::activeLine() const {
    if (pnlAtivo->isHidden()) return {};
    const bool ativos = chkAtivos->isChecked();
    const bool inativos = chkInativos->isChecked();
    // Both boxes ticked means no restriction. With just "Ativos" ticked the line asks for 1, with
    // just "Inativos" for 0; B_LocalizaClick has already turned away the case of neither. The line
    // begins with AND, so it needs a condition before it.
    if (ativos && inativos) return QString();
    return QStringLiteral(" AND ") + QuotedIdentifier(m_activeField) +
           (ativos ? QStringLiteral(" = 1 ") : QStringLiteral(" = 0 "));
}

void TF_PesquisaGlobal5Report::FormShow() {
    Word_Search->setFocus();
    Word_Search->selectAll();
    chkAtivos->setChecked(true);
    chkInativos->setChecked(false);
    // The modal loop starts after showing with no result, so a single hit found here
    // leaves the dialog open on that row.
    m_showing = true;
    // The destructor clears m_showing even when the search below throws; otherwise later searches
    // would no longer accept a single hit.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{m_showing};
    B_LocalizaClick();
}

void TF_PesquisaGlobal5Report::B_LocalizaClick() {
    if (!pnlAtivo->isHidden() && !chkAtivos->isChecked() && !chkInativos->isChecked()) {
        MessageDlg(QStringLiteral("Informe uma das situações, \"Ativo\" ou \"Inativo\" !"),
                   mtInformation, mbOK);
        Abort();
    }
    SearchByColumn();
    // The search that showing runs never accepts a single hit.
    if (!m_showing) AcceptSingleHit();
}

// Starts the search from the plain statement, so the condition of the last search does not remain
// beside the new one.
void TF_PesquisaGlobal5Report::BeforeCondition() { MontaConsulta(false); }

// Adds the active filter when its panel is in use. With both boxes ticked the added line is empty
// and the SQL keeps its meaning.
void TF_PesquisaGlobal5Report::ExtendCondition(TStrings& sql) {
    if (pnlAtivo->isHidden()) return;
    QStringList lines = sql.Lines();
    lines.append(activeLine());
    sql.Assign(lines);
}

void TF_PesquisaGlobal5Report::chkAtivosClick() { B_LocalizaClick(); }

void TF_PesquisaGlobal5Report::chkInativosClick() { B_LocalizaClick(); }

// Emptying the box leaves the button as it is, so a search without text remains possible once the
// button is enabled.
void TF_PesquisaGlobal5Report::Word_SearchChange() {
    if (!Word_Search->text().isEmpty()) B_Localiza->setEnabled(true);
}

void TF_PesquisaGlobal5Report::cxGrid1DBTableView1DblClick() {
    if (!Query->Active() || Query->IsEmpty()) return;
    // The row is ticked before OK so that collectResults finds it. Rows ticked earlier are
    // returned along with it.
    if (parametrosPesquisa.utilizaMultiplasSelecao) {
        Query->Edit();
        Query->FieldByName(QStringLiteral("SEL")).SetValue(1);
        Query->Post();
    }
    B_OKClick();
}

// Visits the rows of the whole result, not just those on screen, and posts a new SEL value for
// each; on an empty or closed query it does nothing.
void TF_PesquisaGlobal5Report::setTicks(Tick tick) {
    if (!Query->Active() || Query->IsEmpty()) return;
    const int current = Query->RecNo();
    Query->First();
    while (!Query->Eof()) {
        if (!Query->Active()) Query->Open();
        TField& sel = Query->FieldByName(QStringLiteral("SEL"));
        const bool ticked = isTicked(sel.Value());
        Query->Edit();
        // Invert writes the opposite of the value read before Edit: 1 becomes 0, while 0 or null
        // becomes 1.
        sel.SetValue(tick == Tick::All ? 1 : tick == Tick::None ? 0 : (ticked ? 0 : 1));
        Query->Post();
        Query->Next();
    }
    // The walk leaves the query at its end, so the saved record number brings back the user's row.
    Query->SetRecNo(current);
}

void TF_PesquisaGlobal5Report::b_SelecionarTodosClick() { setTicks(Tick::All); }

void TF_PesquisaGlobal5Report::b_DesmarcarTodosClick() { setTicks(Tick::None); }

void TF_PesquisaGlobal5Report::b_InverterSelecaoClick() { setTicks(Tick::Invert); }

// The base window of the lookup dialogs.
#include "lookup/C_PesquisaBase.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QVBoxLayout>

#include "platform/core/Exception.h"
#include "platform/ui/Application.h"

using namespace lookup;

// Builds the frame shared by the lookup dialogs and carries their searches from the controls to
// the query. A derived constructor calls MakeSearchPanel() before MakeColumnSearch(), which needs
// Panel1, and MakeMenus() once the controls it attaches to exist. Buttons, menu items and keys all
// end in RunSearch(), B_OKClick() or B_CancelaClick(). The shared state is Query: searches and
// title clicks edit its SQL and reopen it, and CurrentValue() reads the accepted row from it.
TF_PesquisaBase::TF_PesquisaBase(QWidget* owner, const QString& name, int width, int height,
                                 int divider, bool localiza)
    : TForm(owner) {
    setObjectName(name);
    SetCaption(QStringLiteral("Pesquisa "));
    setFont(MsSansSerif());
    SetClientSize(width, height);

    // The data source keeps working on this query, so the query is made first; as the later
    // member, the data source is also destroyed before it.
    Query = std::make_unique<TQuery>();
    DataSource1 = std::make_unique<TDataSource>(Query.get());

    m_layout = MakeToolBarPanel(this);
    B_OK = AddButton("B_OK", QStringLiteral("&OK"));
    B_OK->OnClick = [this](QObject*) { B_OKClick(); };
    B_Cancela = AddButton("B_Cancela", QStringLiteral("&Cancela"));
    B_Cancela->OnClick = [this](QObject*) { B_CancelaClick(); };
    if (divider > 0) ToolBar1->AddDivider(divider, QStringLiteral("ToolButton1"));
    if (localiza) {
        B_Localiza = AddButton("B_Localiza", QStringLiteral("&Localizar"));
        // RunSearch() is pure virtual in this class. The lambda calls it only on a click, when the
        // derived dialog is fully constructed.
        B_Localiza->OnClick = [this](QObject*) { RunSearch(); };
        B_Localiza->setEnabled(false);
    }
    B_Tabela = AddButton("B_Tabela", QStringLiteral("&Tabela"));
    B_Tabela->setVisible(false);
}

TF_PesquisaBase::~TF_PesquisaBase() {
    // The controls and the grid's model read the data source and the query, so they go
    // first; then the menus' key filter; the query is closed last.
    for (QWidget* control : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete control;
    for (auto* model : findChildren<QAbstractItemModel*>(Qt::FindDirectChildrenOnly)) delete model;
    // The grid died in the loop above; both pointers are cleared so that they do not dangle during
    // the rest of the teardown.
    DBGrid1 = nullptr;
    m_resultGrid = nullptr;
    m_menus.reset();
    Query->Close();
}

QString TF_PesquisaBase::Predicado(const QString& operador, const QString& valor) const {
    return Predicate(operador, valor);
}

QBoxLayout* TF_PesquisaBase::MakeSearchPanel(int height, QBoxLayout::Direction direction) {
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(height);
    auto* box = new QBoxLayout(direction, Panel1);
    box->setContentsMargins(4, 2, 4, 2);
    m_layout->addWidget(Panel1);
    return box;
}

// Only the case buttons are put in a layout here. The caller has to place the two choosers and the
// search box itself, and also the returned box, which has no parent yet. ComboBox1 stays empty
// until FillColumnChooser() runs on an open query.
QBoxLayout* TF_PesquisaBase::MakeColumnSearch(const QStringList& operators,
                                              QBoxLayout::Direction radios) {
    ComboBox1 = new QComboBox(Panel1);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setFixedWidth(145);
    ComboBox2 = new QComboBox(Panel1);
    ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
    ComboBox2->setFixedWidth(81);
    ComboBox2->addItems(operators);
    Word_Search = new QLineEdit(Panel1);
    Word_Search->setObjectName(QStringLiteral("Word_Search"));
    Word_Search->setFixedWidth(196);
    const CaseRadios cases = MakeCaseRadios(Panel1);
    RadioMaiuscula = cases.maiuscula;
    RadioMinuscula = cases.minuscula;
    RadioIdentico = cases.identico;
    auto* box = new QBoxLayout(radios);
    for (QRadioButton* radio : {RadioMaiuscula, RadioMinuscula, RadioIdentico})
        box->addWidget(radio);
    return box;
}

void TF_PesquisaBase::MakeDBGrid() {
    // The handlers are called through this, so a title click reaches the override of a derived
    // dialog.
    DBGrid1 = NewResultGrid(
        this, DataSource1.get(), [this] { DBGrid1DblClick(); },
        [this](TColumn& column) { DBGrid1TitleClick(column); });
    // The stretch of 1 gives the grid the height left over by the fixed search panel, also when
    // the window is resized.
    m_layout->addWidget(DBGrid1, 1);
}

void TF_PesquisaBase::MakeMenus(const QString& pesquisar, const QString& localizar,
                                std::initializer_list<QWidget*> gridMenuOn, QWidget* searchMenuOn,
                                QAbstractItemView* resultGrid) {
    m_resultGrid = resultGrid;
    m_menus = std::make_unique<PopupMenus>(this);
    PopupMenu1 = new QMenu(this);
    Pesquisar1 = AddMenuItem(PopupMenu1, pesquisar, Qt::Key_F3, [this] { Pesquisar1Click(); });
    PopupMenu1->addSeparator();
    OK1 = AddMenuItem(PopupMenu1, QStringLiteral("OK"), Qt::Key_Return, [this] { OK1Click(); });
    Cancela1 = AddMenuItem(PopupMenu1, QStringLiteral("Cancela"), Qt::Key_Escape,
                           [this] { Cancela1Click(); });
    PopupMenu2 = new QMenu(this);
    // Enter is the shortcut in both menus, and the control it is pressed on decides its meaning:
    // on those in gridMenuOn it accepts the row, on searchMenuOn it searches.
    Localizar1 = AddMenuItem(PopupMenu2, localizar, Qt::Key_Return, [this] { Localizar1Click(); });
    for (QWidget* control : gridMenuOn) m_menus->Attach(control, PopupMenu1);
    m_menus->Attach(searchMenuOn, PopupMenu2);
    // Going through the virtual method lets a derived dialog decide which of the remaining keys to
    // swallow.
    m_menus->OnUnhandledKey = [this](QWidget* target, QKeyEvent* key) {
        return UnhandledKey(target, key);
    };
}

bool TF_PesquisaBase::UnhandledKey(QWidget* target, QKeyEvent* key) {
    return target == Word_Search && Word_SearchKeyDown(key);
}

void TF_PesquisaBase::B_OKClick() { SetModalResult(mrOk); }

void TF_PesquisaBase::B_CancelaClick() { SetModalResult(mrCancel); }

void TF_PesquisaBase::DBGrid1DblClick() { B_OKClick(); }

void TF_PesquisaBase::DBGrid1TitleClick(TColumn& Column) {
    WaitCursor wait;
    ReplaceOrder(Query->SQL, Column.FieldName);
    Query->Open();
}

bool TF_PesquisaBase::Word_SearchKeyDown(QKeyEvent* key) {
    // Qt reports the main Enter key as Key_Return and the one on the numeric keypad as Key_Enter,
    // so both are accepted.
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
    RunSearch();
    return true;
}

void TF_PesquisaBase::Pesquisar1Click() { RunSearch(); }

void TF_PesquisaBase::OK1Click() { B_OKClick(); }

void TF_PesquisaBase::Cancela1Click() { B_CancelaClick(); }

void TF_PesquisaBase::Localizar1Click() {
    // If the search ends in Abort(), as AcceptSingleHit() does for two or more rows, the exception
    // leaves this method before the focus moves to the grid.
    RunSearch();
    if (m_resultGrid) m_resultGrid->setFocus();
}

void TF_PesquisaBase::OpenStatement(const QStringList& lines) {
    // The query is closed before its text is replaced, so no open result belongs to a statement
    // that is no longer there.
    Query->Close();
    Query->SQL.Assign(lines);
    Query->Open();
}

void TF_PesquisaBase::FillColumnChooser() {
    ComboBox1->clear();
    // Entry i of the chooser is field i of the result; Preselect() relies on this when it turns a
    // field position into an index.
    for (int i = 0; i < Query->FieldCount(); ++i) ComboBox1->addItem(Query->Fields(i).FieldName());
}

void TF_PesquisaBase::Preselect(int field, int op) {
    // With five columns, field 3 selects index 2, while 0 and 6 give -1, which is no selection.
    // The list must be filled beforehand, because its count sets the upper limit.
    ComboBox1->setCurrentIndex(field >= 1 && field <= ComboBox1->count() ? field - 1 : -1);
    ComboBox2->setCurrentIndex(op >= 1 && op <= ComboBox2->count() ? op - 1 : -1);
}

void TF_PesquisaBase::SearchByColumn() {
    WaitCursor wait;
    // This hook runs while the statement still has its previous condition; ExtendCondition() runs
    // after the new one is in place and before the query opens, so what it adds takes part in this
    // search.
    BeforeCondition();
    ReplaceCondition(Query->SQL,
                     ConditionLine(ComboBox1->currentText(), ComboBox2->currentText(),
                                   Word_Search->text(), CaseModeOf(RadioMinuscula, RadioIdentico)));
    ExtendCondition(Query->SQL);
    Query->Open();
}

void TF_PesquisaBase::FocusSearchOrGrid(bool search) {
    if (search) {
        Word_Search->setFocus();
        Word_Search->selectAll();
    } else if (m_resultGrid) {
        m_resultGrid->setFocus();
    }
}

void TF_PesquisaBase::AcceptSingleHit() {
    // Testing for an empty result first leaves only one row or several for the test below.
    if (Query->IsEmpty()) return;
    if (HasSingleRow(*Query)) {
        B_OKClick();
        return;
    }
    // Two or more rows: the action that started the search ends here, so the focus stays
    // in the search box for a refined search.
    Abort();
}

QVariant TF_PesquisaBase::CurrentValue(int resultField) const {
    // The empty list is handled before the range check, so a wrong resultField throws only when
    // there is a row to read. Positions count from 1: with four columns, 4 reads Fields(3) and 5
    // throws.
    if (!Query->Active() || Query->IsEmpty()) return {};
    if (resultField < 1 || resultField > Query->FieldCount()) {
        throw Exception(QStringLiteral("Coluna de resultado %1 fora do intervalo 1 a %2.")
                            .arg(resultField)
                            .arg(Query->FieldCount()));
    }
    return Query->Fields(resultField - 1).Value();
}

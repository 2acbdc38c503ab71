// The second-generation word-search lookup dialog.
#include "lookup/C_PesquisaGlobal2.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/ui/Application.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialogs.h"

TF_PesquisaGlobal2* F_PesquisaGlobal2 = nullptr;

using namespace lookup;

TF_PesquisaGlobal2::TF_PesquisaGlobal2(QWidget* owner) : TForm(owner) {
    setObjectName(QStringLiteral("F_PesquisaGlobal2"));
    SetCaption(QStringLiteral("Pesquisa "));
    setFont(MsSansSerif());
    SetClientSize(705, 440);
    Position = poScreenCenter;

    Query = std::make_unique<TQuery>();
    DataSource1 = std::make_unique<TDataSource>(Query.get());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Panel_ToolBar = MakeToolBar(this);
    auto* bar = static_cast<QHBoxLayout*>(Panel_ToolBar->layout());
    B_OK = MakeSpeedButton(Panel_ToolBar, QStringLiteral("&OK"), [this] { B_OKClick(); });
    B_Cancela =
        MakeSpeedButton(Panel_ToolBar, QStringLiteral("&Cancela"), [this] { B_CancelaClick(); });
    B_Tabela = MakeSpeedButton(Panel_ToolBar, QStringLiteral("&Tabela"), nullptr);
    B_Tabela->setVisible(false);
    bar->addWidget(B_OK);
    bar->addWidget(B_Cancela);
    bar->addSpacing(8);
    bar->addWidget(B_Tabela);
    bar->addStretch();
    layout->addWidget(Panel_ToolBar);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(51);
    auto* rows = new QVBoxLayout(Panel1);
    rows->setContentsMargins(4, 2, 4, 2);
    rows->setSpacing(2);
    auto* row1 = new QHBoxLayout();
    ComboBox1 = new QComboBox(Panel1);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setFixedWidth(145);
    ComboBox2 = new QComboBox(Panel1);
    ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
    ComboBox2->setFixedWidth(81);
    ComboBox2->addItems(OperatorItems2());
    Word_Search = new QLineEdit(Panel1);
    Word_Search->setObjectName(QStringLiteral("Word_Search"));
    Word_Search->setFixedWidth(196);
    row1->addWidget(ComboBox1);
    row1->addWidget(ComboBox2);
    row1->addWidget(Word_Search);
    row1->addStretch();
    auto* row2 = new QHBoxLayout();
    RadioMaiuscula = new QRadioButton(QStringLiteral("&Maiúsculas"), Panel1);
    RadioMinuscula = new QRadioButton(QStringLiteral("Mi&núsculas"), Panel1);
    RadioIdentico = new QRadioButton(QStringLiteral("&Idêntico"), Panel1);
    RadioMaiuscula->setChecked(true);
    B_Pesquisa =
        MakeSpeedButton(Panel1, QStringLiteral("&Pesquisar"), [this] { B_PesquisaClick(); });
    B_Pesquisa->setFixedWidth(80);
    row2->addWidget(RadioMaiuscula);
    row2->addWidget(RadioMinuscula);
    row2->addWidget(RadioIdentico);
    row2->addStretch();
    row2->addWidget(B_Pesquisa);
    rows->addLayout(row1);
    rows->addLayout(row2);
    layout->addWidget(Panel1);
    setTabOrder(ComboBox1, ComboBox2);
    setTabOrder(ComboBox2, Word_Search);
    setTabOrder(Word_Search, RadioMinuscula);
    setTabOrder(RadioMinuscula, RadioMaiuscula);
    setTabOrder(RadioMaiuscula, RadioIdentico);

    DBGrid1 = NewResultGrid(
        this, DataSource1.get(), [this] { DBGrid1DblClick(); },
        [this](TColumn& column) { DBGrid1TitleClick(column); });
    layout->addWidget(DBGrid1, 1);

    m_menus = std::make_unique<PopupMenus>(this);
    PopupMenu1 = new QMenu(this);
    Pesquisar1 = AddMenuItem(PopupMenu1, QStringLiteral("&Pesquisar"), Qt::Key_F3,
                             [this] { Pesquisar1Click(); });
    PopupMenu1->addSeparator();
    OK1 = AddMenuItem(PopupMenu1, QStringLiteral("OK"), Qt::Key_Return, [this] { OK1Click(); });
    Cancela1 = AddMenuItem(PopupMenu1, QStringLiteral("Cancela"), Qt::Key_Escape,
                           [this] { Cancela1Click(); });
    PopupMenu2 = new QMenu(this);
    Localizar1 = AddMenuItem(PopupMenu2, QStringLiteral("&Localizar"), Qt::Key_Return,
                             [this] { Localizar1Click(); });
    m_menus->Attach(this, PopupMenu1);
    m_menus->Attach(DBGrid1, PopupMenu1);
    m_menus->Attach(Panel1, PopupMenu2);
    m_menus->OnUnhandledKey = [this](QWidget* target, QKeyEvent* key) {
        if (target == Word_Search) return Word_SearchKeyDown(key);
        if (target == DBGrid1) return DBGrid1KeyDown(key);
        return false;
    };

    Created();
}

TF_PesquisaGlobal2::~TF_PesquisaGlobal2() {
    // Controls go before the members they read (the data source, the query); Free may
    // have deleted them already.
    const auto controls = findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* control : controls) delete control;
    DBGrid1 = nullptr;
    m_menus.reset();
    if (Query) Query->Close();
}

CaseMode TF_PesquisaGlobal2::caseMode() const {
    if (RadioMinuscula->isChecked()) return CaseMode::Lower;
    if (RadioIdentico->isChecked()) return CaseMode::Exact;
    return CaseMode::Upper;
}

QString TF_PesquisaGlobal2::Predicado(const QString& operador, const QString& valor) const {
    return Predicate(operador, valor);
}

QVariant TF_PesquisaGlobal2::Open(const QString& SQL, int ResultField, int DefaultField,
                                  int DefaultOperator, pgStyle Style) {
    struct CloseQuery {
        TQuery* q;
        ~CloseQuery() { q->Close(); }
    } closeQuery{Query.get()};

    Query->Close();
    Query->SQL.Assign(
        {QStringLiteral("SELECT * FROM ("), SQL, QStringLiteral(")"), kWhereMarker, kOrderMarker});
    Query->Open();

    const bool search = Style == pgWordSearch;
    Panel1->setVisible(search);
    B_Pesquisa->setVisible(search);
    Pesquisar1->setEnabled(search);
    if (search) {
        ComboBox1->clear();
        for (int i = 0; i < Query->FieldCount(); ++i)
            ComboBox1->addItem(Query->Fields(i).FieldName());
        ComboBox1->setCurrentIndex(
            DefaultField >= 1 && DefaultField <= ComboBox1->count() ? DefaultField - 1 : -1);
        ComboBox2->setCurrentIndex(DefaultOperator >= 1 && DefaultOperator <= ComboBox2->count()
                                       ? DefaultOperator - 1
                                       : -1);
    }

    QVariant result;
    if (ShowModal() == mrOk && Query->Active() && !Query->IsEmpty()) {
        if (ResultField < 1 || ResultField > Query->FieldCount()) {
            throw Exception(QStringLiteral("Coluna de resultado %1 fora do intervalo 1 a %2.")
                                .arg(ResultField)
                                .arg(Query->FieldCount()));
        }
        result = Query->Fields(ResultField - 1).Value();
    }
    return result;
}

void TF_PesquisaGlobal2::FormShow() {
    if (Panel1->isVisible()) {
        Word_Search->setFocus();
        Word_Search->selectAll();
    } else {
        DBGrid1->setFocus();
    }
}

void TF_PesquisaGlobal2::B_OKClick() { SetModalResult(mrOk); }

void TF_PesquisaGlobal2::B_CancelaClick() { SetModalResult(mrCancel); }

void TF_PesquisaGlobal2::B_PesquisaClick() {
    WaitCursor wait;
    ReplaceCondition(Query->SQL, ConditionLine(ComboBox1->currentText(), ComboBox2->currentText(),
                                               Word_Search->text(), caseMode()));
    Query->Open();
}

void TF_PesquisaGlobal2::DBGrid1DblClick() { B_OKClick(); }

void TF_PesquisaGlobal2::DBGrid1TitleClick(TColumn& Column) {
    WaitCursor wait;
    ReplaceOrder(Query->SQL, Column.FieldName);
    Query->Open();
}

bool TF_PesquisaGlobal2::DBGrid1KeyDown(QKeyEvent* key) {
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
    B_OKClick();
    return true;
}

bool TF_PesquisaGlobal2::Word_SearchKeyDown(QKeyEvent* key) {
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
    B_PesquisaClick();
    return true;
}

void TF_PesquisaGlobal2::Pesquisar1Click() { B_PesquisaClick(); }

void TF_PesquisaGlobal2::OK1Click() { B_OKClick(); }

void TF_PesquisaGlobal2::Cancela1Click() { B_CancelaClick(); }

void TF_PesquisaGlobal2::Localizar1Click() {
    B_PesquisaClick();
    DBGrid1->setFocus();
}

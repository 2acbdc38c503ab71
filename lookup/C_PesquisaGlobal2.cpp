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

    const ToolBar toolBar = MakeLookupToolBar(
        this, [this] { B_OKClick(); }, [this] { B_CancelaClick(); }, 8);
    Panel_ToolBar = toolBar.panel;
    B_OK = toolBar.ok;
    B_Cancela = toolBar.cancela;
    B_Tabela = toolBar.tabela;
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
    const CaseRadios cases = MakeCaseRadios(Panel1);
    RadioMaiuscula = cases.maiuscula;
    RadioMinuscula = cases.minuscula;
    RadioIdentico = cases.identico;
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
    const Menus menus = MakeLookupMenus(
        this, QStringLiteral("&Pesquisar"), [this] { Pesquisar1Click(); }, [this] { OK1Click(); },
        [this] { Cancela1Click(); }, QStringLiteral("&Localizar"), [this] { Localizar1Click(); });
    PopupMenu1 = menus.grid;
    Pesquisar1 = menus.pesquisar;
    OK1 = menus.ok;
    Cancela1 = menus.cancela;
    PopupMenu2 = menus.search;
    Localizar1 = menus.localizar;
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
    DestroyLookupParts(this, m_menus, Query.get(), [this] { DBGrid1 = nullptr; });
}

CaseMode TF_PesquisaGlobal2::caseMode() const { return CaseModeOf(RadioMinuscula, RadioIdentico); }

QString TF_PesquisaGlobal2::Predicado(const QString& operador, const QString& valor) const {
    return Predicate(operador, valor);
}

QVariant TF_PesquisaGlobal2::Open(const QString& SQL, int ResultField, int DefaultField,
                                  int DefaultOperator, pgStyle Style) {
    const QueryCloser closeQuery(Query.get());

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

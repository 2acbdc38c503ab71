// The word-search lookup dialog.
#include "lookup/C_PesquisaGlobal5.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFrame>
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

TF_PesquisaGlobal5* F_PesquisaGlobal5 = nullptr;

using namespace lookup;

TF_PesquisaGlobal5::TF_PesquisaGlobal5(QWidget* owner) : TForm(owner) {
    setObjectName(QStringLiteral("F_PesquisaGlobal5"));
    SetCaption(QStringLiteral("Pesquisa "));
    setFont(MsSansSerif());
    SetClientSize(540, 438);
    move(209, 128);

    Query = std::make_unique<TQuery>();
    Query->AfterOpen = [this](TDataSet& ds) { QueryAfterOpen(ds); };
    DataSource1 = std::make_unique<TDataSource>(Query.get());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    const ToolBar toolBar = MakeLookupToolBar(
        this, [this] { B_OKClick(); }, [this] { B_CancelaClick(); }, 0,
        [this] { B_LocalizaClick(); });
    Panel_ToolBar = toolBar.panel;
    B_OK = toolBar.ok;
    B_Cancela = toolBar.cancela;
    B_Localiza = toolBar.localiza;
    B_Tabela = toolBar.tabela;
    layout->addWidget(Panel_ToolBar);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(54);
    auto* panel = new QHBoxLayout(Panel1);
    panel->setContentsMargins(4, 2, 4, 2);
    ComboBox1 = new QComboBox(Panel1);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setFixedWidth(145);
    ComboBox2 = new QComboBox(Panel1);
    ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
    ComboBox2->setFixedWidth(81);
    ComboBox2->addItems(OperatorItems());
    Word_Search = new QLineEdit(Panel1);
    Word_Search->setObjectName(QStringLiteral("Word_Search"));
    Word_Search->setFixedWidth(196);
    QObject::connect(Word_Search, &QLineEdit::textChanged, this,
                     Guarded([this](const QString&) { Word_SearchChange(); }));
    auto* radios = new QVBoxLayout();
    radios->setSpacing(0);
    const CaseRadios cases = MakeCaseRadios(Panel1);
    RadioMaiuscula = cases.maiuscula;
    RadioMinuscula = cases.minuscula;
    RadioIdentico = cases.identico;
    for (QRadioButton* radio : {RadioMaiuscula, RadioMinuscula, RadioIdentico}) {
        const QFont font = ScreenFont(QStringLiteral("Tahoma"), 9, true);
        radio->setFont(font);
        radios->addWidget(radio);
    }
    panel->addWidget(ComboBox1);
    panel->addWidget(ComboBox2);
    panel->addWidget(Word_Search);
    panel->addStretch();
    panel->addLayout(radios);
    layout->addWidget(Panel1);
    setTabOrder(ComboBox1, ComboBox2);
    setTabOrder(ComboBox2, Word_Search);
    setTabOrder(Word_Search, RadioMaiuscula);

    DBGrid1 = NewResultGrid(
        this, DataSource1.get(), [this] { DBGrid1DblClick(); },
        [this](TColumn& column) { DBGrid1TitleClick(column); });
    layout->addWidget(DBGrid1, 1);

    m_menus = std::make_unique<PopupMenus>(this);
    const Menus menus = MakeLookupMenus(
        this, QStringLiteral("&Localizar"), [this] { Pesquisar1Click(); }, [this] { OK1Click(); },
        [this] { Cancela1Click(); }, QStringLiteral("Localizar"), [this] { Localizar1Click(); });
    PopupMenu1 = menus.grid;
    Pesquisar1 = menus.pesquisar;
    OK1 = menus.ok;
    Cancela1 = menus.cancela;
    PopupMenu2 = menus.search;
    Localizar1 = menus.localizar;
    m_menus->Attach(this, PopupMenu1);
    m_menus->Attach(DBGrid1, PopupMenu1);
    m_menus->Attach(Word_Search, PopupMenu2);
    m_menus->OnUnhandledKey = [this](QWidget* target, QKeyEvent* key) {
        return target == Word_Search && Word_SearchKeyDown(key);
    };

    Created();
}

TF_PesquisaGlobal5::~TF_PesquisaGlobal5() {
    DestroyLookupParts(this, m_menus, Query.get(), [this] { DBGrid1 = nullptr; });
}

CaseMode TF_PesquisaGlobal5::caseMode() const { return CaseModeOf(RadioMinuscula, RadioIdentico); }

QString TF_PesquisaGlobal5::Predicado(const QString& operador, const QString& valor) const {
    return Predicate(operador, valor);
}

QVariant TF_PesquisaGlobal5::Open(const QString& SQL, int ResultField, int DefaultField,
                                  int DefaultOperator, pgStyle Style, const QString& OrderField) {
    const QueryCloser closeQuery(Query.get());

    Query->Close();
    QStringList lines{QStringLiteral("SELECT * FROM ("), SQL, QStringLiteral(")"), kWhereMarker,
                      kOrderMarker};
    if (!OrderField.isEmpty())
        lines.append(QStringLiteral("ORDER BY ") + QuotedIdentifier(OrderField.trimmed()));
    Query->SQL.Assign(lines);
    Query->Open();

    if (Style == pgWordSearch) {
        B_Localiza->setVisible(true);
        Panel1->setVisible(true);
        Pesquisar1->setEnabled(true);
        ComboBox1->clear();
        int rowid = -1;
        for (int i = 0; i < Query->FieldCount(); ++i) {
            const QString name = Query->Fields(i).FieldName();
            ComboBox1->addItem(name);
            if (name.toUpper() == QLatin1String("ROWID")) rowid = i;
        }
        ComboBox1->setCurrentIndex(
            DefaultField >= 1 && DefaultField <= ComboBox1->count() ? DefaultField - 1 : -1);
        if (rowid >= 0) {
            const bool rowidChosen = ComboBox1->currentIndex() == rowid;
            ComboBox1->removeItem(rowid);
            if (rowidChosen) ComboBox1->setCurrentIndex(-1);
        }
        ComboBox2->setCurrentIndex(DefaultOperator >= 1 && DefaultOperator <= ComboBox2->count()
                                       ? DefaultOperator - 1
                                       : -1);
        Tag = 1;
    } else {
        B_Localiza->setVisible(false);
        Panel1->setVisible(false);
        Pesquisar1->setEnabled(false);
        Tag = 0;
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

void TF_PesquisaGlobal5::FormShow() {
    if (Tag == 1) {
        Word_Search->setFocus();
        Word_Search->selectAll();
    } else {
        DBGrid1->setFocus();
    }
}

void TF_PesquisaGlobal5::B_OKClick() { SetModalResult(mrOk); }

void TF_PesquisaGlobal5::B_CancelaClick() { SetModalResult(mrCancel); }

void TF_PesquisaGlobal5::B_LocalizaClick() {
    {
        WaitCursor wait;
        ReplaceCondition(Query->SQL,
                         ConditionLine(ComboBox1->currentText(), ComboBox2->currentText(),
                                       Word_Search->text(), caseMode()));
        Query->Open();
    }
    if (Query->IsEmpty()) return;
    if (HasSingleRow(*Query)) {
        B_OKClick();
        return;
    }
    // Two or more rows: the action that started the search ends here, so the focus stays
    // in the search box for a refined search.
    Abort();
}

void TF_PesquisaGlobal5::DBGrid1DblClick() { B_OKClick(); }

void TF_PesquisaGlobal5::DBGrid1TitleClick(TColumn& Column) {
    WaitCursor wait;
    ReplaceOrder(Query->SQL, Column.FieldName);
    Query->Open();
}

void TF_PesquisaGlobal5::Word_SearchChange() {
    B_Localiza->setEnabled(!Word_Search->text().isEmpty());
}

bool TF_PesquisaGlobal5::Word_SearchKeyDown(QKeyEvent* key) {
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
    B_LocalizaClick();
    return true;
}

void TF_PesquisaGlobal5::QueryAfterOpen(TDataSet& DataSet) {
    Q_UNUSED(DataSet);
    // The grid has made its columns from the result by now.
    if (!DBGrid1) return;
    for (int i = 0; i < DBGrid1->ColumnCount(); ++i) {
        TColumn& column = DBGrid1->Columns(i);
        if (column.FieldName.toUpper() == QLatin1String("ROWID")) {
            column.Visible = false;
            DBGrid1->setColumnHidden(column.Index, true);
        }
    }
}

void TF_PesquisaGlobal5::Pesquisar1Click() { B_LocalizaClick(); }

void TF_PesquisaGlobal5::OK1Click() { B_OKClick(); }

void TF_PesquisaGlobal5::Cancela1Click() { B_CancelaClick(); }

void TF_PesquisaGlobal5::Localizar1Click() {
    B_LocalizaClick();
    DBGrid1->setFocus();
}

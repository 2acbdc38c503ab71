// The basic lookup dialog and the title-click sort with direction toggle.
#include "lookup/C_PesquisaGlobal.h"

#include <QAbstractItemView>
#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <utility>

#include "platform/ui/Application.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialogs.h"

TF_PesquisaGlobal* F_PesquisaGlobal = nullptr;

using namespace lookup;

TF_PesquisaGlobal::TF_PesquisaGlobal(QWidget* owner) : TForm(owner) {
    setObjectName(QStringLiteral("F_PesquisaGlobal"));
    SetCaption(QStringLiteral("Pesquisa "));
    setFont(MsSansSerif());
    SetClientSize(426, 336);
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
    bar->addWidget(B_Tabela);
    bar->addStretch();
    layout->addWidget(Panel_ToolBar);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(62);
    auto* rows = new QVBoxLayout(Panel1);
    rows->setContentsMargins(4, 2, 4, 2);
    rows->setSpacing(2);
    auto* modes = new QHBoxLayout();
    Label1 = new QLabel(QStringLiteral("Modo de Pesquisa:"), Panel1);
    RadioButton1 = new QRadioButton(QStringLiteral("Conteúdo"), Panel1);
    RadioButton2 = new QRadioButton(QStringLiteral("Iniciado por"), Panel1);
    RadioButton3 = new QRadioButton(QStringLiteral("Finalizado por"), Panel1);
    RadioButton1->setChecked(true);
    QFont italic = ScreenFont(QStringLiteral("Times New Roman"), 11);
    italic.setItalic(true);
    for (QWidget* w :
         std::initializer_list<QWidget*>{Label1, RadioButton1, RadioButton2, RadioButton3}) {
        w->setFont(italic);
        modes->addWidget(w);
    }
    modes->addStretch();
    auto* search = new QHBoxLayout();
    Word_Search = new QLineEdit(Panel1);
    Word_Search->setObjectName(QStringLiteral("Word_Search"));
    Word_Search->setFixedWidth(311);
    B_Pesquisa =
        MakeSpeedButton(Panel1, QStringLiteral("&Pesquisar"), [this] { B_PesquisaClick(); });
    B_Pesquisa->setFixedWidth(80);
    search->addWidget(Word_Search);
    search->addWidget(B_Pesquisa);
    search->addStretch();
    rows->addLayout(modes);
    rows->addLayout(search);
    layout->addWidget(Panel1);
    setTabOrder(Word_Search, RadioButton1);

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
    Pesquisar2 = AddMenuItem(PopupMenu2, QStringLiteral("&Localizar"), Qt::Key_Return,
                             [this] { Pesquisar2Click(); });
    // The form itself has no menu: the grid's keys work only in the grid.
    m_menus->Attach(DBGrid1, PopupMenu1);
    m_menus->Attach(Panel1, PopupMenu2);
    m_menus->OnUnhandledKey = [](QWidget*, QKeyEvent* key) { return key->key() == Qt::Key_Escape; };

    Created();
}

TF_PesquisaGlobal::~TF_PesquisaGlobal() {
    // Controls go before the members they read (the data source, the query); Free may
    // have deleted them already.
    const auto controls = findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* control : controls) delete control;
    DBGrid1 = nullptr;
    m_menus.reset();
    if (Query) Query->Close();
}

QString TF_PesquisaGlobal::Pattern(const QString& typed) const {
    QString v = typed;
    for (QChar& c : v) {
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) c = QChar(c.unicode() - 'a' + 'A');
    }
    v = TrimBlanks(v);
    const QString percent = QStringLiteral("%");
    if (RadioButton2->isChecked()) return v + percent;
    if (RadioButton3->isChecked()) return percent + v;
    return percent + v + percent;
}

void TF_PesquisaGlobal::setWordSearchParam() {
    Query->ParamByName(QStringLiteral("WordSearch")).SetAsString(Pattern(Word_Search->text()));
}

QVariant TF_PesquisaGlobal::Open() {
    struct CloseQuery {
        TQuery* q;
        ~CloseQuery() { q->Close(); }
    } closeQuery{Query.get()};

    QVariant result;
    if (ShowModal() != mrOk) return result;
    QVariantList values;
    const bool hasRow = Query->Active() && !Query->IsEmpty();
    for (int i = 0; i < (Query->Active() ? Query->FieldCount() : 0); ++i) {
        values.append(hasRow ? Query->Fields(i).Value() : QVariant());
    }
    Results = values;
    if (hasRow) {
        if (ResultField < 1 || ResultField > Query->FieldCount()) {
            throw Exception(QStringLiteral("Coluna de resultado %1 fora do intervalo 1 a %2.")
                                .arg(ResultField)
                                .arg(Query->FieldCount()));
        }
        result = Query->Fields(ResultField - 1).Value();
    }
    return result;
}

QVariant TF_PesquisaGlobal::GetResults(int index) const {
    if (index < 1 || index > Results.size()) {
        throw Exception(QStringLiteral("Coluna %1 fora do intervalo 1 a %2 do registro escolhido.")
                            .arg(index)
                            .arg(Results.size()));
    }
    return Results.at(index - 1);
}

void TF_PesquisaGlobal::FormShow() {
    Pesquisar1->setEnabled(WordSearch);
    Word_Search->clear();
    if (WordSearch) {
        Panel1->setVisible(true);
        Word_Search->setFocus();
        setWordSearchParam();
    } else {
        Panel1->setVisible(false);
        DBGrid1->setFocus();
    }
    Query->Close();
    Query->Open();
}

void TF_PesquisaGlobal::B_OKClick() { SetModalResult(mrOk); }

void TF_PesquisaGlobal::B_CancelaClick() { SetModalResult(mrCancel); }

void TF_PesquisaGlobal::B_PesquisaClick() {
    setWordSearchParam();
    Query->Close();
    Query->Open();
}

void TF_PesquisaGlobal::DBGrid1DblClick() { B_OKClick(); }

void TF_PesquisaGlobal::DBGrid1TitleClick(TColumn& Column) { OrdenaColuna(DBGrid1, Column); }

void TF_PesquisaGlobal::Pesquisar1Click() { B_PesquisaClick(); }

void TF_PesquisaGlobal::OK1Click() { B_OKClick(); }

void TF_PesquisaGlobal::Cancela1Click() { B_CancelaClick(); }

void TF_PesquisaGlobal::Pesquisar2Click() {
    B_PesquisaClick();
    DBGrid1->setFocus();
}

namespace {

// Drops one final line break.
QString withoutFinalBreak(QString text) {
    if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
    return text;
}

}  // namespace

void OrdenaColuna(TDBGrid* grid, TColumn& column) {
    TDataSource* source = grid ? grid->DataSource() : nullptr;
    auto* query = dynamic_cast<TQuery*>(source ? source->DataSet() : nullptr);
    if (!query) return;
    WaitCursor wait;

    const QString text = query->SQL.Text();
    std::vector<std::pair<QString, QVariant>> params;
    for (int i = 0; i < query->Params.Count(); ++i) {
        params.emplace_back(query->Params.Items(i).Name(), query->Params.Items(i).Value());
    }
    const auto restoreParams = [&] {
        for (const auto& [name, value] : params) {
            if (TParam* p = query->Params.FindParam(name)) p->SetValue(value);
        }
    };

    const QString lower = text.toLower();
    const qsizetype where = lower.indexOf(QLatin1String("where"));
    const qsizetype order = lower.indexOf(QLatin1String("order by"));
    QString head = text;
    QString condition;
    QString orderText;
    if (where >= 0 && order < 0) {
        head = text.left(where);
        condition = withoutFinalBreak(text.mid(where + 6));
    } else if (order >= 0 && where < 0) {
        head = text.left(order);
        orderText = withoutFinalBreak(text.mid(order + 9));
    } else if (where >= 0 && order >= 0) {
        head = text.left(where);
        condition = text.mid(where + 6, std::max<qsizetype>(0, order - (where + 6)));
        orderText = withoutFinalBreak(text.mid(order + 9));
    }
    Q_UNUSED(orderText);

    QString sorted = head;
    condition = TrimBlanks(condition);
    if (!condition.isEmpty()) sorted += QStringLiteral(" where ") + condition;
    const QString name = QuotedIdentifier(column.FieldName);
    const QString ascending = QStringLiteral(" ASC /* ORDER ASC */");
    const QString descending = QStringLiteral(" DESC /* ORDER DESC */");
    const bool wasAscending =
        text.contains(QStringLiteral(" order by ") + name + ascending, Qt::CaseSensitive);
    // Always sorts, also when the statement's own order was this very column.
    sorted += QStringLiteral(" order by ") + name + (wasAscending ? descending : ascending);

    query->SQL.Assign({sorted});
    restoreParams();
    try {
        query->Close();
        query->Open();
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception&) {
        MessageDlg(QStringLiteral("Erro no filtro!"), mtError, mbOK);
        query->SQL.SetText(text);
        restoreParams();
        query->Close();
        query->Open();
        Abort();
    }
}

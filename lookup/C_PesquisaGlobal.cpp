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

// Runs the basic lookup as a modal dialog over a statement held in Query, and provides the sort
// that answers a click on a column title. Open() shows the dialog, FormShow() opens the query, and
// each search binds a new pattern to the WordSearch parameter and reopens it without changing the
// text. On acceptance the row is copied to Results, because the query does not stay open after
// Open(). With WordSearch on, the statement therefore has to contain that parameter.
// OrdenaColuna() does change the text, replacing its order clause.
TF_PesquisaGlobal* F_PesquisaGlobal = nullptr;

using namespace lookup;

// The base gets no divider and no search button in the tool bar, so B_Localiza stays null;
// B_Pesquisa in the search panel takes its place.
TF_PesquisaGlobal::TF_PesquisaGlobal(QWidget* owner)
    : TF_PesquisaBase(owner, QStringLiteral("F_PesquisaGlobal"), 426, 336, 0, false) {
    Position = poScreenCenter;

    QBoxLayout* rows = MakeSearchPanel(62, QBoxLayout::TopToBottom);
    rows->setSpacing(2);
    auto* modes = new QHBoxLayout();
    Label1 = new QLabel(QStringLiteral("Modo de Pesquisa:"), Panel1);
    RadioButton1 = new QRadioButton(QStringLiteral("Conteúdo"), Panel1);
    RadioButton2 = new QRadioButton(QStringLiteral("Iniciado por"), Panel1);
    RadioButton3 = new QRadioButton(QStringLiteral("Finalizado por"), Panel1);
    // One mode is checked from the start, the same that Pattern() falls back to when neither of
    // the other two is.
    RadioButton1->setChecked(true);
    QFont italic = ScreenFont(QStringLiteral("Times New Roman"), 11);
    italic.setItalic(true);
    // The list type is spelled out because a label and radio buttons have different pointer types,
    // from which no common one can be deduced.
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
    B_Pesquisa = new TSpeedButton(Panel1, QStringLiteral("&Pesquisar"));
    B_Pesquisa->setObjectName(QStringLiteral("B_Pesquisa"));
    B_Pesquisa->setFixedSize(80, 26);
    B_Pesquisa->OnClick = [this](QObject*) { B_PesquisaClick(); };
    search->addWidget(Word_Search);
    search->addWidget(B_Pesquisa);
    search->addStretch();
    rows->addLayout(modes);
    rows->addLayout(search);
    setTabOrder(Word_Search, RadioButton1);

    MakeDBGrid();
    // The form itself has no menu: the grid's keys work only in the grid.
    MakeMenus(QStringLiteral("&Pesquisar"), QStringLiteral("&Localizar"), {DBGrid1}, Panel1,
              DBGrid1);
    // A second name for the same action, not another menu item: enabling or disabling one affects
    // both.
    Pesquisar2 = Localizar1;

    Created();
}

bool TF_PesquisaGlobal::UnhandledKey(QWidget*, QKeyEvent* key) {
    // Escape is swallowed wherever no menu item took it. In the grid it is the shortcut of
    // Cancela1, which cancels the dialog.
    return key->key() == Qt::Key_Escape;
}

// Upper-cases only the letters a to z, trims, and adds the wildcards of the chosen mode. Typing
// "ação" gives "%AçãO%" for content, "AçãO%" for a beginning and "%AçãO" for an end, since
// accented letters stay as typed. An empty box leaves only percent signs, which match any text
// that is not null.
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
    // The guard lasts until the method returns, so the current row can still be read by the loop
    // and by CurrentValue() below.
    const QueryCloser closeQuery(Query.get());

    // Cancelling returns before Results is assigned, so it keeps the values of the last accepted
    // call.
    if (ShowModal() != mrOk) return {};
    QVariantList values;
    const bool hasRow = Query->Active() && !Query->IsEmpty();
    // When an empty list is accepted, Results still gets one empty value per column. With three
    // columns GetResults(1) to GetResults(3) then return empty values, and GetResults(4) throws.
    for (int i = 0; i < (Query->Active() ? Query->FieldCount() : 0); ++i) {
        values.append(hasRow ? Query->Fields(i).Value() : QVariant());
    }
    Results = values;
    return CurrentValue(ResultField);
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
    // Without a word search F3 is disabled along with the hidden panel, which keeps it from
    // reaching the step that binds the parameter.
    Pesquisar1->setEnabled(WordSearch);
    Word_Search->clear();
    if (WordSearch) {
        Panel1->setVisible(true);
        Word_Search->setFocus();
        // The box was cleared just above, so the first list is opened with a pattern of wildcards
        // only. The parameter must be bound before the query opens below.
        setWordSearchParam();
    } else {
        Panel1->setVisible(false);
        DBGrid1->setFocus();
    }
    Query->Close();
    Query->Open();
}

void TF_PesquisaGlobal::B_PesquisaClick() {
    setWordSearchParam();
    // The new pattern takes effect only when the statement is run again, hence the close before
    // the open.
    Query->Close();
    Query->Open();
}

void TF_PesquisaGlobal::DBGrid1TitleClick(TColumn& Column) { OrdenaColuna(DBGrid1, Column); }

namespace {

// Drops one final line break.
QString withoutFinalBreak(QString text) {
    if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
    return text;
}

}  // namespace

// Sorts the grid by rewriting its query: the text is cut into what precedes the condition, the
// condition and the old order, and is joined again with the clicked column as the only order. A
// grid without a data source, or one whose data set is not a TQuery, is left alone. If the new
// statement fails, the old one is put back and reopened.
void OrdenaColuna(TDBGrid* grid, TColumn& column) {
    TDataSource* source = grid ? grid->DataSource() : nullptr;
    auto* query = dynamic_cast<TQuery*>(source ? source->DataSet() : nullptr);
    if (!query) return;
    WaitCursor wait;

    const QString text = query->SQL.Text();
    // Parameter values are saved by name, since a change of the SQL text can renew the parameter
    // list. They are put back after each change, and names the list no longer has are skipped.
    std::vector<std::pair<QString, QVariant>> params;
    for (int i = 0; i < query->Params.Count(); ++i) {
        params.emplace_back(query->Params.Items(i).Name(), query->Params.Items(i).Value());
    }
    const auto restoreParams = [&] {
        for (const auto& [name, value] : params) {
            if (TParam* p = query->Params.FindParam(name)) p->SetValue(value);
        }
    };

    // The keywords are sought in a lower-case copy but the cuts are made in the original text, so
    // literals and quoted names keep their case.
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
        // The offset 6 covers "where" and one separator. In "select a from t where a > 1 order by
        // b" the keywords stand at 16 and 28, so 6 characters are taken from position 22, and
        // trimming leaves "a > 1".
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
    // The direction is remembered in the statement itself, through the trailing comment. A first
    // click finds no such text and sorts ascending, a second finds it and sorts descending, and a
    // third sorts ascending again. Clicking another column starts at ascending, as the name does
    // not match.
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
        // A silent abort is passed on ahead of the general handler, so it neither shows the
        // message nor restores the text.
        throw;
    } catch (const std::exception&) {
        MessageDlg(QStringLiteral("Erro no filtro!"), mtError, mbOK);
        // The former text and parameter values return together before the reopening, so the grid
        // shows its earlier list again. An error in this second opening is not caught here and
        // goes to the caller.
        query->SQL.SetText(text);
        restoreParams();
        query->Close();
        query->Open();
        // Ends the action that called the sort, without a second message.
        Abort();
    }
}

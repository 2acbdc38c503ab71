// The word-search lookup dialog and the helpers the lookup dialogs share.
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

namespace lookup {

QStringList OperatorItems() {
    return {QStringLiteral("Iniciado"), QStringLiteral("Finalizado"), QStringLiteral("Contendo"),
            QStringLiteral("="),        QStringLiteral("<"),          QStringLiteral("<="),
            QStringLiteral(">"),        QStringLiteral(">="),         QStringLiteral("<>")};
}

QStringList OperatorItems2() {
    return {QStringLiteral("Contendo"), QStringLiteral("Iniciado"), QStringLiteral("Finalizado"),
            QStringLiteral("="),        QStringLiteral("<"),        QStringLiteral("<="),
            QStringLiteral(">"),        QStringLiteral(">="),       QStringLiteral("<>")};
}

QString TrimBlanks(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= ' ') ++begin;
    while (end > begin && text.at(end - 1).unicode() <= ' ') --end;
    return text.mid(begin, end - begin);
}

QString QuotedLiteral(const QString& value) {
    QString v = value;
    v.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + v + QLatin1Char('\'');
}

QString QuotedIdentifier(const QString& name) {
    QString n = name;
    n.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + n + QLatin1Char('"');
}

QString Predicate(const QString& op, const QString& value) {
    const QString v = TrimBlanks(value);
    const QString percent = QStringLiteral("%");
    if (op == QLatin1String("Contendo"))
        return QStringLiteral("LIKE ") + QuotedLiteral(percent + v + percent) + QLatin1Char(' ');
    if (op == QLatin1String("Iniciado"))
        return QStringLiteral("LIKE ") + QuotedLiteral(v + percent) + QLatin1Char(' ');
    if (op == QLatin1String("Finalizado"))
        return QStringLiteral("LIKE ") + QuotedLiteral(percent + v) + QLatin1Char(' ');
    // The comparison operators go into the statement as they are, so only the listed
    // ones are accepted.
    if (!OperatorItems().contains(op)) {
        throw Exception(op.isEmpty() ? QStringLiteral("Escolha o operador da pesquisa.")
                                     : QStringLiteral("Operador de pesquisa inválido: ") + op);
    }
    return op + QLatin1Char(' ') + QuotedLiteral(v) + QLatin1Char(' ');
}

QString ConditionLine(const QString& column, const QString& op, const QString& value,
                      CaseMode mode) {
    const QString quoted = QuotedIdentifier(column);
    QString expression;
    QString converted;
    switch (mode) {
        case CaseMode::Upper:
            expression = QStringLiteral("Upper(") + quoted + QLatin1Char(')');
            converted = value.toUpper();
            break;
        case CaseMode::Lower:
            expression = QStringLiteral("Lower(") + quoted + QLatin1Char(')');
            converted = value.toLower();
            break;
        case CaseMode::Exact:
            expression = quoted;
            converted = value;
            break;
    }
    return QStringLiteral("WHERE ") + expression + QLatin1Char(' ') + Predicate(op, converted);
}

int LastLineWith(const TStrings& lines, const QString& marker) {
    for (int i = lines.Count() - 1; i >= 0; --i) {
        if (lines[i].contains(marker)) return i;
    }
    return -1;
}

void ReplaceCondition(TStrings& sql, const QString& conditionLine) {
    const int where = LastLineWith(sql, kWhereMarker);
    const int order = LastLineWith(sql, kOrderMarker);
    if (where < 0) throw Exception(QStringLiteral("A consulta não tem a marca ") + kWhereMarker);
    QStringList lines = sql.Lines();
    if (order > where) lines.erase(lines.begin() + where, lines.begin() + order);
    lines.insert(where, kWhereMarker);
    lines.insert(where + 1, conditionLine);
    sql.Assign(lines);
}

void ReplaceOrder(TStrings& sql, const QString& column) {
    const int order = LastLineWith(sql, kOrderMarker);
    if (order < 0) throw Exception(QStringLiteral("A consulta não tem a marca ") + kOrderMarker);
    QStringList lines = sql.Lines().mid(0, order);
    lines.append(kOrderMarker);
    lines.append(QStringLiteral("ORDER BY ") + QuotedIdentifier(column));
    sql.Assign(lines);
}

TDBGrid* NewResultGrid(QWidget* parent, TDataSource* source, std::function<void()> dblClick,
                       std::function<void(TColumn&)> titleClick) {
    auto* grid = new TDBGrid(parent);
    grid->setObjectName(QStringLiteral("DBGrid1"));
    grid->SetDataSource(source);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setTabKeyNavigation(true);  // Tab and Shift+Tab move between the cells
    QFont titleFont = grid->horizontalHeader()->font();
    titleFont.setBold(true);
    grid->horizontalHeader()->setFont(titleFont);
    grid->OnDblClick = [dblClick] { Guard(dblClick); };
    grid->OnTitleClick = [titleClick](TColumn& column) { Guard([&] { titleClick(column); }); };
    return grid;
}

bool HasSingleRow(TDataSet& dataSet) {
    if (!dataSet.Active() || dataSet.IsEmpty()) return false;
    dataSet.First();
    dataSet.Next();
    const bool single = dataSet.Eof();
    dataSet.First();
    return single;
}

WaitCursor::WaitCursor() { QApplication::setOverrideCursor(QCursor(Qt::BusyCursor)); }
WaitCursor::~WaitCursor() { QApplication::restoreOverrideCursor(); }

PopupMenus::PopupMenus(QWidget* form) : QObject(form), m_form(form) {
    qApp->installEventFilter(this);
}

PopupMenus::~PopupMenus() {
    if (qApp) qApp->removeEventFilter(this);
}

void PopupMenus::Attach(QWidget* control, QMenu* menu) {
    m_menus.emplace_back(control, menu);
    control->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(
        control, &QWidget::customContextMenuRequested, menu,
        [control, menu](const QPoint& pos) { menu->popup(control->mapToGlobal(pos)); });
}

QAction* PopupMenus::find(QWidget* target, const QKeyEvent* key) const {
    int code = key->key();
    if (code == Qt::Key_Enter) code = Qt::Key_Return;
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    const QKeySequence pressed(QKeyCombination(mods, Qt::Key(code)));
    for (QWidget* w = target; w; w = w->parentWidget()) {
        for (const auto& [control, menu] : m_menus) {
            if (control != w) continue;
            for (QAction* action : menu->actions()) {
                if (action->isSeparator() || !action->isEnabled()) continue;
                if (action->shortcut() == pressed) return action;
            }
        }
        if (w == m_form) break;
    }
    return nullptr;
}

bool PopupMenus::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
        return false;
    if (!watched->isWidgetType()) return false;
    auto* target = static_cast<QWidget*>(watched);
    if (target->window() != m_form || !m_form->isVisible()) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    QAction* action = find(target, key);
    if (event->type() == QEvent::ShortcutOverride) {
        // Keep the key away from Qt's own shortcuts; it comes back as a key press.
        if (action) event->accept();
        return false;
    }
    if (action) {
        action->trigger();
        return true;
    }
    if (OnUnhandledKey) {
        bool swallow = false;
        Guard([&] { swallow = OnUnhandledKey(target, key); });
        return swallow;
    }
    return false;
}

QAction* AddMenuItem(QMenu* menu, const QString& caption, int key, std::function<void()> handler) {
    auto* action = menu->addAction(caption);
    if (key) {
        action->setShortcut(QKeySequence(key));
        // Shown in the menu; the keys themselves are routed by PopupMenus.
        action->setShortcutContext(Qt::WidgetShortcut);
    }
    QObject::connect(action, &QAction::triggered, menu, Guarded([handler](bool) { handler(); }));
    return action;
}

QToolButton* MakeSpeedButton(QWidget* parent, const QString& caption,
                             std::function<void()> handler) {
    auto* button = new QToolButton(parent);
    button->setText(caption);
    button->setAutoRaise(true);
    button->setFixedSize(65, 26);
    button->setFocusPolicy(Qt::NoFocus);
    QFont font = button->font();
    font.setBold(true);
    button->setFont(font);
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, QColor(0, 0, 128));
    button->setPalette(palette);
    if (handler)
        QObject::connect(button, &QToolButton::clicked, button,
                         Guarded([handler](bool) { handler(); }));
    return button;
}

QWidget* MakeToolBar(QWidget* form) {
    auto* bar = new QFrame(form);
    bar->setObjectName(QStringLiteral("Panel_ToolBar"));
    bar->setFixedHeight(37);
    bar->setAutoFillBackground(true);
    QPalette palette = bar->palette();
    palette.setColor(QPalette::Window, Qt::white);
    bar->setPalette(palette);
    bar->setFrameShape(QFrame::NoFrame);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(1, 5, 1, 3);
    layout->setSpacing(0);
    return bar;
}

}  // namespace lookup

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

    Panel_ToolBar = MakeToolBar(this);
    auto* bar = static_cast<QHBoxLayout*>(Panel_ToolBar->layout());
    B_OK = MakeSpeedButton(Panel_ToolBar, QStringLiteral("&OK"), [this] { B_OKClick(); });
    B_Cancela =
        MakeSpeedButton(Panel_ToolBar, QStringLiteral("&Cancela"), [this] { B_CancelaClick(); });
    B_Localiza =
        MakeSpeedButton(Panel_ToolBar, QStringLiteral("&Localizar"), [this] { B_LocalizaClick(); });
    B_Localiza->setEnabled(false);
    B_Tabela = MakeSpeedButton(Panel_ToolBar, QStringLiteral("&Tabela"), nullptr);
    B_Tabela->setVisible(false);
    bar->addWidget(B_OK);
    bar->addWidget(B_Cancela);
    bar->addWidget(B_Localiza);
    bar->addWidget(B_Tabela);
    bar->addStretch();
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
    RadioMaiuscula = new QRadioButton(QStringLiteral("&Maiúsculas"), Panel1);
    RadioMinuscula = new QRadioButton(QStringLiteral("Mi&núsculas"), Panel1);
    RadioIdentico = new QRadioButton(QStringLiteral("&Idêntico"), Panel1);
    RadioMaiuscula->setChecked(true);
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
    PopupMenu1 = new QMenu(this);
    Pesquisar1 = AddMenuItem(PopupMenu1, QStringLiteral("&Localizar"), Qt::Key_F3,
                             [this] { Pesquisar1Click(); });
    PopupMenu1->addSeparator();
    OK1 = AddMenuItem(PopupMenu1, QStringLiteral("OK"), Qt::Key_Return, [this] { OK1Click(); });
    Cancela1 = AddMenuItem(PopupMenu1, QStringLiteral("Cancela"), Qt::Key_Escape,
                           [this] { Cancela1Click(); });
    PopupMenu2 = new QMenu(this);
    Localizar1 = AddMenuItem(PopupMenu2, QStringLiteral("Localizar"), Qt::Key_Return,
                             [this] { Localizar1Click(); });
    m_menus->Attach(this, PopupMenu1);
    m_menus->Attach(DBGrid1, PopupMenu1);
    m_menus->Attach(Word_Search, PopupMenu2);
    m_menus->OnUnhandledKey = [this](QWidget* target, QKeyEvent* key) {
        return target == Word_Search && Word_SearchKeyDown(key);
    };

    Created();
}

TF_PesquisaGlobal5::~TF_PesquisaGlobal5() {
    // Controls go before the members they read (the data source, the query); Free may
    // have deleted them already.
    const auto controls = findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* control : controls) delete control;
    DBGrid1 = nullptr;
    m_menus.reset();
    if (Query) Query->Close();
}

CaseMode TF_PesquisaGlobal5::caseMode() const {
    if (RadioMinuscula->isChecked()) return CaseMode::Lower;
    if (RadioIdentico->isChecked()) return CaseMode::Exact;
    return CaseMode::Upper;
}

QString TF_PesquisaGlobal5::Predicado(const QString& operador, const QString& valor) const {
    return Predicate(operador, valor);
}

QVariant TF_PesquisaGlobal5::Open(const QString& SQL, int ResultField, int DefaultField,
                                  int DefaultOperator, pgStyle Style, const QString& OrderField) {
    struct CloseQuery {
        TQuery* q;
        ~CloseQuery() { q->Close(); }
    } closeQuery{Query.get()};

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

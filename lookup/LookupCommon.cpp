// The parts the lookup dialogs share.
#include "lookup/LookupCommon.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QRadioButton>

#include "platform/core/Exception.h"
#include "platform/ui/Application.h"

namespace lookup {

// The order matters because a caller picks a default by 1-based number, so 3 has to stay
// "Contendo". Predicate also uses this list as its filter: an entry added here would go into the
// SQL as written.
QStringList OperatorItems() {
    return {QStringLiteral("Iniciado"), QStringLiteral("Finalizado"), QStringLiteral("Contendo"),
            QStringLiteral("="),        QStringLiteral("<"),          QStringLiteral("<="),
            QStringLiteral(">"),        QStringLiteral(">="),         QStringLiteral("<>")};
}

// Only the order differs from OperatorItems. The texts must stay identical, since Predicate
// compares them literally and refuses an operator that OperatorItems lacks.
QStringList OperatorItems2() {
    return {QStringLiteral("Contendo"), QStringLiteral("Iniciado"), QStringLiteral("Finalizado"),
            QStringLiteral("="),        QStringLiteral("<"),        QStringLiteral("<="),
            QStringLiteral(">"),        QStringLiteral(">="),       QStringLiteral("<>")};
}

QString TrimBlanks(const QString& text) {
    qsizetype begin = 0;
    // Both loops stop where the bounds meet, so a text of blanks alone yields an empty string.
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= ' ') ++begin;
    while (end > begin && text.at(end - 1).unicode() <= ' ') --end;
    return text.mid(begin, end - begin);
}

QString QuotedLiteral(const QString& value) {
    QString v = value;
    // Doubling keeps a quotation mark from ending the literal early: D'Avila becomes 'D''Avila'.
    v.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + v + QLatin1Char('\'');
}

QString QuotedIdentifier(const QString& name) {
    QString n = name;
    n.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + n + QLatin1Char('"');
}

// With the value " ana ", "Contendo" gives LIKE '%ana%', "Iniciado" LIKE 'ana%' and "Finalizado"
// LIKE '%ana'. An empty value with "Contendo" gives LIKE '%%', which matches every non-null text.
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
    // Numbers are quoted like any other text: ">=" with 10 gives >= '10'.
    return op + QLatin1Char(' ') + QuotedLiteral(v) + QLatin1Char(' ');
}

QString ConditionLine(const QString& column, const QString& op, const QString& value,
                      CaseMode mode) {
    const QString quoted = QuotedIdentifier(column);
    QString expression;
    QString converted;
    // Column and value are converted the same way, so the stored case stops mattering: column
    // Nome, "Contendo" and "ana" in Upper mode give WHERE Upper("Nome") LIKE '%ANA%'. Exact leaves
    // both sides as they are.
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

// Searching from the end makes the last marker win when a statement holds the same one more than
// once.
int LastLineWith(const TStrings& lines, const QString& marker) {
    for (int i = lines.Count() - 1; i >= 0; --i) {
        if (lines[i].contains(marker)) return i;
    }
    return -1;
}

void ReplaceCondition(TStrings& sql, const QString& conditionLine) {
    const int where = LastLineWith(sql, kWhereMarker);
    const int order = LastLineWith(sql, kOrderMarker);
    // Checked before anything changes, so the caller's statement is intact when this throws.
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
    // Everything before the order marker is kept, so sorting again leaves the current search
    // condition in place.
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

// Stepping once past the first row decides it: with one row Next runs into the end and Eof is
// true, with two it lands on the second and Eof is false. A closed or empty dataset is answered
// without moving.
bool HasSingleRow(TDataSet& dataSet) {
    if (!dataSet.Active() || dataSet.IsEmpty()) return false;
    dataSet.First();
    dataSet.Next();
    const bool single = dataSet.Eof();
    // Puts the cursor back, so the caller finds the first row current whatever the answer.
    dataSet.First();
    return single;
}

// Qt keeps override cursors on a stack, so nested instances work as long as each one is destroyed.
WaitCursor::WaitCursor() { QApplication::setOverrideCursor(QCursor(Qt::BusyCursor)); }
WaitCursor::~WaitCursor() { QApplication::restoreOverrideCursor(); }

PopupMenus::PopupMenus(QWidget* form) : QObject(form), m_form(form) {
    // The filter sits on the application and therefore sees the events of every widget;
    // eventFilter narrows them down to this form.
    qApp->installEventFilter(this);
}

PopupMenus::~PopupMenus() {
    if (qApp) qApp->removeEventFilter(this);
}

void PopupMenus::Attach(QWidget* control, QMenu* menu) {
    // The control is held by a QPointer, which turns null when the control is destroyed and then
    // matches nothing in find. The menu is a plain pointer and must live as long as its control.
    m_menus.emplace_back(control, menu);
    control->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(
        control, &QWidget::customContextMenuRequested, menu,
        [control, menu](const QPoint& pos) { menu->popup(control->mapToGlobal(pos)); });
}

QAction* PopupMenus::find(QWidget* target, const QKeyEvent* key) const {
    int code = key->key();
    // Keypad Enter counts as Return and the keypad modifier is dropped, so a shortcut answers to
    // either part of the keyboard.
    if (code == Qt::Key_Enter) code = Qt::Key_Return;
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    const QKeySequence pressed(QKeyCombination(mods, Qt::Key(code)));
    // Walking outwards from the widget that has the key lets the innermost menu win over one
    // attached to a parent with the same shortcut.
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
    // Keys typed in another window, such as a dialog opened above the form, are left alone.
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
        // Stops the key here, so the focused widget does not act on it as well.
        return true;
    }
    if (OnUnhandledKey) {
        // Stays false unless the handler answers true, so the key then carries on to the widget.
        // Qt offers an ignored key to the parent next, so the handler may see one key press again
        // with the parent as target.
        bool swallow = false;
        Guard([&] { swallow = OnUnhandledKey(target, key); });
        return swallow;
    }
    return false;
}

QAction* AddMenuItem(QMenu* menu, const QString& caption, int key, std::function<void()> handler) {
    auto* action = menu->addAction(caption);
    // A key of 0 makes an item without a shortcut.
    if (key) {
        action->setShortcut(QKeySequence(key));
        // Shown in the menu; the keys themselves are routed by PopupMenus.
        action->setShortcutContext(Qt::WidgetShortcut);
    }
    // PopupMenus triggers the same action for a shortcut, so mouse and keyboard both run the
    // handler through this connection.
    QObject::connect(action, &QAction::triggered, menu, Guarded([handler](bool) { handler(); }));
    return action;
}

CaseRadios MakeCaseRadios(QWidget* parent) {
    // Radio buttons under one parent exclude each other by default, so the three need the same
    // parent, and other radio buttons placed there would join the group.
    CaseRadios r{new QRadioButton(QStringLiteral("&Maiúsculas"), parent),
                 new QRadioButton(QStringLiteral("Mi&núsculas"), parent),
                 new QRadioButton(QStringLiteral("&Idêntico"), parent)};
    r.maiuscula->setChecked(true);
    return r;
}

// Upper is the fallback when neither button is checked, which is why the third button is not
// passed in.
CaseMode CaseModeOf(const QRadioButton* minuscula, const QRadioButton* identico) {
    if (minuscula->isChecked()) return CaseMode::Lower;
    if (identico->isChecked()) return CaseMode::Exact;
    return CaseMode::Upper;
}

}  // namespace lookup

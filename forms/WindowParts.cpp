// The shared tool bar panel and the Enter-key rule.
#include "forms/WindowParts.h"

#include <QPlainTextEdit>
#include <QTextEdit>
#include <QVBoxLayout>

#include "platform/ui/DBGrid.h"
#include "platform/ui/Form.h"

// Builds the white bar shared by the windows and decides what Enter does in them. MakeToolBarPanel
// must run before AddButton, which puts its buttons into the ToolBar1 created here. It also
// installs the window's top-level layout, so the window must not have one yet. EnterKeyRule is
// independent of the bar and works from the form's active control, using IsMemo to spot text
// boxes.
QVBoxLayout* TToolBarPanel::MakeToolBarPanel(QWidget* window) {
    TToolBarPanel& t = *this;
    t.Panel_ToolBar = new TPanel(window, Qt::white);
    t.Panel_ToolBar->setObjectName(QStringLiteral("Panel_ToolBar"));
    t.Panel_ToolBar->setFixedHeight(37);
    auto* layout = new QVBoxLayout(t.Panel_ToolBar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    t.Panel_TopToolBar = new TPanel(t.Panel_ToolBar, Qt::white);
    t.Panel_TopToolBar->setObjectName(QStringLiteral("Panel_TopToolBar"));
    t.Panel_TopToolBar->setFixedHeight(5);

    t.ToolBar1 = new TToolBar(t.Panel_ToolBar);
    t.ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    t.ToolBar1->ButtonHeight = 26;
    t.ToolBar1->ButtonWidth = 70;
    t.ToolBar1->setFixedHeight(29);  // 30 in the design, overlapping the bevel by one pixel
    // Without auto-fill a plain child widget does not paint its Window colour, and the white
    // palette below would have no effect.
    t.ToolBar1->setAutoFillBackground(true);
    QPalette white = t.ToolBar1->palette();
    white.setColor(QPalette::Window, Qt::white);
    t.ToolBar1->setPalette(white);

    t.Bevel_Panel = new TBevel(t.Panel_ToolBar);
    t.Bevel_Panel->setObjectName(QStringLiteral("Bevel_Panel"));
    t.Bevel_Panel->setFixedHeight(3);

    // The three rows fill the fixed height exactly: 5 + 29 + 3 = 37.
    layout->addWidget(t.Panel_TopToolBar);
    layout->addWidget(t.ToolBar1);
    layout->addWidget(t.Bevel_Panel);

    auto* windowLayout = new QVBoxLayout(window);
    windowLayout->setContentsMargins(0, 0, 0, 0);
    windowLayout->setSpacing(0);
    windowLayout->addWidget(t.Panel_ToolBar);
    return windowLayout;
}

TSpeedButton* TToolBarPanel::AddButton(const char* name, const QString& caption,
                                       const QString& hint) {
    auto* b = new TSpeedButton(ToolBar1, caption);
    b->setObjectName(QLatin1String(name));
    if (!hint.isEmpty()) b->SetHint(hint);
    b->setFixedSize(65, 26);
    ToolBar1->Add(b);
    return b;
}

// The casts also accept subclasses of both editors; a null control gives false.
bool IsMemo(const QWidget* control) {
    return qobject_cast<const QPlainTextEdit*>(control) != nullptr ||
           qobject_cast<const QTextEdit*>(control) != nullptr;
}

void EnterKeyRule(TForm& form, QChar& key) {
    if (key != QLatin1Char('\r')) return;
    // Climbs from the focused control towards the form, since the focus may sit on an editor
    // inside a grid. The nearest match wins: a memo inside a grid keeps Enter for itself.
    for (QWidget* w = form.ActiveControl(); w && w != &form; w = w->parentWidget()) {
        if (auto* grid = qobject_cast<TDBGrid*>(w)) {
            // With 4 fields, column 1 moves to 2, and column 3 (3 >= 3) wraps to 0.
            if (grid->SelectedIndex() >= grid->FieldCount() - 1) {
                grid->SetSelectedIndex(0);
            } else {
                grid->SetSelectedIndex(grid->SelectedIndex() + 1);
            }
            return;  // the grid still receives Enter
        }
        if (IsMemo(w)) return;  // a new line
    }
    // The null character tells the caller that the key was consumed.
    key = QChar();
    form.SelectNext(true);
}

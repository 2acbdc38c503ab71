// Framework controls: speed button, tool bar, panel, bevel, pop-up menu.
#include "platform/ui/Controls.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFontDatabase>
#include <QPalette>

#include "platform/ui/Application.h"
#include "platform/ui/Form.h"

namespace {
// A copy of S in memory of its own. Font families end up in Qt's process-wide font cache,
// which outlives this library when the host unloads it, so they must never share the
// library's constant strings (QStringLiteral).
QString owned(const QString& s) { return QString(s.constData(), s.size()); }
}  // namespace

QFont ScreenFont(const QString& family, int pixelHeight, bool bold) {
    QFont f;
    f.setPixelSize(pixelHeight);
    f.setBold(bold);
    if (QFontDatabase::hasFamily(family)) {
        f.setFamilies({owned(family)});
        return f;
    }
    const bool serif = family.contains(QLatin1String("Times"), Qt::CaseInsensitive);
    // The family stays first, so the real face wins wherever it is installed.
    f.setFamilies({owned(family), owned(serif ? QStringLiteral("Liberation Serif")
                                              : QStringLiteral("Liberation Sans"))});
    if (!serif) f.setStretch(95);
    return f;
}

QFont MsSansSerif(bool bold) { return ScreenFont(QStringLiteral("MS Sans Serif"), 11, bold); }

namespace {
int g_beeps = 0;
}

void MessageBeep() {
    ++g_beeps;
    QApplication::beep();
}

int MessageBeepCount() { return g_beeps; }

TSpeedButton::TSpeedButton(QWidget* parent, const QString& caption) : QToolButton(parent) {
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    // 65 x 26, the tool bar size, unless the window places it with a size of its own.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    resize(sizeHint());
    setFont(MsSansSerif(true));
    QPalette p = palette();
    p.setColor(QPalette::ButtonText, QColor(0, 0, 128));
    p.setColor(QPalette::WindowText, QColor(0, 0, 128));
    setPalette(p);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setText(caption);
    connect(this, &QToolButton::clicked, this, [this] { Guard([this] { Click(); }); });
}

QSize TSpeedButton::sizeHint() const { return {65, 26}; }

void TSpeedButton::SetGlyph(const QIcon& glyph) {
    setIcon(glyph);
    setToolButtonStyle(glyph.isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonTextUnderIcon);
}

void TSpeedButton::Click() {
    if (OnClick) OnClick(this);
}

bool TSpeedButton::event(QEvent* e) {
    // The Alt accelerator clicks at once, without taking the focus from the edited field.
    if (e->type() == QEvent::Shortcut) {
        if (isEnabled() && isVisible()) click();
        return true;
    }
    return QToolButton::event(e);
}

TToolBar::TToolBar(QWidget* parent) : QWidget(parent), m_layout(new QHBoxLayout(this)) {
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_layout->addStretch(1);
}

// Controls stand at the top of the bar, as a tool bar lines its buttons up.
void TToolBar::Add(QWidget* control) {
    m_layout->insertWidget(m_layout->count() - 1, control, 0, Qt::AlignTop);
}

void TToolBar::Insert(int index, QWidget* control) {
    index = std::clamp(index, 0, m_layout->count() - 1);
    m_layout->insertWidget(index, control, 0, Qt::AlignTop);
}

int TToolBar::ControlCount() const { return m_layout->count() - 1; }

QWidget* TToolBar::Controls(int index) const {
    QLayoutItem* item = m_layout->itemAt(index);
    return item ? item->widget() : nullptr;
}

QWidget* TToolBar::AddDivider(int width, const QString& name) {
    auto* divider = new QWidget(this);
    divider->setObjectName(name);
    divider->setFixedSize(width, ButtonHeight);
    Add(divider);
    return divider;
}

TPanel::TPanel(QWidget* parent, const QColor& color) : QFrame(parent) {
    setFrameShape(QFrame::NoFrame);
    if (color.isValid()) SetColor(color);
}

void TPanel::SetColor(const QColor& color) {
    QPalette p = palette();
    p.setColor(QPalette::Window, color);
    setPalette(p);
    setAutoFillBackground(true);
}

TBevel::TBevel(QWidget* parent) : QFrame(parent) {
    setFrameShape(QFrame::HLine);
    setFrameShadow(QFrame::Sunken);
}

TMenuItem::TMenuItem(QObject* parent, const QString& caption) : QAction(caption, parent) {
    connect(this, &QAction::triggered, this, [this] {
        // A shortcut pressed while a drop-down list has the keys belongs to the list: Esc
        // closes the list only (whether the list or this item sees it first), never the
        // window behind it; other shortcuts wait for the list to close.
        const bool escape = shortcut() == QKeySequence(Qt::Key_Escape);
        if (QWidget* popup = QApplication::activePopupWidget();
            popup && !qobject_cast<QMenu*>(popup)) {
            if (escape) {
                if (auto* combo = qobject_cast<QComboBox*>(popup->parentWidget()))
                    combo->hidePopup();
                else
                    popup->close();
            }
            return;
        }
        auto* menu = qobject_cast<QMenu*>(this->parent());
        auto* form = menu && menu->parentWidget()
                         ? qobject_cast<TForm*>(menu->parentWidget()->window())
                         : nullptr;
        if (escape && form && form->DropDownJustClosed()) return;
        Guard([this] { Click(); });
    });
}

void TMenuItem::Click() {
    if (OnClick) OnClick(this);
}

TPopupMenu::TPopupMenu(QWidget* window) : QMenu(window), m_window(window) {
    if (m_window) {
        m_window->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(m_window, &QWidget::customContextMenuRequested, this,
                [this](const QPoint& pos) { popup(m_window->mapToGlobal(pos)); });
    }
}

TMenuItem* TPopupMenu::Add(const QString& caption, const QKeySequence& shortcut,
                           const QString& name) {
    auto* item = new TMenuItem(this, caption);
    item->setObjectName(name);
    // "-" is a separator line, as menus spell it, never a clickable item.
    if (caption == QLatin1String("-")) item->setSeparator(true);
    item->setShortcut(shortcut);
    item->setShortcutContext(Qt::WindowShortcut);
    addAction(item);
    if (m_window) m_window->addAction(item);  // the shortcut works with the menu closed
    return item;
}

TMenuItem* TPopupMenu::Items(int index) const {
    const auto list = actions();
    return index >= 0 && index < list.size() ? qobject_cast<TMenuItem*>(list.at(index)) : nullptr;
}

// The framework controls the module's windows are built of: flat speed buttons, the tool
// bar that holds them, panels and bevels, and pop-up menus whose items' shortcuts work
// while the menu is closed. Click handlers are std::function, re-bindable at run time, and
// every click that comes from Qt runs through Guard.
#pragma once

#include <QAction>
#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QMenu>
#include <QToolButton>
#include <functional>

// An event handler with the object that raised it.
using TNotifyEvent = std::function<void(QObject* Sender)>;

// The screen fonts the windows are designed in, by family and pixel height at 96 dpi
// (height -11 is 8 points). Where the family is not installed (Debian has no "MS Sans
// Serif" nor "Tahoma") a metric stand-in takes its place: Liberation Sans narrowed to 95 %
// for the sans-serif faces, which gives "MS Sans Serif" 8's caption widths, so that the
// captions fit the boxes the windows were laid out for; Liberation Serif for "Times New
// Roman".
QFont ScreenFont(const QString& family, int pixelHeight, bool bold = false);
// "MS Sans Serif", height -11 (8 pt), the module's window font.
QFont MsSansSerif(bool bold = false);

// The default beep of a refused key or value; counted so tests can see it.
void MessageBeep();
int MessageBeepCount();

// A flat speed button: never takes the focus; its caption's "&" letter clicks it with Alt;
// caption in navy bold; the glyph, when there is one, stands above the caption. It is
// 65 x 26 (a tool bar button) until the window gives it a place and size of its own.
class TSpeedButton : public QToolButton {
    Q_OBJECT
  public:
    explicit TSpeedButton(QWidget* parent = nullptr, const QString& caption = {});
    QString Caption() const { return text(); }
    void SetCaption(const QString& caption) { setText(caption); }
    QString Hint() const { return toolTip(); }
    void SetHint(const QString& hint) { setToolTip(hint); }
    void SetGlyph(const QIcon& glyph);
    bool Visible() const { return !isHidden(); }
    void SetVisible(bool visible) { setVisible(visible); }

    TNotifyEvent OnClick;
    // Runs OnClick with this button as Sender (exceptions go to the caller).
    void Click();
    QSize sizeHint() const override;  // the tool bar size

  protected:
    bool event(QEvent* e) override;
};

// A tool bar: controls side by side from the left, in the order they are added.
class TToolBar : public QWidget {
    Q_OBJECT
  public:
    explicit TToolBar(QWidget* parent = nullptr);
    int ButtonHeight = 26;
    int ButtonWidth = 70;
    void Add(QWidget* control);                // after the last control
    void Insert(int index, QWidget* control);  // at a position among the controls
    int ControlCount() const;
    QWidget* Controls(int index) const;
    // A divider of the given width (a tool button of divider style).
    QWidget* AddDivider(int width, const QString& name = {});

  private:
    QHBoxLayout* m_layout;
};

// A panel: a plain frame with a background colour.
class TPanel : public QFrame {
    Q_OBJECT
  public:
    explicit TPanel(QWidget* parent = nullptr, const QColor& color = {});
    void SetColor(const QColor& color);
};

// A bevel: a line along the bottom of its box.
class TBevel : public QFrame {
    Q_OBJECT
  public:
    explicit TBevel(QWidget* parent = nullptr);
};

// A menu item: caption, shortcut and click handler.
class TMenuItem : public QAction {
    Q_OBJECT
  public:
    explicit TMenuItem(QObject* parent = nullptr, const QString& caption = {});
    QString Caption() const { return text(); }
    void SetCaption(const QString& caption) { setText(caption); }
    QKeySequence ShortCut() const { return shortcut(); }
    void SetShortCut(const QKeySequence& key) { setShortcut(key); }
    TNotifyEvent OnClick;
    void Click();  // runs OnClick with this item as Sender
};

// A pop-up menu owned by a window: shown on the window's context-menu request; its items'
// shortcuts are live in that window while the menu is closed.
class TPopupMenu : public QMenu {
    Q_OBJECT
  public:
    explicit TPopupMenu(QWidget* window);
    // An item; the caption "-" makes a separator.
    TMenuItem* Add(const QString& caption, const QKeySequence& shortcut = {},
                   const QString& name = {});
    int Count() const { return static_cast<int>(actions().size()); }
    TMenuItem* Items(int index) const;

  private:
    QWidget* m_window;
};

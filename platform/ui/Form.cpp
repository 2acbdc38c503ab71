// TForm: the module's window base on QDialog, with form events and key preview.
#include "platform/ui/Form.h"

#include <QApplication>
#include <QMenu>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>

#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"

TForm::TForm(QWidget* owner) : QDialog(owner ? owner : Application().MainWindow()) {
    setAttribute(Qt::WA_QuitOnClose, false);
    installEventFilter(this);
    for (QObject* child : children()) watch(child);
}

TForm::~TForm() {
    // Children are still alive here; stop watching them before they are deleted.
    m_destroyed = true;
}

void TForm::SetClientSize(int width, int height) {
    if (m_borderStyle == bsSizeable) {
        resize(width, height);
    } else {
        setFixedSize(width, height);
    }
}

void TForm::SetBorderStyle(TFormBorderStyle style) {
    m_borderStyle = style;
    if (style == bsSizeable) {
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    } else {
        setFixedSize(size());
    }
}

void TForm::SetBorderIcons(bool minimize, bool maximize) {
    Qt::WindowFlags flags =
        Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (minimize) flags |= Qt::WindowMinimizeButtonHint;
    if (maximize) flags |= Qt::WindowMaximizeButtonHint;
    setWindowFlags(flags);
}

void TForm::Created() {
    if (m_created) return;
    m_created = true;
    Guard([this] { FormCreate(); });
}

int TForm::ShowModal() { return ::ShowModal(this); }

void TForm::SetModalResult(int result) {
    m_modalResult = result;
    if (result != 0 && isVisible()) QDialog::done(result);
}

void TForm::Close() {
    if (m_inModal && m_modalResult == 0) m_modalResult = mrCancel;
    if (isVisible()) QDialog::done(m_modalResult);
}

void TForm::Free() {
    Destroying();
    // Controls go first, while the form's own members (queries, data sources) still live:
    // a grid or lookup box must never outlive the dataset it reads.
    const auto children = findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* child : children) delete child;
    delete this;
}

void TForm::Destroying() {
    if (m_destroyed) return;
    m_destroyed = true;
    Guard([this] { FormDestroy(); });
}

QWidget* TForm::ActiveControl() const {
    QWidget* w = focusWidget();
    return w == this ? nullptr : w;
}

void TForm::SetActiveControl(QWidget* control) {
    if (control) {
        control->setFocus(Qt::OtherFocusReason);
        return;
    }
    QWidget* focused = QApplication::focusWidget();
    if (focused && focused != this && isAncestorOf(focused)) {
        focused->clearFocus();
    } else if (QWidget* own = focusWidget(); own && own != this) {
        own->clearFocus();
    }
}

void TForm::SelectNext(bool forward) { focusNextPrevChild(forward); }

void TForm::watch(QObject* object) {
    if (!object || !object->isWidgetType()) return;
    object->installEventFilter(this);
    for (QObject* child : object->children()) watch(child);
}

bool TForm::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::Hide:
            // A combo box's list (a pop-up window of this form's) closing: remembered until
            // the events of this moment have been handled.
            if (watched->isWidgetType() &&
                static_cast<QWidget*>(watched)->windowType() == Qt::Popup &&
                !qobject_cast<QMenu*>(watched)) {
                m_dropDownJustClosed = true;
                QTimer::singleShot(0, this, [this] { m_dropDownJustClosed = false; });
            }
            break;
        case QEvent::ChildAdded:
            if (!m_destroyed) watch(static_cast<QChildEvent*>(event)->child());
            break;
        case QEvent::KeyRelease:
            m_lastKey = nullptr;
            m_lastKeyTarget = nullptr;
            break;
        case QEvent::KeyPress:
            if (KeyPreview && !m_destroyed && !m_replacing && watched->isWidgetType()) {
                auto* w = static_cast<QWidget*>(watched);
                if (w->window() != this) break;  // pop-ups keep their own keys
                if (event == m_lastKey && m_lastKeyTarget && w != m_lastKeyTarget &&
                    w->isAncestorOf(qobject_cast<QWidget*>(m_lastKeyTarget)))
                    break;  // the same key going up to the parents
                m_lastKey = event;
                m_lastKeyTarget = watched;
                return previewKey(watched, static_cast<QKeyEvent*>(event));
            }
            break;
        default:
            break;
    }
    return QDialog::eventFilter(watched, event);
}

bool TForm::previewKey(QObject* target, QKeyEvent* event) {
    QString text = event->text();
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        text = QStringLiteral("\r");
    if (text.size() != 1) return false;  // no character: only key-down handlers see it
    const QChar original = text.at(0);
    QChar key = original;
    bool failed = true;
    Guard([&] {
        FormKeyPress(key);
        failed = false;
    });
    if (failed || key.isNull()) return true;  // swallowed
    if (key == original) return false;
    // The handler replaced the character: deliver the new one instead.
    int code = Qt::Key_unknown;
    if (key == QLatin1Char('\r'))
        code = Qt::Key_Return;
    else if (key.unicode() >= 0x20 && key.unicode() < 0x7f)
        code = QChar(key).toUpper().unicode();
    QKeyEvent replaced(QEvent::KeyPress, code, event->modifiers(), QString(key),
                       event->isAutoRepeat());
    m_replacing = true;
    QCoreApplication::sendEvent(target, &replaced);
    m_replacing = false;
    return true;
}

void TForm::keyPressEvent(QKeyEvent* event) {
    // Enter and Esc mean nothing to the window itself: no default button, no closing.
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
            event->ignore();
            return;
        default:
            QDialog::keyPressEvent(event);
    }
}

void TForm::showEvent(QShowEvent* event) {
    if (!m_shownOnce && !event->spontaneous()) {
        m_shownOnce = true;
        if (Position == poScreenCenter) {
            if (QScreen* screen = this->screen()) {
                const QRect area = screen->availableGeometry();
                QRect r = frameGeometry();
                r.moveCenter(area.center());
                // Another window of this kind already stands there (a second trial balance
                // open): this one cascades below and to the right of it, as the desktop
                // places new windows, back to the top-left of the area when it runs out.
                constexpr int kCascade = 28;
                const auto taken = [&](const QPoint& at) {
                    for (QWidget* w : QApplication::topLevelWidgets()) {
                        if (w == this || !w->isVisible() || w->metaObject() != metaObject())
                            continue;
                        if ((w->frameGeometry().topLeft() - at).manhattanLength() < kCascade / 2)
                            return true;
                    }
                    return false;
                };
                for (int i = 0; i < 32 && taken(r.topLeft()); ++i) {
                    r.translate(kCascade, kCascade);
                    if (!area.contains(r)) r.moveTopLeft(area.topLeft());
                }
                move(r.topLeft());
            }
        }
    }
    QDialog::showEvent(event);
    if (!event->spontaneous()) Guard([this] { FormShow(); });
}

void TForm::done(int r) {
    // Closing a modal form by its frame or by reject() is a cancel.
    if (r == QDialog::Rejected && m_modalResult == 0) r = mrCancel;
    m_modalResult = r;
    QDialog::done(r);
}

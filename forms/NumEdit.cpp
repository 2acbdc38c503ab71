// The numeric edit box: key filtering, sign toggle, separator jump, fraction limit, range
// check on exit and the formatted unfocused display.
#include "forms/NumEdit.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <cmath>

#include "platform/core/FormatSettings.h"
#include "platform/ui/Application.h"

namespace {

// Turns key presses into the text of a number and paints that number formatted while the box has
// no focus. The text is parsed by TextToValue whenever the value is needed, and FormatPlain writes
// a value back as text. keyPressEvent puts the typed character in m_currentKey and lets filterKey,
// toggleSign, decimalSeparatorKey and limitDecimals, in that order, change it or clear it to null;
// a character that survives is inserted if it fits. Gaining the focus reformats the text, and
// losing it checks the range before OnExit runs. Event handlers are called inside Guard.
QChar decimalSeparator() { return FormatSettings().DecimalSeparator; }

constexpr char16_t kCtrlC = 3, kBackspace = 8, kCtrlV = 22, kCtrlX = 24;

bool isClipboardKey(QChar c) {
    return c == QChar(kCtrlC) || c == QChar(kCtrlV) || c == QChar(kCtrlX);
}

// The character a key press types, as the edit window would receive it; null for keys
// that type nothing (arrows, Delete, function keys).
QChar typedChar(const QKeyEvent* e) {
    const int k = e->key();
    if (k == Qt::Key_Return || k == Qt::Key_Enter) return QChar(u'\r');
    if (k == Qt::Key_Backspace) return QChar(kBackspace);
    if (e->modifiers() & Qt::ControlModifier) {
        // Ctrl with a letter becomes its control code, counting from A = 1: C gives 3, V gives 22
        // and X gives 24, the codes isClipboardKey tests for. Ctrl+Z gives 26, which filterKey
        // refuses.
        if (k >= Qt::Key_A && k <= Qt::Key_Z) return QChar(char16_t(k - Qt::Key_A + 1));
        return {};
    }
    const QString t = e->text();
    return t.size() == 1 ? t.at(0) : QChar();
}

}  // namespace

TNumEdit::TNumEdit(QWidget* parent) : QLineEdit(parent) {
    setAlignment(m_alignment | Qt::AlignVCenter);
    // The text is still empty here, so this reads 0 and writes it back with two fraction digits.
    SetDecimals(2);
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (OnChange) Guard([this] { OnChange(this); });
    });
}

void TNumEdit::SetAlignment(Qt::Alignment alignment) {
    alignment &= Qt::AlignHorizontal_Mask;
    if (alignment == m_alignment) return;
    m_alignment = alignment;
    setAlignment(m_alignment | Qt::AlignVCenter);
    if (hasFocus()) selectAll();
    update();
}

void TNumEdit::SetDecimals(int decimals) {
    // Read before the text is rewritten, because the text is the only store. Digits rounded away
    // are lost: 1.75 at 0 decimals becomes 2, and returning to 2 decimals gives 2.00.
    const double v = Value();
    m_decimals = std::clamp(decimals, 0, 255);
    setText(FormatPlain(v, m_decimals));
    if (hasFocus()) selectAll();
    update();
}

void TNumEdit::SetShowSeparator(bool show) {
    if (show == m_showSeparator) return;
    m_showSeparator = show;
    update();
}

double TNumEdit::Value() const {
    // A text equal to the object name counts as 0; parsed as a number, a name like NumEdit1 would
    // read as 1.
    if (!objectName().isEmpty() && text() == objectName()) return 0;
    return TextToValue(text());
}

void TNumEdit::SetValue(double value) {
    setText(FormatPlain(value, m_decimals));
    if (hasFocus()) selectAll();
    update();
}

double TNumEdit::TextToValue(const QString& text) {
    const QChar sep = decimalSeparator();
    // The leading 0 lets an empty text, or one that starts with the separator, parse: with a comma
    // as separator, ",5" is collected as "0.5". Anything but digits and the first separator drops
    // out, thousands separators included.
    QString acc = QStringLiteral("0");
    bool hasSep = false;
    for (const QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            acc += c;
        } else if (c == sep && !hasSep) {
            acc += QLatin1Char('.');
            hasSep = true;
        }
    }
    double value = acc.toDouble();
    if (acc != QLatin1String("0") && text.startsWith(QLatin1Char('-'))) value = -value;
    return value == 0 ? 0.0 : value;  // never a negative zero
}

QString TNumEdit::FormatPlain(double value, int decimals) {
    // NaN, infinity and negative zero all become plain 0 before formatting.
    if (value == 0 || !std::isfinite(value)) value = 0;
    QString s = QString::number(value, 'f', decimals);
    // With two decimals, -0.004 formats as "-0.00"; the digits parse to 0, so the sign is removed.
    if (s.startsWith(QLatin1Char('-')) &&
        TextToValue(s.mid(1).replace(QLatin1Char('.'), decimalSeparator())) == 0)
        s.remove(0, 1);  // a value that rounds to zero shows without sign
    s.replace(QLatin1Char('.'), decimalSeparator());
    return s;
}

QString TNumEdit::DisplayText() const {
    QString plain = FormatPlain(Value(), m_decimals);
    if (!m_showSeparator) return plain;
    // The sign is set aside before grouping; left in, "-123" would count as four characters and
    // get a separator right after the minus.
    const bool negative = plain.startsWith(QLatin1Char('-'));
    if (negative) plain.remove(0, 1);
    const int sep = plain.indexOf(decimalSeparator());
    QString intPart = sep >= 0 ? plain.left(sep) : plain;
    const QString rest = sep >= 0 ? plain.mid(sep) : QString();
    // Working from the right keeps the positions still to come valid: "1234567" gets separators at
    // 4 and then at 1, giving "1.234.567" when the separator is a dot.
    for (int i = intPart.size() - 3; i > 0; i -= 3)
        intPart.insert(i, FormatSettings().ThousandSeparator);
    return (negative ? QStringLiteral("-") : QString()) + intPart + rest;
}

// Also true for an empty box, where a minus or a separator is then typed as an ordinary character.
bool TNumEdit::allSelected() const { return selectedText().size() == text().size(); }

void TNumEdit::keyPressEvent(QKeyEvent* event) {
    const QChar typed = typedChar(event);
    if (typed.isNull() || isReadOnly()) {
        QLineEdit::keyPressEvent(event);  // keys that type nothing: the edit's own handling
        return;
    }
    QChar key = typed;
    // Cleared only when OnKeyPress returns normally; if it throws, the key is dropped.
    bool failed = true;
    Guard([&] {
        if (OnKeyPress) OnKeyPress(this, key);
        failed = false;
    });
    if (failed) key = QChar();
    m_currentKey = key;
    if (!m_currentKey.isNull()) filterKey();
    if (m_currentKey == QLatin1Char('-')) toggleSign();
    if (m_currentKey == decimalSeparator()) decimalSeparatorKey();
    if (!m_currentKey.isNull()) limitDecimals();
    key = m_currentKey;
    m_currentKey = QChar();

    if (key.isNull()) {
        event->accept();
        return;
    }
    // The base class carries out these edits from the original event; they are not characters to
    // insert.
    if (key == QChar(kBackspace) || isClipboardKey(key)) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    // A typed character goes in at the caret, over the selection, if it fits the box.
    QString next = text();
    int pos = cursorPosition();
    if (hasSelectedText()) {
        // The caret can be at either end of the selection, so the insertion point is the
        // selection's start.
        pos = selectionStart();
        next.remove(pos, selectedText().size());
    }
    next.insert(pos, key);
    // Tested on a copy, so a refused key leaves the text and the selection as they were and raises
    // no OnChange.
    if (next.size() > maxLength() || !fits(next)) {
        MessageBeep();
        event->accept();
        return;
    }
    insert(QString(key));
    event->accept();
}

void TNumEdit::filterKey() {
    QChar& key = m_currentKey;
    // Done first, so that the later steps need to compare with the configured separator only.
    if (key == QLatin1Char(',') || key == QLatin1Char('.')) key = decimalSeparator();
    const char16_t c = key.unicode();
    bool allowed = c == kCtrlC || c == kBackspace || c == kCtrlV || c == kCtrlX || c == u',' ||
                   c == u'-' || c == u'.' || (c >= u'0' && c <= u'9');
    // Nothing may be typed in front of the minus sign.
    if (allowed && Value() < 0 && cursorPosition() == 0 && !hasSelectedText() && c != u'-')
        allowed = false;
    if (allowed && key == decimalSeparator() && m_decimals == 0) allowed = false;
    if (!allowed) {
        MessageBeep();
        key = QChar();
    }
}

void TNumEdit::toggleSign() {
    // A selection of part of the text does not stop the toggle.
    if (allSelected()) return;  // the minus replaces the selection as a normal character
    const int caret = cursorPosition();
    const int oldLength = static_cast<int>(text().size());
    const double v = Value();
    QString t = text();
    if (v > 0) {
        t.prepend(QLatin1Char('-'));
    } else if (v < 0) {
        // A negative value implies that the text begins with the minus, so this removes exactly
        // the sign. For a value of 0 the text stays as it is and the key is still used up.
        t.remove(0, 1);
    }
    if (t != text()) setText(t);
    // setText moves the caret, so it is put back beside the same digit: caret 2 in "12,00" becomes
    // 3 in "-12,00". At caret 0, removing the sign would give -1, hence the lower bound.
    setCursorPosition(std::max(0, caret + static_cast<int>(t.size()) - oldLength));
    m_currentKey = QChar();
}

void TNumEdit::decimalSeparatorKey() {
    const QString t = text();
    const int sep = t.indexOf(decimalSeparator());
    if (allSelected()) return;
    if (sep >= 0) {
        setCursorPosition(sep + 1);  // jump into the fraction
        m_currentKey = QChar();
        return;
    }
    const int caret = cursorPosition();
    // The digits after the caret become the fraction, so those beyond m_decimals are cut before
    // keyPressEvent inserts the separator. With 2 decimals and the caret after "12" in "123456",
    // the text becomes "1234" and then "12,34".
    if (caret + m_decimals < t.size()) {
        setText(t.left(caret + m_decimals));
        setCursorPosition(caret);
    }
}

void TNumEdit::limitDecimals() {
    const QString t = text();
    const int sep = t.indexOf(decimalSeparator());
    const int caret = cursorPosition();
    // Only a caret inside an already full fraction needs action; a selection is left alone because
    // the typed digit replaces it.
    if (sep < 0 || caret <= sep || t.size() - sep - 1 < m_decimals || hasSelectedText()) return;
    // Backspace and the clipboard keys never drop a digit.
    if (m_currentKey == QChar(kBackspace) || isClipboardKey(m_currentKey)) return;
    // The last digit makes room for the new one: with 2 decimals, typing 7 right after the comma
    // of "1,25" leaves "1,2" here and "1,72" after the insertion. At the end of the text the key
    // is refused instead.
    if (caret < t.size()) {
        setText(t.left(t.size() - 1));
        setCursorPosition(caret);
    } else {
        MessageBeep();
        m_currentKey = QChar();
    }
}

bool TNumEdit::fits(const QString& candidate) const {
    QStyleOptionFrame opt;
    initStyleOption(&opt);
    const QRect r = style()->subElementRect(QStyle::SE_LineEditContents, &opt, this);
    const QMargins m = textMargins();
    // The 4 pixels match the 2 that paintEvent leaves free on each side.
    const int room = r.width() - m.left() - m.right() - 4;
    return fontMetrics().horizontalAdvance(candidate) <= room;
}

bool TNumEdit::checkRange() {
    // Once either limit is set, both apply: a maximum of 100 with the minimum left at 0 also
    // refuses negative values.
    if (m_maxValue == 0 && m_minValue == 0) return true;
    const double v = Value();
    if (v <= m_maxValue && v >= m_minValue) return true;
    if (OnOutOfRange) {
        Guard([this] { OnOutOfRange(this); });
    } else {
        MessageBeep();
    }
    selectAll();
    setFocus(Qt::OtherFocusReason);
    return false;
}

void TNumEdit::focusInEvent(QFocusEvent* event) {
    {
        const QSignalBlocker block(this);  // a reformat is not a change by the user
        setText(FormatPlain(Value(), m_decimals));
    }
    QLineEdit::focusInEvent(event);
    // A click that gives the focus selects everything once the press is handled.
    m_selectOnPress = event->reason() == Qt::MouseFocusReason;
    // Runs before selectAll, so a value written by the handler ends up selected too.
    if (OnEnter) Guard([this] { OnEnter(this); });
    selectAll();
}

void TNumEdit::focusOutEvent(QFocusEvent* event) {
    m_selectOnPress = false;
    QLineEdit::focusOutEvent(event);
    // Another window taking the activation (a message box) or a pop-up is no exit.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason) {
        update();
        return;
    }
    // A refused value ends the exit here, so OnExit is not called for it.
    if (!checkRange()) return;
    update();
    if (OnExit) Guard([this] { OnExit(this); });
}

void TNumEdit::mousePressEvent(QMouseEvent* event) {
    // The focus arrives before the press is delivered: a press that brought it selects all.
    const bool select = m_selectOnPress || !hasFocus();
    m_selectOnPress = false;
    // The base class places the caret and drops the selection, so selecting everything has to
    // follow it.
    QLineEdit::mousePressEvent(event);
    if (select && event->button() == Qt::LeftButton) selectAll();
}

void TNumEdit::paintEvent(QPaintEvent* event) {
    if (hasFocus()) {
        QLineEdit::paintEvent(event);
        return;
    }
    // The formatted number is only painted; the stored text never receives the thousands
    // separators.
    QPainter p(this);
    QStyleOptionFrame opt;
    initStyleOption(&opt);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &opt, &p, this);
    QRect r = style()->subElementRect(QStyle::SE_LineEditContents, &opt, this);
    r = r.marginsRemoved(textMargins()).adjusted(2, 0, -2, 0);
    p.setFont(font());
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    p.setClipRect(r);
    p.drawText(r, int(m_alignment | Qt::AlignVCenter), DisplayText());
}

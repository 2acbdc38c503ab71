// TNumEdit: a single-line edit box for numbers. Focused, it shows the plain number and lets
// the user type only what can form one: digits, one decimal separator (either "," or "."
// types it), the sign toggled by the minus key, and at most Decimals fraction digits.
// Unfocused, it paints the number with Decimals fraction digits and, with ShowSeparator,
// thousands separators. Leaving it checks the range MinValue..MaxValue when either is not
// 0: outside it, OnOutOfRange runs (or the default beep), the text is selected and the
// focus stays. The text is the only store of the value; separators come from
// FormatSettings().
#pragma once

#include <QLineEdit>
#include <functional>

#include "platform/ui/Controls.h"

class TNumEdit : public QLineEdit {
    Q_OBJECT
  public:
    explicit TNumEdit(QWidget* parent = nullptr);

    // Horizontal alignment (Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter), both for the
    // edited text and the unfocused display. Default right.
    Qt::Alignment Alignment() const { return m_alignment; }
    void SetAlignment(Qt::Alignment alignment);
    // Fraction digits shown and allowed (0..255); writing rewrites the text. Default 2.
    int Decimals() const { return m_decimals; }
    void SetDecimals(int decimals);
    // Thousands separators in the unfocused display. Default true.
    bool ShowSeparator() const { return m_showSeparator; }
    void SetShowSeparator(bool show);
    // Range checked on leaving; both 0: no check.
    double MinValue() const { return m_minValue; }
    void SetMinValue(double value) { m_minValue = value; }
    double MaxValue() const { return m_maxValue; }
    void SetMaxValue(double value) { m_maxValue = value; }
    // The value read from the text; writing formats it with Decimals fraction digits.
    double Value() const;
    void SetValue(double value);
    // Characters the box holds; 0: no limit.
    int MaxLength() const { return maxLength() == 32767 ? 0 : maxLength(); }
    void SetMaxLength(int length) { setMaxLength(length <= 0 ? 32767 : length); }

    // The value a text stands for: its digits and first decimal separator, negative when
    // the text begins with "-" ("1.234,56" -> 1234.56, "1,2,3" -> 1.23, "-" -> 0).
    static double TextToValue(const QString& text);
    // The plain text of a value with a number of fraction digits ("1234,50").
    static QString FormatPlain(double value, int decimals);
    // The display text: as FormatPlain, with thousands separators when asked ("1.234,50").
    QString DisplayText() const;

    // Events (Sender = this box); run through the guard when they come from Qt.
    TNotifyEvent OnOutOfRange;  // the range check failed
    TNotifyEvent OnEnter;       // the box got the focus
    TNotifyEvent OnExit;        // the box lost the focus with its value in range
    TNotifyEvent OnChange;      // the text changed
    std::function<void(QObject* Sender, QChar& key)> OnKeyPress;  // before the filtering

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    bool allSelected() const;
    void filterKey();
    void toggleSign();
    void decimalSeparatorKey();
    void limitDecimals();
    bool checkRange();
    bool fits(const QString& text) const;
    QChar m_currentKey;  // the character being processed by one key press
    Qt::Alignment m_alignment = Qt::AlignRight;
    int m_decimals = 2;
    double m_minValue = 0;
    double m_maxValue = 0;
    bool m_showSeparator = true;
    bool m_selectOnPress = false;  // the focus came with a mouse press not yet handled
};

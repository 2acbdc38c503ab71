// The numeric edit box: parsing, display, typing rules, range check on exit.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>

#include "forms/NumEdit.h"
#include "platform/core/FormatSettings.h"
#include "platform/ui/Application.h"

namespace {

TEST(NumEditText, TextToValue) {
    const std::pair<const char*, double> cases[] = {
        {"1.234,56", 1234.56}, {"-0,50", -0.5}, {",5", 0.5}, {"1,2,3", 1.23}, {"-", 0}, {"", 0},
        {"abc12x", 12},        {"- 7", -7},     {"7-", 7},   {"0,00", 0},
    };
    for (const auto& [text, value] : cases)
        EXPECT_DOUBLE_EQ(TNumEdit::TextToValue(QString::fromUtf8(text)), value) << text;
    EXPECT_FALSE(std::signbit(TNumEdit::TextToValue(QStringLiteral("-0"))));
}

TEST(NumEditText, PlainAndDisplayTexts) {
    TNumEdit e;
    struct Case {
        double value;
        int decimals;
        bool separator;
        const char* plain;
        const char* display;
    };
    const Case cases[] = {
        {1234.5, 2, true, "1234,50", "1.234,50"},
        {1234.5, 2, false, "1234,50", "1234,50"},
        {-1234567.891, 2, true, "-1234567,89", "-1.234.567,89"},
        {999, 2, true, "999,00", "999,00"},
        {1234.6, 0, true, "1235", "1.235"},
        {0, 3, true, "0,000", "0,000"},
        {-0.001, 2, true, "0,00", "0,00"},
    };
    for (const Case& c : cases) {
        e.SetDecimals(c.decimals);
        e.SetShowSeparator(c.separator);
        e.SetValue(c.value);
        EXPECT_EQ(e.text(), QString::fromUtf8(c.plain)) << c.value;
        EXPECT_EQ(e.DisplayText(), QString::fromUtf8(c.display)) << c.value;
    }
}

TEST(NumEditText, DefaultsAndWriters) {
    TNumEdit e;
    EXPECT_EQ(e.Decimals(), 2);
    EXPECT_EQ(e.Alignment(), Qt::AlignRight);
    EXPECT_TRUE(e.ShowSeparator());
    EXPECT_EQ(e.text(), QStringLiteral("0,00"));
    EXPECT_EQ(e.MaxLength(), 0);
    e.SetValue(1.26);
    e.SetDecimals(1);  // rewrites the text from the value
    EXPECT_EQ(e.text(), QStringLiteral("1,3"));
    e.SetAlignment(Qt::AlignHCenter);
    EXPECT_TRUE(e.alignment() & Qt::AlignHCenter);
    e.SetMaxLength(4);
    EXPECT_EQ(e.MaxLength(), 4);
    // The text equal to the control's name reads as 0.
    e.setObjectName(QStringLiteral("NumEdit12"));
    e.setText(QStringLiteral("NumEdit12"));
    EXPECT_EQ(e.Value(), 0);
}

struct NumEditTyping : ::testing::Test {
    QWidget window;
    TNumEdit* box = new TNumEdit(&window);
    QLineEdit* other = new QLineEdit(&window);
    void SetUp() override {
        box->setGeometry(10, 10, 160, 24);
        other->setGeometry(10, 50, 160, 24);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        box->setFocus();
    }
    // Puts a text in the focused box with the caret at a position (-1: all selected).
    void prepare(const QString& text, int caret) {
        box->setText(text);
        if (caret < 0)
            box->selectAll();
        else
            box->setCursorPosition(caret);
    }
};

TEST_F(NumEditTyping, KeysByCase) {
    struct Case {
        const char* name;
        int decimals;
        const char* text;
        int caret;  // -1: all text selected
        const char* keys;
        const char* expected;
        int caretAfter;  // -1: not checked
        int beeps;
    };
    const Case cases[] = {
        {"minus makes it negative, caret behind the same digit", 2, "12,00", 2, "-", "-12,00", 3,
         0},
        {"minus again makes it positive", 2, "-12,00", 3, "-", "12,00", 2, 0},
        {"minus on zero changes nothing", 2, "0,00", 1, "-", "0,00", 1, 0},
        {"minus over a full selection is typed", 2, "12,00", -1, "-", "-", 1, 0},
        {"full stop jumps behind the comma", 2, "12,34", 1, ".", "12,34", 3, 0},
        {"comma jumps behind the comma", 2, "12,34", 0, ",", "12,34", 3, 0},
        {"digit after a full fraction beeps", 2, "12,34", 5, "5", "12,34", 5, 1},
        {"digit inside a full fraction drops the last", 2, "12,34", 4, "9", "12,39", 5, 0},
        {"separator with no decimals beeps", 0, "12", 2, ",.", "12", 2, 2},
        {"digit before the minus beeps", 2, "-12,00", 0, "5", "-12,00", 0, 1},
        {"letters and spaces beep", 2, "12", 2, "a x", "12", 2, 3},
        {"separator cuts to the decimals behind the caret", 2, "12345", 1, ",", "1,23", 2, 0},
        {"full stop types the comma", 2, "12", 2, ".5", "12,5", 4, 0},
        {"digits replace a full selection", 2, "99,00", -1, "42", "42", 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        box->SetDecimals(c.decimals);
        prepare(QString::fromUtf8(c.text), c.caret);
        const int beeps = MessageBeepCount();
        QTest::keyClicks(box, QString::fromUtf8(c.keys));
        EXPECT_EQ(box->text(), QString::fromUtf8(c.expected));
        if (c.caretAfter >= 0) {
            EXPECT_EQ(box->cursorPosition(), c.caretAfter);
        }
        EXPECT_EQ(MessageBeepCount() - beeps, c.beeps);
    }
}

TEST_F(NumEditTyping, EditingKeysInsideAFullFractionKeepTheDigits) {
    prepare(QStringLiteral("12,34"), 5);
    QTest::keyClick(box, Qt::Key_Backspace);
    EXPECT_EQ(box->text(), QStringLiteral("12,3"));
    // Copying with the caret inside a full fraction changes nothing.
    prepare(QStringLiteral("12,34"), 4);
    QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(box->text(), QStringLiteral("12,34"));
    // Enter outside a window with the Enter rule is refused with a beep.
    const int beeps = MessageBeepCount();
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(box->text(), QStringLiteral("12,34"));
    EXPECT_EQ(MessageBeepCount(), beeps + 1);
}

TEST_F(NumEditTyping, OnKeyPressRunsFirstAndMayChangeTheKey) {
    box->OnKeyPress = [](QObject*, QChar& k) {
        if (k == QLatin1Char('x')) k = QLatin1Char('7');
        if (k == QLatin1Char('9')) k = QChar();
    };
    prepare(QStringLiteral("1"), 1);
    const int beeps = MessageBeepCount();
    QTest::keyClicks(box, QStringLiteral("x9"));
    EXPECT_EQ(box->text(), QStringLiteral("17"));
    EXPECT_EQ(MessageBeepCount(), beeps);
}

TEST_F(NumEditTyping, AnotherDecimalSeparatorInTheSettings) {
    const TFormatSettings saved = FormatSettings();
    FormatSettings().DecimalSeparator = QLatin1Char('.');
    FormatSettings().ThousandSeparator = QLatin1Char(',');
    prepare(QStringLiteral("12"), 2);
    QTest::keyClicks(box, QStringLiteral(",5"));
    EXPECT_EQ(box->text(), QStringLiteral("12.5"));
    EXPECT_DOUBLE_EQ(box->Value(), 12.5);
    box->SetValue(1234.5);
    EXPECT_EQ(box->DisplayText(), QStringLiteral("1,234.50"));
    FormatSettings() = saved;
}

TEST_F(NumEditTyping, TheBoxHoldsNoMoreThanItsWidthShows) {
    box->setFixedWidth(40);
    prepare(QString(), 0);
    const int beeps = MessageBeepCount();
    QTest::keyClicks(box, QStringLiteral("12345678901234567890"));
    EXPECT_LT(box->text().size(), 20);
    EXPECT_GT(box->text().size(), 0);
    EXPECT_GT(MessageBeepCount(), beeps);
    EXPECT_LE(box->fontMetrics().horizontalAdvance(box->text()), 40);
}

TEST_F(NumEditTyping, FocusShowsThePlainNumberSelected) {
    box->SetValue(1234.5);
    other->setFocus();
    EXPECT_EQ(box->DisplayText(), QStringLiteral("1.234,50"));
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(box->hasFocus());
    EXPECT_EQ(box->text(), QStringLiteral("1234,50"));
    EXPECT_EQ(box->selectedText(), QStringLiteral("1234,50"));
    // A click with the focus already there only moves the caret.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(box->hasSelectedText());
    // Entering by focus reformats a typed text ("7" -> "7,00") and runs OnEnter.
    int enters = 0;
    box->OnEnter = [&](QObject*) { ++enters; };
    box->setText(QStringLiteral("7"));
    other->setFocus();
    box->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(box->text(), QStringLiteral("7,00"));
    EXPECT_EQ(box->selectedText(), QStringLiteral("7,00"));
    EXPECT_EQ(enters, 1);
}

TEST_F(NumEditTyping, RangeCheckOnExit) {
    struct Case {
        double min, max, value;
        bool passes;
    };
    const Case cases[] = {
        {0, 0, -5, true}, {0, 0, 1e9, true}, {1, 10, 0, false},  {1, 10, 11, false},
        {1, 10, 1, true}, {1, 10, 10, true}, {1, 10, 5.5, true}, {1, 0, 0.5, false},
        {1, 0, 1, false}, {-5, 0, -3, true},
    };
    int outOfRange = 0, exits = 0;
    box->OnExit = [&](QObject*) { ++exits; };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.min << ".." << c.max << " value " << c.value);
        box->setFocus();
        box->SetMinValue(c.min);
        box->SetMaxValue(c.max);
        box->SetValue(c.value);
        box->OnOutOfRange = [&](QObject* s) {
            EXPECT_EQ(s, box);
            ++outOfRange;
        };
        const int before = outOfRange, exitsBefore = exits;
        other->setFocus();
        QApplication::processEvents();
        EXPECT_EQ(box->hasFocus(), !c.passes);
        EXPECT_EQ(outOfRange - before, c.passes ? 0 : 1);
        EXPECT_EQ(exits - exitsBefore, c.passes ? 1 : 0);
        if (!c.passes) {
            EXPECT_EQ(box->selectedText(), box->text());
        }
    }
    // Without OnOutOfRange the default beep sounds.
    box->OnOutOfRange = nullptr;
    box->SetMinValue(1);
    box->SetMaxValue(10);
    box->setFocus();
    box->SetValue(20);
    const int beeps = MessageBeepCount();
    other->setFocus();
    EXPECT_EQ(MessageBeepCount(), beeps + 1);
    EXPECT_TRUE(box->hasFocus());
}

}  // namespace

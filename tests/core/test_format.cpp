/*
 * Pins the Brazilian text forms of numbers, dates and variants that the conversion functions
 * produce: comma for decimals, dot for thousands, day before month. The cases call the functions
 * directly and share no state, so each can be changed alone.
 */
#include <gtest/gtest.h>

#include "platform/core/FormatSettings.h"

TEST(FormatFloat, ReportAmountMaskUsesCommaAndDot) {
    struct Case {
        const char* mask;
        double value;
        const char* text;
    };
    // Sections between semicolons serve positive, negative and zero values. The second has no
    // minus, so -1234.5 prints as 1.234,50; a single-section mask adds the sign itself, except
    // when -0.001 rounds to zero.
    const Case cases[] = {
        {",0.00;,0.00;,0.00", 1234.5, "1.234,50"},
        {",0.00;,0.00;,0.00", -1234.5, "1.234,50"},
        {",0.00;,0.00;,0.00", 0, "0,00"},
        {",0.00;,0.00;,0.00", 1234567.891, "1.234.567,89"},
        {"0.00", -0.001, "0,00"},
        {"0.00", -2.5, "-2,50"},
        {"#,##0", 1234567, "1.234.567"},
        {"0", 7.6, "8"},
        {"00", 5, "05"},
        {"0.##", 1.5, "1,5"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatFloat(QString::fromUtf8(c.mask), c.value), QString::fromUtf8(c.text))
            << c.mask << " " << c.value;
}

TEST(DateTimes, DayCountsRoundTripAndFormat) {
    // Days are counted from 30/12/1899, which makes this date 45356.
    const TDateTime d = EncodeDate(2024, 3, 5);
    EXPECT_DOUBLE_EQ(d, 45356.0);
    EXPECT_EQ(DateToStr(d), QStringLiteral("05/03/2024"));
    // At midnight the time part is left out.
    EXPECT_EQ(DateTimeToStr(d), QStringLiteral("05/03/2024"));
    const TDateTime t = EncodeDateTime(2024, 3, 5, 14, 7, 9);
    EXPECT_EQ(FormatDateTime(QStringLiteral("dd/mm/yyyy hh:nn"), t),
              QStringLiteral("05/03/2024 14:07"));
    EXPECT_EQ(DateTimeToStr(t), QStringLiteral("05/03/2024 14:07:09"));
    EXPECT_EQ(FormatDateTime(QStringLiteral("mmmm 'de' yyyy"), d).left(5), QStringLiteral("março"));
    TDateTime parsed = 0;
    ASSERT_TRUE(TryStrToDate(QStringLiteral("01/03/2024"), parsed));
    EXPECT_DOUBLE_EQ(parsed, EncodeDate(2024, 3, 1));
    for (const char* bad : {"", "31/02/2024", "1/13/2024", "abc", "01-03"})
        EXPECT_FALSE(TryStrToDate(QString::fromUtf8(bad), parsed)) << bad;
}

TEST(VarToStr, ModuleConversions) {
    // Whole floats lose their decimals: 3.0 becomes 3.
    EXPECT_EQ(VarToStr(QVariant(3.0)), QStringLiteral("3"));
    EXPECT_EQ(VarToStr(QVariant(2.5)), QStringLiteral("2,5"));
    EXPECT_EQ(VarToStr(QVariant(42)), QStringLiteral("42"));
    EXPECT_EQ(VarToStr(QVariant(QDateTime(QDate(2024, 3, 5), QTime(0, 0)))),
              QStringLiteral("05/03/2024"));
    EXPECT_EQ(VarToStr(QVariant()), QString());
}

// The Oracle built-ins registered on a raw engine connection: one expression per case.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "platform/db/OracleFunctions.h"

namespace {

// Checks SQL functions by running them through SQLite itself. gtest builds a new fixture for each
// TEST_F, so each one gets its own in-memory database, and tables made in one test never reach
// another. SetUp opens the connection and registers the functions on it. A test then hands eval a
// SQL expression and compares the tagged text it returns, which carries both the storage class and
// the value. TearDown closes the connection, which works only if no statement is still open.
class Functions : public ::testing::Test {
  protected:
    // A fatal failure here keeps the test body from running, while TearDown still runs.
    void SetUp() override {
        ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
        // The clock and the user name are passed in as callbacks, so results that depend on them
        // are fixed: 1709640000 seconds is 2024-03-05 12:00:00 UTC, the value expected from
        // ORA_SYSDATE().
        oracle::registerFunctions(
            db, [] { return std::int64_t(1709640000); }, [] { return std::string("VELOR"); });
    }
    // sqlite3_close refuses with SQLITE_BUSY while a prepared statement is alive, so eval has to
    // finalize each one it makes.
    void TearDown() override { sqlite3_close(db); }

    // "NULL", "int:5", "real:0.5", "text:abc", or "error:<message>".
    std::string eval(const std::string& expr) {
        sqlite3_stmt* st = nullptr;
        // The text is appended as it stands, so a caller may go on past the expression with a FROM
        // and WHERE of its own, as the SUM tests do.
        const std::string sql = "SELECT " + expr;
        // A statement that does not compile gets its own prefix. A typo or an unregistered
        // function therefore gives "prepare:..." and cannot pass for an expected "error:ORA-...".
        // SQLite leaves st null in this case, so there is nothing to finalize.
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
            return std::string("prepare:") + sqlite3_errmsg(db);
        std::string out;
        // One step is enough: only the first column of the first row is read. An error raised
        // inside a function shows up here, not at prepare.
        const int rc = sqlite3_step(st);
        if (rc != SQLITE_ROW) {
            out = std::string("error:") + sqlite3_errmsg(db);
        } else {
            // The type is asked before any value is read, because a column read in another type
            // may convert it. Keeping the classes apart lets a case tell "int:3" from "real:3".
            switch (sqlite3_column_type(st, 0)) {
                case SQLITE_NULL:
                    out = "NULL";
                    break;
                case SQLITE_INTEGER:
                    out = "int:" + std::to_string(sqlite3_column_int64(st, 0));
                    break;
                case SQLITE_FLOAT: {
                    char buf[64];
                    // Seventeen significant digits tell any two different doubles apart: 0.3
                    // prints as 0.29999999999999999, but 0.1 + 0.2 as 0.30000000000000004. With
                    // fewer digits both could print as 0.3 and an inexact result would pass.
                    std::snprintf(buf, sizeof buf, "%.17g", sqlite3_column_double(st, 0));
                    out = std::string("real:") + buf;
                    break;
                }
                default:
                    // The text is copied into out here, since the pointer from sqlite3_column_text
                    // dies with the statement at sqlite3_finalize.
                    out = std::string("text:") +
                          reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            }
        }
        sqlite3_finalize(st);
        return out;
    }

    sqlite3* db = nullptr;
};

struct Case {
    const char* expr;
    // In the form eval returns. A value starting with "error:" is matched as a prefix, anything
    // else in full.
    const char* expected;
};

TEST_F(Functions, OracleSemantics) {
    // The rows use only literals and the fixed clock and user, so their order is free. Two widths
    // worth tracing: '999G999G999D99' has nine integer places, so 1234567.891 leaves two unused
    // and one for the sign, hence three blanks; 'month' pads to nine characters, the length of
    // "fevereiro", so "março" gets four blanks, with ç counted as one character, not as its two
    // bytes.
    const Case cases[] = {
        // NVL, DECODE (NULL matches NULL; numbers compare as numbers)
        {"NVL(NULL, 0)", "int:0"},
        {"NVL('', 'x')", "text:x"},
        {"NVL(5, 0)", "int:5"},
        {"DECODE(2, 1, 'um', 2, 'dois', 'outro')", "text:dois"},
        {"DECODE(NULL, NULL, 'nulo', 'outro')", "text:nulo"},
        {"DECODE(3, 1, 'um')", "NULL"},
        {"DECODE(2.0, '2', 'sim', 'nao')", "text:sim"},
        // concatenation: NULL acts as empty, numbers as Oracle writes them
        {"ORA_CONCAT('a', NULL, 'b')", "text:ab"},
        {"ORA_CONCAT(NULL, NULL)", "NULL"},
        {"ORA_CONCAT(5.0, '-', 0.5)", "text:5-,5"},
        // number masks
        {"TO_CHAR(5, '09')", "text: 05"},
        {"TO_CHAR(12, '09')", "text: 12"},
        {"TO_CHAR(-5, '09')", "text:-05"},
        {"TO_CHAR(123, '09')", "text:###"},
        {"TO_CHAR(1234.5, 'FM999G999D00')", "text:1.234,50"},
        {"TO_CHAR(1234567.891, '999G999G999D99')", "text:   1.234.567,89"},
        {"TO_CHAR(0.5, 'FM990D00')", "text:0,50"},
        {"TO_CHAR(-0.004, 'FM990D00')", "text:0,00"},
        {"TO_CHAR(42)", "text:42"},
        // dates
        {"TO_CHAR('2024-03-05 00:00:00', 'dd/mm/yyyy')", "text:05/03/2024"},
        {"TO_CHAR('2024-03-05 14:07:09', 'DD/MM/YYYY HH24:MI:SS')", "text:05/03/2024 14:07:09"},
        {"TO_CHAR('2024-03-05 00:00:00', 'month', 'nls_date_language=Portuguese')",
         "text:março    "},
        {"TO_CHAR('2024-02-05 00:00:00', 'Month', 'NLS_DATE_LANGUAGE = PORTUGUESE')",
         "text:Fevereiro"},
        {"TO_CHAR('2024-09-05 00:00:00', 'FMMONTH')", "text:SETEMBRO"},
        {"TO_CHAR('2024-03-05 00:00:00', 'MM')", "text:03"},
        {"TO_CHAR('2024-03-05 00:00:00', 'YYYY')", "text:2024"},
        {"INITCAP(TO_CHAR(TO_DATE('01/3/2024','dd/mm/yyyy'), 'month', "
         "'nls_date_language=Portuguese'))",
         "text:Março    "},
        {"TO_CHAR('2024-03-05 00:00:00', 'month', 'nls_date_language=Klingon')", "error:ORA-12702"},
        {"TO_DATE('01/12/2024', 'dd/mm/yyyy')", "text:2024-12-01 00:00:00"},
        {"TO_DATE('31/02/2024', 'dd/mm/yyyy')", "error:ORA-01861"},
        {"TO_DATE('05/03/2024')", "text:2024-03-05 00:00:00"},
        {"LAST_DAY('2024-02-10 00:00:00')", "text:2024-02-29 00:00:00"},
        {"LAST_DAY('2023-12-01 08:30:00')", "text:2023-12-31 08:30:00"},
        {"LAST_DAY('2024-04-30 23:59:59')", "text:2024-04-30 23:59:59"},
        {"LAST_DAY('1900-02-10 00:00:00')", "text:1900-02-28 00:00:00"},
        {"LAST_DAY('2000-02-10 00:00:00')", "text:2000-02-29 00:00:00"},
        {"LAST_DAY('2024-04-10')", "text:2024-04-30 00:00:00"},
        {"LAST_DAY('2024-04-10T08:15:00')", "text:2024-04-30 08:15:00"},
        {"LAST_DAY('2023-02-29 00:00:00')", "error:ORA-01858"},
        {"LAST_DAY('2024-04-10 24:00:00')", "error:ORA-01858"},
        {"LAST_DAY('2024-13-01 00:00:00')", "error:ORA-01858"},
        {"TRUNC('2024-03-05 17:45:00')", "text:2024-03-05 00:00:00"},
        {"TRUNC('2024-03-05 17:45:00', 'MM')", "text:2024-03-01 00:00:00"},
        {"ORA_SYSDATE()", "text:2024-03-05 12:00:00"},
        {"ORA_USER()", "text:VELOR"},
        // numbers
        {"TO_NUMBER('3,5')", "real:3.5"},
        {"TO_NUMBER(' 12 ')", "int:12"},
        {"TO_NUMBER('abc')", "error:ORA-01722"},
        {"TRUNC(2.789, 2)", "real:2.7799999999999998"},  // the double nearest 2.78
        {"TRUNC(-2.7)", "int:-2"},
        {"ROUND(2.675, 2)", "real:2.6800000000000002"},
        {"ROUND(-2.5)", "int:-3"},
        {"ROUND(1234.5, -2)", "int:1200"},
        {"ROUND(-1234567.89, 2)", "real:-1234567.8899999999"},  // already to the cent: unchanged
        {"ROUND(0.1 + 0.2, 2)", "real:0.29999999999999999"},    // the double nearest 0.3
        {"ROUND(0.125, 2)", "real:0.13"},
        {"SIGN(0.1 + 0.2 - 0.3)", "int:0"},
        {"SIGN(-0.01)", "int:-1"},
        // text
        {"SUBSTR('abcdef', 0, 2)", "text:ab"},
        {"SUBSTR('abcdef', 2)", "text:bcdef"},
        {"SUBSTR('abcdef', -2)", "text:ef"},
        {"SUBSTR('abcdef', -2, 1)", "text:e"},
        {"SUBSTR('abcdef', 7)", "NULL"},
        {"SUBSTR('abcdef', 2, 0)", "NULL"},
        {"SUBSTR('ação', 2, 2)", "text:çã"},
        {"SUBSTR('1.1.01.001', 1, 6)", "text:1.1.01"},
        {"SUBSTR('abc', 2.9, '2')", "text:bc"},
        {"INSTR('banana', 'an')", "int:2"},
        {"INSTR('banana', 'an', 1, 2)", "int:4"},
        {"INSTR('banana', 'an', -1)", "int:4"},
        {"INSTR('banana', 'x')", "int:0"},
        {"TRIM('  a b  ')", "text:a b"},
        {"TRIM('   ')", "NULL"},
        {"LTRIM('xxa', 'x')", "text:a"},
        {"RTRIM('a  ')", "text:a"},
        {"LENGTH('ação')", "int:4"},
        {"LENGTH('')", "NULL"},
        {"UPPER('ação é útil')", "text:AÇÃO É ÚTIL"},
        {"LOWER('AÇÃO')", "text:ação"},
        {"INITCAP('sÃO paulo-sp')", "text:São Paulo-Sp"},
        {"UPPER(5.0)", "text:5"},
        // LIKE is case-sensitive
        {"'Ação' LIKE 'a%'", "int:0"},
        {"'Ação' LIKE 'A%'", "int:1"},
    };
    // The checks are EXPECT, not ASSERT, so one wrong row does not hide the ones after it; the
    // expression is printed to tell which row failed.
    for (const Case& c : cases) {
        const std::string got = eval(c.expr);
        const std::string want = c.expected;
        // rfind with position 0 tests only the start of the string. An expected "error:ORA-01722"
        // therefore pins the code and leaves the message after it free.
        if (want.rfind("error:", 0) == 0)
            EXPECT_EQ(got.rfind(want, 0), 0u) << c.expr << " gave " << got;
        else
            EXPECT_EQ(got, want) << c.expr;
    }
}

// Each value of g is a separate scenario in one table. In group 1, plain double addition of 0.1,
// 0.2 and -0.3 leaves about 5.6e-17, not 0. The window query takes the largest of the running sums
// 0.1, 0.3 and 0, and SQLite accepts a custom aggregate in OVER only when it is registered as a
// window function.
TEST_F(Functions, SumIsExactToTheCent) {
    ASSERT_EQ(
        sqlite3_exec(
            db,
            "CREATE TABLE t(g INTEGER, v NUMBER);"
            "INSERT INTO t VALUES (1, 0.10), (1, 0.20), (1, -0.30), (2, 0.1), (2, 0.7), (3, NULL),"
            " (4, 5), (4, 7), (5, 1e-7);",
            nullptr, nullptr, nullptr),
        SQLITE_OK);
    // The sum is whole but stays real, because its inputs are real; group 4, with integers alone,
    // gives an int.
    EXPECT_EQ(eval("SUM(v) FROM t WHERE g = 1"), "real:0");
    EXPECT_EQ(eval("SUM(v) FROM t WHERE g = 2"),
              "real:0.80000000000000004");  // the double nearest 0.8
    EXPECT_EQ(eval("SUM(v) FROM t WHERE g = 3"), "NULL");
    // No row has g = 99. An aggregate without GROUP BY still returns one row, so eval sees NULL
    // and not an empty result.
    EXPECT_EQ(eval("SUM(v) FROM t WHERE g = 99"), "NULL");
    EXPECT_EQ(eval("SUM(v) FROM t WHERE g = 4"), "int:12");
    // A running sum as a window keeps exact too.
    EXPECT_EQ(eval("MAX(s) FROM (SELECT SUM(v) OVER (ORDER BY rowid ROWS BETWEEN 2 PRECEDING AND "
                   "CURRENT ROW) s FROM t WHERE g = 1)"),
              "real:0.29999999999999999");  // nearest 0.3, not 0.1 + 0.2
    EXPECT_EQ(eval("SUM('abc')"), "error:ORA-01722: número inválido");
    // Fractions of a cent count to the nearest cent of the stored double: 0.005 is stored a
    // little above half a cent, 0.015 and 2.675 a little below.
    EXPECT_EQ(eval("SUM(v) FROM (SELECT 0.005 v)"), "real:0.01");
    EXPECT_EQ(eval("SUM(v) FROM (SELECT 0.015 v)"), "real:0.01");
    // 2.675 counts as 2.67, and -0.125, which a double holds exactly, goes away from zero to
    // -0.13: together 2.54. ROUND(2.675, 2) gives 2.68 instead, since it works on the decimal
    // text.
    EXPECT_EQ(eval("SUM(v) FROM (SELECT 2.675 v UNION ALL SELECT -0.125)"), "real:2.54");
}

// Amounts near the bound: each value and each difference of two amounts counts to the
// cent, however many rows; beyond the bound, or beyond 128 bits, the sum is an error.
TEST_F(Functions, ExactSumOfLargeAmountsAndOverflow) {
    // Near 1e13 neighbouring doubles lie 1/512 apart, so d - c comes out as 5/512 = 0.009765625,
    // not 0.01. Added as they are, 300 of them make 2.9296875; taken to the cent one by one they
    // make the expected 3.
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE n(i INTEGER PRIMARY KEY);"
                           "WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r WHERE "
                           "i < 300) INSERT INTO n SELECT i FROM r;"
                           "CREATE TABLE day(d NUMBER, c NUMBER);"
                           "INSERT INTO day SELECT 9999999999999.99, 9999999999999.98 FROM n;"
                           "CREATE TABLE big(v NUMBER);"
                           "INSERT INTO big SELECT 1e30 FROM n WHERE i <= 171;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    const Case cases[] = {
        // 300 differences of one cent.
        {"SUM(d - c) FROM day", "real:3"},
        // Three thirds of the bound, less a cent, and its negative.
        {"SUM(v) FROM (SELECT 3333333333333.33 v UNION ALL SELECT 3333333333333.33 UNION ALL "
         "SELECT 3333333333333.33)",
         "real:9999999999999.9902"},  // the double nearest 9.999.999.999.999,99
        {"SUM(-v) FROM (SELECT 3333333333333.33 v UNION ALL SELECT 3333333333333.33 UNION ALL "
         "SELECT 3333333333333.33)",
         "real:-9999999999999.9902"},
        // The bound itself, and a cent beyond it.
        {"SUM(v) FROM (SELECT 5000000000000 v UNION ALL SELECT 5000000000000)",
         "int:10000000000000"},
        {"SUM(v) FROM (SELECT 5000000000000 v UNION ALL SELECT 5000000000000.01)",
         "error:ORA-01426: estouro numérico"},
        {"SUM(d) FROM day", "error:ORA-01426: estouro numérico"},
        // 171 values of 1e30 pass 128 bits of cents.
        {"SUM(v) FROM big", "error:ORA-01426: estouro numérico"},
    };
    for (const Case& c : cases) {
        const std::string got = eval(c.expr);
        const std::string want = c.expected;
        if (want.rfind("error:", 0) == 0)
            EXPECT_EQ(got.rfind(want, 0), 0u) << c.expr << " gave " << got;
        else
            EXPECT_EQ(got, want) << c.expr;
    }
}

// Table k stays empty: it only supplies the declared column types by which ORA_ASSIGN converts its
// third argument. The same '05/03/2024' becomes a timestamp for d and stays as written for c,
// while the number 7.5 passes through unchanged.
TEST_F(Functions, AssignmentConvertsBoundTextByColumnType) {
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE k(n NUMBER, d DATE, c VARCHAR2);", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    const Case cases[] = {
        {"ORA_ASSIGN('k', 'n', '3')", "int:3"},
        {"ORA_ASSIGN('k', 'n', '3,25')", "real:3.25"},
        {"ORA_ASSIGN('k', 'n', 'x')", "error:ORA-01722"},
        {"ORA_ASSIGN('k', 'd', '05/03/2024')", "text:2024-03-05 00:00:00"},
        {"ORA_ASSIGN('k', 'd', '05/03/2024 10:20:30')", "text:2024-03-05 10:20:30"},
        {"ORA_ASSIGN('k', 'd', '2024-03-05 10:20:30')", "text:2024-03-05 10:20:30"},
        {"ORA_ASSIGN('k', 'd', '32/01/2024')", "error:ORA-01861"},
        {"ORA_ASSIGN('k', 'c', '05/03/2024')", "text:05/03/2024"},
        {"ORA_ASSIGN('k', 'n', 7.5)", "real:7.5"},
    };
    for (const Case& c : cases) {
        const std::string got = eval(c.expr);
        const std::string want = c.expected;
        if (want.rfind("error:", 0) == 0)
            EXPECT_EQ(got.rfind(want, 0), 0u) << c.expr << " gave " << got;
        else
            EXPECT_EQ(got, want) << c.expr;
    }
}

// Calls the C++ functions directly, without a database. EXPECT_EQ on doubles allows no tolerance,
// so each result must be the very double the literal denotes.
TEST(RoundDecimal, WorksOnTheDecimalText) {
    EXPECT_EQ(oracle::roundDecimal(2.675, 2), 2.68);
    // 1.005 is stored slightly below the half, so rounding the binary value would give 1.0; the
    // decimal digits give 1.01.
    EXPECT_EQ(oracle::roundDecimal(1.005, 2), 1.01);
    EXPECT_EQ(oracle::roundDecimal(-1.005, 2), -1.01);
    // The carry runs through every digit and adds one in front: 9.995 becomes 10.00.
    EXPECT_EQ(oracle::roundDecimal(9.995, 2), 10.0);
    EXPECT_EQ(oracle::roundDecimal(0.4, 0), 0.0);
    EXPECT_EQ(oracle::roundDecimal(0.5, 0), 1.0);
    // The third argument cuts instead of rounding; without it 2.789 would become 2.79.
    EXPECT_EQ(oracle::roundDecimal(2.789, 2, true), 2.78);
    // Negative places round left of the decimal point: 1550 is halfway between 1500 and 1600 and
    // goes up.
    EXPECT_EQ(oracle::roundDecimal(1550, -2), 1600.0);
    // Number text uses a decimal comma and drops the zero before it, which is why ORA_CONCAT(5.0,
    // '-', 0.5) gives "5-,5".
    EXPECT_EQ(oracle::numberText(0.5), QStringLiteral(",5"));
    EXPECT_EQ(oracle::numberText(-2.25), QStringLiteral("-2,25"));
    EXPECT_EQ(oracle::numberText(7.0), QStringLiteral("7"));
}

}  // namespace

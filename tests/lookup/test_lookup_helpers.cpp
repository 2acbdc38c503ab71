// The search condition's quoting, the statement markers and the single-hit test.
#include <gtest/gtest.h>

#include "LookupFixture.h"
#include "lookup/C_PesquisaGlobal5.h"

using namespace lookup;

// Predicate turns an operator's display name and a typed value into the right-hand side of a
// condition. It trims the value's ends, doubles each single quote, adds the wildcards the operator
// asks for and closes with a space. The value thus stays one literal: D'Ávila becomes 'D''Ávila',
// and two quotes alone become four between the wildcards.
TEST(LookupPredicate, OperatorsQuoteTheValueAsOneLiteral) {
    struct Case {
        const char* op;
        QString value;
        QString expected;
    };
    // An empty value is accepted too: "Contendo" then gives '%%', a pattern that fits any text.
    // Blanks inside a value are kept, as "two words" shows.
    const Case cases[] = {
        {"Contendo", QStringLiteral("  paraná \t"), QStringLiteral("LIKE '%paraná%' ")},
        {"Iniciado", QStringLiteral("ab"), QStringLiteral("LIKE 'ab%' ")},
        {"Finalizado", QStringLiteral("ab"), QStringLiteral("LIKE '%ab' ")},
        {"=", QStringLiteral("D'Ávila"), QStringLiteral("= 'D''Ávila' ")},
        {"<>", QStringLiteral("x' OR '1'='1"), QStringLiteral("<> 'x'' OR ''1''=''1' ")},
        {"<=", QStringLiteral("two words"), QStringLiteral("<= 'two words' ")},
        {"Contendo", QString(), QStringLiteral("LIKE '%%' ")},
        {"Contendo", QStringLiteral("''"), QStringLiteral("LIKE '%''''%' ")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Predicate(QString::fromLatin1(c.op), c.value), c.expected)
            << c.op << " " << c.value.toStdString();
    }
}

// The operator is copied into the statement unquoted, so a name outside the list must throw. Even
// the SQL word LIKE is refused, because the list holds names such as "Contendo", which also decide
// where the wildcards go.
TEST(LookupPredicate, OnlyTheListedOperatorsReachTheStatement) {
    EXPECT_THROW(Predicate(QString(), QStringLiteral("a")), Exception);
    EXPECT_THROW(Predicate(QStringLiteral("= 1 OR 1 ="), QStringLiteral("a")), Exception);
    EXPECT_THROW(Predicate(QStringLiteral("LIKE"), QStringLiteral("a")), Exception);
}

// Column and value must be folded the same way or they would never match: Upper wraps the column
// in Upper() and capitalises the value, accents included. Exact leaves both as they are.
TEST(LookupPredicate, ConditionLineFollowsTheCaseMode) {
    EXPECT_EQ(ConditionLine(QStringLiteral("Razão Social"), QStringLiteral("Contendo"),
                            QStringLiteral("são joão"), CaseMode::Upper),
              QStringLiteral("WHERE Upper(\"Razão Social\") LIKE '%SÃO JOÃO%' "));
    EXPECT_EQ(ConditionLine(QStringLiteral("Nome"), QStringLiteral("Iniciado"),
                            QStringLiteral("ÉRICA"), CaseMode::Lower),
              QStringLiteral("WHERE Lower(\"Nome\") LIKE 'érica%' "));
    // A double quote inside a column name is doubled, which keeps the name one quoted identifier.
    EXPECT_EQ(ConditionLine(QStringLiteral("a\"b"), QStringLiteral("="), QStringLiteral("Xy"),
                            CaseMode::Exact),
              QStringLiteral("WHERE \"a\"\"b\" = 'Xy' "));
}

// Each marker line stays in the statement and the line behind it is the one replaced. The five
// lines here grow to seven with the first condition and order, and later calls keep that number.
// ReplaceCondition takes a finished line, while ReplaceOrder takes a bare column name and quotes
// it itself.
TEST(LookupStatement, ConditionAndOrderLinesAreReplacedNotAdded) {
    TStrings sql;
    sql.Assign({QStringLiteral("SELECT * FROM ("), QStringLiteral("select 1 x from dual"),
                QStringLiteral(")"), kWhereMarker, kOrderMarker});
    ReplaceCondition(sql, QStringLiteral("WHERE a"));
    ReplaceOrder(sql, QStringLiteral("x"));
    ReplaceCondition(sql, QStringLiteral("WHERE b"));
    ReplaceOrder(sql, QStringLiteral("y\"z"));
    EXPECT_EQ(sql.Lines(), QStringList({QStringLiteral("SELECT * FROM ("),
                                        QStringLiteral("select 1 x from dual"), QStringLiteral(")"),
                                        kWhereMarker, QStringLiteral("WHERE b"), kOrderMarker,
                                        QStringLiteral("ORDER BY \"y\"\"z\"")}));

    // A typed value that carries a marker's text cannot multiply the conditions.
    ReplaceCondition(sql, QStringLiteral("WHERE c LIKE '%") + kWhereMarker + kOrderMarker +
                              QStringLiteral("%' "));
    ReplaceCondition(sql, QStringLiteral("WHERE d"));
    int conditions = 0;
    for (const QString& line : sql.Lines())
        conditions += line.startsWith(QLatin1String("WHERE")) ? 1 : 0;
    EXPECT_EQ(conditions, 1);
    EXPECT_EQ(sql.Lines().last(), QStringLiteral("ORDER BY \"y\"\"z\""));

    // Without the markers there is no place for the new line, so both calls must throw.
    TStrings bare;
    bare.Assign({QStringLiteral("select 1 from dual")});
    EXPECT_THROW(ReplaceCondition(bare, QStringLiteral("WHERE a")), Exception);
    EXPECT_THROW(ReplaceOrder(bare, QStringLiteral("a")), Exception);
}

struct SingleRowTest : LookupTest {};

// HasSingleRow must decide without reading the whole result: of 5000 rows at most three may be
// fetched. It also has to leave the cursor on row 1, since the caller goes on using the same
// query.
TEST_F(SingleRowTest, ReadsAtMostTheFirstRowsAndStaysOnTheFirst) {
    exec(
        "CREATE TABLE NUMEROS(N NUMBER);"
        "WITH RECURSIVE C(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM C WHERE I < 5000) INSERT "
        "INTO NUMEROS SELECT I FROM C;");
    struct Case {
        const char* where;
        bool single;
    };
    // Two rows are the nearest miss for a single hit, and no rows at all do not count as one
    // either.
    const Case cases[] = {
        {"N <= 5000", false}, {"N <= 2", false}, {"N = 7", true}, {"N < 0", false}};
    for (const Case& c : cases) {
        TQuery q;
        q.SQL.Add(QStringLiteral("SELECT N FROM NUMEROS WHERE ") + QString::fromLatin1(c.where) +
                  QStringLiteral(" ORDER BY N"));
        q.Open();
        EXPECT_EQ(HasSingleRow(q), c.single) << c.where;
        EXPECT_LE(q.FetchedCount(), 3) << c.where;
        if (!q.IsEmpty()) {
            EXPECT_EQ(q.RecNo(), 1) << c.where;
        }
    }
}

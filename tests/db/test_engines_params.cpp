// Bind variables on both engines: a value that is missing (a cleared parameter, an empty
// text) is NULL wherever the statement uses it, as Oracle has no empty text, also when the
// same name stands both where nothing gives it a type and beside a number.
#include <gtest/gtest.h>

#include <functional>

#include "platform/db/DB.h"
#include "server/Builder.h"
#include "server/Connection.h"
#include "tests/server_pg/Engines.h"

namespace {

// Runs the same queries through TQuery on an in-memory SQLite database and on a PostgreSQL copy of
// it, expecting identical results. SetUp fills the SQLite database first, then opens the engine
// named by the test parameter and gives its address to database as the handle. The tests then set
// only SQL text and parameters. Since the fixture is rebuilt for each test, a change made by one
// is not seen by another.
class Params : public ::testing::TestWithParam<pgtest::Engine> {
  protected:
    void SetUp() override {
        server::OpenOptions o;
        o.create = true;
        lite = server::Connection::open(":memory:", o);
        server::Builder b(*lite);
        // The codes 1 to 3 are what the parameter test lists, and the name of company 2 is read
        // back after the update test.
        b.addCompany(1, "Matriz Ltda");
        b.addCompany(2, "Filial Ltda");
        b.addCompany(3, "Outra S.A.");
        if (GetParam() == pgtest::Engine::PostgreSQL) {
            // The copy is made after the companies are added, so that the server has them too.
            copy = std::make_unique<pgtest::ServerCopy>(*lite);
            engine = copy->connect();
        } else {
            engine = std::make_unique<db::SqliteConnection>(*lite);
        }
        database.DatabaseName = QStringLiteral("Data_Base");
        // The handle is only the address as an integer and owns nothing; engine has to stay alive
        // while database uses it.
        database.SetHandle(reinterpret_cast<std::uintptr_t>(engine.get()));
    }
    // Closes while the connection still exists, as the members are destroyed only after TearDown.
    void TearDown() override { database.Close(); }

    // Declaration order matters: members are destroyed in reverse, so database goes first, then
    // engine, then the copy and the SQLite connection they were made from.
    std::unique_ptr<server::Connection> lite;
    std::unique_ptr<pgtest::ServerCopy> copy;
    std::unique_ptr<db::Connection> engine;
    TDatabase database;
};

TEST_P(Params, AMissingValueIsNullWhereverTheNameStands) {
    struct Case {
        const char* what;
        // Applies the value the way a caller would, so that the different routes to a missing
        // value can be compared.
        std::function<void(TParam&)> set;
        const char* companies;  // codes listed by "(:N IS NULL OR code <= :N)"
    };
    // With N NULL the first half of the condition is true and all three companies are listed. With
    // 2 the second half leaves 1 and 2. The text "1" must still compare as a number, leaving 1.
    // The cleared number checks that neither the old value nor its type survives Clear.
    const Case cases[] = {
        {"never set, cleared", [](TParam& p) { p.Clear(); }, "1,2,3"},
        {"empty text", [](TParam& p) { p.SetAsString(QString()); }, "1,2,3"},
        {"number cleared", [](TParam& p) { p.SetAsInteger(2), p.Clear(); }, "1,2,3"},
        {"number", [](TParam& p) { p.SetAsInteger(2); }, "1,2"},
        {"number as text", [](TParam& p) { p.SetAsString(QStringLiteral("1")); }, "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new query per case, so no parameter state carries over from the previous one.
        TQuery q;
        q.SQL.SetText(QStringLiteral(
            "select e.codigo_empresa from velor_fis.empresa e "
            "where (:N is null or e.codigo_empresa <= :N) order by e.codigo_empresa"));
        c.set(q.ParamByName(QStringLiteral("N")));
        ASSERT_NO_THROW(q.Open());
        QStringList codes;
        // The ORDER BY in the query makes the joined list comparable as one string.
        for (; !q.Eof(); q.Next()) {
            codes << QString::number(q.FieldByName(QStringLiteral("CODIGO_EMPRESA")).AsInteger());
        }
        EXPECT_EQ(codes.join(','), QString::fromLatin1(c.companies));
    }
}

// Each function of a text taking no value: its result as Oracle gives it.
TEST_P(Params, FunctionsOfAMissingText) {
    // The nvl wrappers turn a NULL result into the visible 'nulo', and to_char gives nvl two texts
    // where the inner function returns a number or a date. decode needs no wrapper because it
    // treats two NULLs as equal, unlike the = operator.
    const std::pair<const char*, const char*> cases[] = {
        {"nvl(:T, 'nulo')", "nulo"},
        {":T || 'x'", "x"},
        {"nvl(to_char(length(:T)), 'nulo')", "nulo"},
        {"decode(:T, null, 'nulo', 'valor')", "nulo"},
        {"nvl(to_char(to_number(:T)), 'nulo')", "nulo"},
        {"nvl(to_char(to_date(:T, 'dd/mm/yyyy'), 'yyyy'), 'nulo')", "nulo"},
        {"nvl(upper(trim(:T)), 'nulo')", "nulo"},
        {"nvl(substr(:T, 1, 2), 'nulo')", "nulo"},
        {"case when :T is null then 'nulo' else :T end", "nulo"},
    };
    for (const auto& [expression, expected] : cases) {
        // Both forms of a missing text must give the same result.
        for (bool cleared : {true, false}) {
            SCOPED_TRACE(std::string(expression) + (cleared ? " (cleared)" : " (empty text)"));
            TQuery q;
            q.SQL.SetText(QStringLiteral("select %1 v from dual").arg(QLatin1String(expression)));
            if (cleared)
                q.ParamByName(QStringLiteral("T")).Clear();
            else
                q.ParamByName(QStringLiteral("T")).SetAsString(QString());
            try {
                q.Open();
                EXPECT_EQ(q.FieldByName(QStringLiteral("V")).AsString(),
                          QString::fromLatin1(expected));
            } catch (const std::exception& e) {
                ADD_FAILURE() << e.what();
            }
        }
    }
}

TEST_P(Params, AnEmptyTextIsNullInCommandsToo) {
    TQuery q;
    // The empty :r counts as NULL, so nvl falls back to the stored name and "Filial Ltda" becomes
    // "Filial Ltda!". Were it kept as an empty text, the name would end up as "!" alone.
    q.SQL.SetText(
        QStringLiteral("update velor_fis.empresa set razao_social = nvl(:r, razao_social) || :s "
                       "where codigo_empresa = :c"));
    q.ParamByName(QStringLiteral("r")).SetAsString(QString());
    q.ParamByName(QStringLiteral("s")).SetAsString(QStringLiteral("!"));
    q.ParamByName(QStringLiteral("c")).SetAsInteger(2);
    q.ExecSQL();
    EXPECT_EQ(q.RowsAffected(), 1);
    q.SQL.SetText(
        QStringLiteral("select razao_social from velor_fis.empresa where codigo_empresa = 2"));
    q.Open();
    EXPECT_EQ(q.FieldByName(QStringLiteral("RAZAO_SOCIAL")).AsString(), "Filial Ltda!");
}

// Amounts read as cents are exact to the cent on both engines, up to the bound; a sum
// beyond it is refused with the same message on both, never delivered a cent off.
TEST_P(Params, AmountsAreExactCentsOrRefused) {
    struct Case {
        const char* expr;  // an expression over the amounts of X
        // The expected amount times 100; not looked at when refused is true.
        qint64 cents;
        bool refused;
    };
    // X holds 0,10 0,20 and 0,29, then the expression's own literals.
    const Case cases[] = {
        {"sum(x.v)", 59, false},
        {"sum(x.v) - 0.59", 0, false},
        {"9999999999999.99 + 0 * sum(x.v)", 999999999999999, false},
        {"-9999999999999.98 - sum(x.v) + 0.59", -999999999999998, false},
        {"sum(7000000000000.01 + x.v) - 0.59", 0, true},
        {"sum(-7000000000000.01 - x.v)", 0, true},
        {"sum(x.v * 30000000000000)", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expr);
        TQuery q;
        // The inner select gives three rows, so a literal inside sum() counts three times:
        // sum(7000000000000.01 + x.v) passes 21 trillion, beyond the largest accepted amount,
        // 9999999999999.99. The values 0.1, 0.2 and 0.29 have no exact binary form, yet must add
        // up to 59 cents.
        q.SQL.SetText(QStringLiteral("select %1 total from (select 0.1 v from dual union all "
                                     "select 0.2 from dual union all select 0.29 from dual) x")
                          .arg(QLatin1String(c.expr)));
        if (c.refused) {
            // Covers both opening and reading, so the refusal may come at either step.
            try {
                q.Open();
                q.FieldByName(QStringLiteral("TOTAL")).AsCents();
                ADD_FAILURE() << "no error";
            } catch (const EDatabaseError& e) {
                EXPECT_EQ(e.Message(), QString::fromUtf8(db::kAmountOverflowText));
            }
            continue;
        }
        ASSERT_NO_THROW(q.Open());
        EXPECT_EQ(q.FieldByName(QStringLiteral("TOTAL")).AsCents(), c.cents);
    }
}

// Texts read as amounts: their decimal digits exactly, rounded to the cent.
TEST_P(Params, AmountsFromTexts) {
    // A comma works as the decimal sign: 1234,567 is 123456.7 cents and rounds to 123457. Half a
    // cent rounds away from zero, so -0.005 gives -1. Surrounding blanks are ignored and NULL
    // reads as 0.
    const std::pair<const char*, qint64> cases[] = {
        {"'1234,567'", 123457},
        {"'-0.005'", -1},
        {"' 12 '", 1200},
        {"'9999999999999.99'", 999999999999999},
        {"null", 0},
    };
    for (const auto& [text, cents] : cases) {
        SCOPED_TRACE(text);
        TQuery q;
        q.SQL.SetText(QStringLiteral("select %1 t from dual").arg(QLatin1String(text)));
        q.Open();
        EXPECT_EQ(q.FieldByName(QStringLiteral("T")).AsCents(), cents);
    }
    TQuery q;
    // One text lies just beyond the bound and the other is no number. Opening succeeds for both;
    // the error comes when the field is read as cents.
    q.SQL.SetText(QStringLiteral("select '10000000000000.01' t, 'doze' u from dual"));
    q.Open();
    EXPECT_THROW(q.FieldByName(QStringLiteral("T")).AsCents(), EDatabaseError);
    EXPECT_THROW(q.FieldByName(QStringLiteral("U")).AsCents(), EDatabaseError);
}

// Runs every Params test once per engine, with engineName supplying the suffix of the test's name.
INSTANTIATE_TEST_SUITE_P(Engines, Params,
                         ::testing::Values(pgtest::Engine::SQLite, pgtest::Engine::PostgreSQL),
                         pgtest::engineName);

}  // namespace

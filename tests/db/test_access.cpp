// The access layer on a real engine connection: queries with parameters through the
// dialect, row-by-row reading, navigation, blocks as one unit, the database component.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "platform/db/DB.h"
#include "platform/db/SqliteEngine.h"
#include "server/Builder.h"
#include "server/Connection.h"
#include "tests/support/Books.h"

namespace {

// Every test gets fresh books with three companies, and its queries reach them through the
// fixture's open database.
class Access : public ::testing::Test, protected testsupport::MemoryBooks {
  protected:
    // Fixes the engine's clock at 15:25:07 on 05/03/2024, so that the test of sysdate can compare
    // an exact value.
    Access() : MemoryBooks(QDateTime(QDate(2024, 3, 5), QTime(15, 25, 7), Qt::UTC)) {}
    // Names with an accent and a slash, and empty registration texts, are part of the data. Tests
    // count on exactly three companies with codes 1 to 3.
    void SetUp() override {
        server::Builder b(*conn);
        b.addCompany(1, "Matriz Ltda", "12345678000199", "ISENTO");
        b.addCompany(2, "Filial Ação", "", "");
        b.addCompany(3, "Outra S/A", "", "");
    }
    // Closes the database while the connection it was given still exists.
    void TearDown() override { db.Close(); }
};

TEST_F(Access, OpensASelectWithParametersAndIteratesIt) {
    TQuery q;
    q.DatabaseName = QStringLiteral("data_base");  // alias without regard to case
    q.SQL.Add(QStringLiteral("select codigo_empresa, razao_social nome from velor_fis.empresa"));
    q.SQL.Add(QStringLiteral(
        " where codigo_empresa >= :Codigo and razao_social <> :codigo_x order by codigo_empresa"));
    // The parameters come from the SQL text itself, as soon as it is set and before anything is
    // opened.
    ASSERT_EQ(q.Params.Count(), 2);
    q.ParamByName(QStringLiteral("CODIGO")).SetAsFloat(2);
    q.ParamByName(QStringLiteral("codigo_x")).SetAsString(QStringLiteral("nada"));
    q.Open();
    EXPECT_TRUE(q.Bof());
    EXPECT_FALSE(q.Eof());
    // The column is found by its alias. Numeric columns come back as ftFloat even when they hold
    // whole codes, which is why the loop reads them with AsFloat.
    EXPECT_EQ(q.FieldByName(QStringLiteral("nome")).DataType(), TFieldType::ftString);
    EXPECT_EQ(q.FieldByName(QStringLiteral("CODIGO_EMPRESA")).DataType(), TFieldType::ftFloat);
    QStringList names;
    std::vector<double> codes;
    while (!q.Eof()) {
        names << q.FieldByName(QStringLiteral("NOME")).AsString();
        codes.push_back(q.FieldByName(QStringLiteral("codigo_empresa")).AsFloat());
        q.Next();
    }
    EXPECT_EQ(names, (QStringList{QStringLiteral("Filial Ação"), QStringLiteral("Outra S/A")}));
    EXPECT_EQ(codes, (std::vector<double>{2, 3}));
    // Next past the last row sets Eof but leaves the record on row 2, so the first Prior goes to
    // row 1 and the second only sets Bof.
    EXPECT_EQ(q.RecNo(), 2);
    q.Prior();
    EXPECT_EQ(q.FieldByName(QStringLiteral("NOME")).AsString(), QStringLiteral("Filial Ação"));
    q.Prior();
    EXPECT_TRUE(q.Bof());
    EXPECT_EQ(q.RecNo(), 1);
}

// Proves that rows are fetched as the reader moves, not all on Open; otherwise opening a large
// result would cost its full time and memory.
TEST_F(Access, ReadsOnlyTheRowsTheReaderReaches) {
    TQuery q;
    q.SQL.SetText(
        QStringLiteral("with recursive n(x) as (select 1 from dual union all select x + 1 from n "
                       "where x < 1000000) "
                       "select x from n"));
    q.Open();
    // A small first batch is allowed, but no more than 40 of the million rows.
    EXPECT_LE(q.FetchedCount(), 40);
    // 99 steps from row 1 end on row 100. The limit of 140 leaves the same margin of 40 rows read
    // ahead.
    for (int i = 0; i < 99; ++i) q.Next();
    EXPECT_EQ(q.FieldByName(QStringLiteral("X")).AsInteger(), 100);
    EXPECT_LE(q.FetchedCount(), 140);
    // Going back needs no second query: rows already fetched are kept, and SetRecNo jumps among
    // them.
    q.First();
    EXPECT_EQ(q.FieldByName(QStringLiteral("X")).AsInteger(), 1);
    q.SetRecNo(50);
    EXPECT_EQ(q.FieldByName(QStringLiteral("X")).AsInteger(), 50);
    EXPECT_FALSE(q.FetchedAll());
    // Closing must work with most of the result still unread.
    q.Close();
    EXPECT_FALSE(q.Active());
}

TEST_F(Access, CountsLocatesAndMovesToTheEnd) {
    TQuery q;
    q.SQL.SetText(
        QStringLiteral("select codigo_empresa, razao_social from velor_fis.empresa order by 1"));
    q.Open();
    // Unlike plain reading, the count has to know the whole result.
    EXPECT_EQ(q.RecordCount(), 3);
    EXPECT_TRUE(q.Locate(QStringLiteral("codigo_empresa"), 3));
    EXPECT_EQ(q.RecNo(), 3);
    // The third argument ignores case. Without it the same text finds nothing, and a failed search
    // leaves the current record where it was.
    EXPECT_TRUE(q.Locate(QStringLiteral("RAZAO_SOCIAL"), QStringLiteral("matriz ltda"), true));
    EXPECT_EQ(q.RecNo(), 1);
    EXPECT_FALSE(q.Locate(QStringLiteral("RAZAO_SOCIAL"), QStringLiteral("matriz ltda")));
    EXPECT_EQ(q.RecNo(), 1);
    q.Last();
    // Last sets Eof although the record is a real one, row 3; MoveBy(-2) then lands on 3 - 2 = 1.
    EXPECT_TRUE(q.Eof());
    EXPECT_EQ(q.RecNo(), 3);
    q.MoveBy(-2);
    EXPECT_EQ(q.RecNo(), 1);

    TQuery empty;
    empty.SQL.SetText(QStringLiteral("select 1 x from dual where 1 = 0"));
    empty.Open();
    // An empty result is at both ends at once, has record number 0 and reads its fields as null
    // instead of raising an error, so callers may read without a check.
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_TRUE(empty.Eof() && empty.Bof());
    EXPECT_EQ(empty.RecNo(), 0);
    EXPECT_TRUE(empty.FieldByName(QStringLiteral("X")).IsNull());
}

TEST_F(Access, TypesDatesAndExpressions) {
    // Written straight through the connection; the query below picks this row because 05/03/2024
    // lies within the year.
    conn->exec(
        "INSERT INTO VELOR_FIS_CONFIGURACAO_EXERCICIO(CODIGO_EMPRESA, DATA_INICIO, DATA_FINAL, "
        "NUMERO_LIVRO)"
        " VALUES (1, '2024-01-01 00:00:00', '2024-12-31 00:00:00', 7)");
    TQuery q;
    q.SQL.SetText(QStringLiteral(
        "select data_inicio, numero_livro, sysdate \"Data\", 'x' || null t, null n "
        "from velor_fis.configuracao_exercicio where :d between data_inicio and data_final"));
    q.ParamByName(QStringLiteral("D")).SetAsDateTime(EncodeDate(2024, 3, 5));
    q.Open();
    ASSERT_FALSE(q.IsEmpty());
    EXPECT_EQ(q.FieldByName(QStringLiteral("DATA_INICIO")).DataType(), TFieldType::ftDateTime);
    EXPECT_DOUBLE_EQ(q.FieldByName(QStringLiteral("DATA_INICIO")).AsDateTime(),
                     EncodeDate(2024, 1, 1));
    // A quoted alias keeps its spelling but is still found without regard to case. sysdate returns
    // the fixture's clock, time included.
    EXPECT_EQ(q.FieldByName(QStringLiteral("Data")).DataType(), TFieldType::ftDateTime);
    EXPECT_DOUBLE_EQ(q.FieldByName(QStringLiteral("data")).AsDateTime(),
                     EncodeDateTime(2024, 3, 5, 15, 25, 7));
    EXPECT_EQ(q.FieldByName(QStringLiteral("NUMERO_LIVRO")).AsInteger(), 7);
    // Joining text with null gives the text alone, as Oracle does.
    EXPECT_EQ(q.FieldByName(QStringLiteral("T")).AsString(), QStringLiteral("x"));
    EXPECT_TRUE(q.FieldByName(QStringLiteral("N")).IsNull());
    // A column that holds only null has no type of its own and is reported as a string.
    EXPECT_EQ(q.FieldByName(QStringLiteral("N")).DataType(), TFieldType::ftString);
}

TEST_F(Access, UpdatesAndDeletesWithAnAliasedTarget) {
    // Two companies with the same period, so the update and the delete can each be seen to touch
    // one row and spare the other.
    conn->exec(
        "INSERT INTO VELOR_FIS_CONFIGURACAO_EXERCICIO(CODIGO_EMPRESA, DATA_INICIO, DATA_FINAL, "
        "ULTIMA_PAGINA)"
        " VALUES (1, '2024-01-01 00:00:00', '2024-12-31 00:00:00', 7), (2, '2024-01-01 00:00:00', "
        "'2024-12-31 00:00:00', 1)");
    TQuery q;
    q.SQL.SetText(QStringLiteral(
        "update velor_fis.configuracao_exercicio c set c.ultima_pagina = :pagina "
        "where c.codigo_empresa = :empresa and :data between c.data_inicio and c.data_final"));
    q.ParamByName(QStringLiteral("pagina"))
        .SetAsString(QStringLiteral("42"));  // text converts to the column's number
    q.ParamByName(QStringLiteral("empresa")).SetAsFloat(1);
    q.ParamByName(QStringLiteral("data")).SetAsDateTime(EncodeDate(2024, 6, 30));
    q.ExecSQL();
    // Company 2 also matches the date, so a count of 1 shows that the company condition was
    // applied.
    EXPECT_EQ(q.RowsAffected(), 1);
    q.SQL.SetText(QStringLiteral(
        "select ultima_pagina from velor_fis.configuracao_exercicio order by codigo_empresa"));
    q.Open();
    // Compared as a variant: the text 42 must have been stored as a number, not as a string.
    EXPECT_EQ(q.FieldByName(QStringLiteral("ULTIMA_PAGINA")).Value(), QVariant(42.0));
    q.Next();
    // Company 2 keeps the page it was given.
    EXPECT_EQ(q.FieldByName(QStringLiteral("ULTIMA_PAGINA")).AsInteger(), 1);
    // DELETE without FROM and with an alias is Oracle syntax, which the dialect must translate for
    // the engine.
    q.SQL.SetText(
        QStringLiteral("delete velor_fis.configuracao_exercicio c where c.codigo_empresa = 2"));
    q.ExecSQL();
    EXPECT_EQ(q.RowsAffected(), 1);
}

TEST_F(Access, AmountsSumExactly) {
    TQuery q;
    // In binary floating point 0.1 + 0.2 - 0.3 leaves about 5.6e-17, not zero. The test compares
    // exactly, so the sum has to be made in decimal. A sum over nulls only must stay null instead
    // of turning into 0.
    q.SQL.SetText(
        QStringLiteral("select sum(v) s, sum(w) z from (select 0.10 v, null w from dual union all "
                       "select 0.20, null from dual "
                       "union all select -0.30, null from dual)"));
    q.Open();
    EXPECT_EQ(q.FieldByName(QStringLiteral("S")).AsFloat(), 0.0);
    EXPECT_TRUE(q.FieldByName(QStringLiteral("Z")).IsNull());
}

TEST_F(Access, BadInputGivesClearErrors) {
    TQuery q;
    // The parameter exists but has no value. Open must refuse it by name, not search for null and
    // quietly find nothing.
    q.SQL.SetText(QStringLiteral(
        "select razao_social from velor_fis.empresa where codigo_empresa = :empresa"));
    try {
        q.Open();
        FAIL() << "opened with an unbound parameter";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("empresa"))) << e.Message().toStdString();
    }
    // Asking for a parameter that the text does not contain is an error; it does not create one.
    EXPECT_THROW(q.ParamByName(QStringLiteral("outro")), EDatabaseError);
    q.ParamByName(QStringLiteral("empresa")).SetAsInteger(1);
    // The same query opens normally once bound, so the failed attempt left nothing behind.
    q.Open();
    // Text that is not a number raises an error instead of reading as 0.
    EXPECT_THROW(q.FieldByName(QStringLiteral("RAZAO_SOCIAL")).AsFloat(), EDatabaseError);
    EXPECT_THROW(q.FieldByName(QStringLiteral("NAO_HA")), EDatabaseError);

    TQuery missing;
    missing.SQL.SetText(QStringLiteral("select * from velor_fis.nao_existe"));
    try {
        missing.Open();
        FAIL();
    } catch (const EDatabaseError& e) {
        // A missing table is reported with Oracle's own code, so callers can go on testing for
        // that prefix.
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("ORA-00942")))
            << e.Message().toStdString();
    }
    // A query that failed to open is neither active nor listed among the database's open data
    // sets.
    EXPECT_FALSE(missing.Active());
    EXPECT_TRUE(db.DataSets().size() == 1u);  // q only
}

TEST_F(Access, ABlockIsOneUnit) {
    TQuery q;
    // :K appears twice but is one parameter, so a single value fills both inserts.
    q.SQL.SetText(
        QStringLiteral("BEGIN INSERT INTO VELOR.CLAUSULA_IN (CHAVE, NUMERO) VALUES (:K, 1); "
                       "INSERT INTO VELOR.CLAUSULA_IN (CHAVE, NUMERO) VALUES (:K, 2); END;"));
    q.ParamByName(QStringLiteral("k")).SetAsInteger(5);
    q.ExecSQL();
    // The delete is valid and runs first; the insert after it fails. Were the statements kept
    // separately, the two rows would be gone.
    q.SQL.SetText(
        QStringLiteral("BEGIN DELETE VELOR.CLAUSULA_IN WHERE CHAVE = 5; INSERT INTO "
                       "VELOR.NAO_EXISTE VALUES (1); END;"));
    EXPECT_THROW(q.ExecSQL(), EDatabaseError);
    TQuery count;
    count.SQL.SetText(QStringLiteral(
        "select count(*) qtde, sum(numero) total from velor.clausula_in where chave = 5"));
    count.Open();
    // Both rows are back, with 1 + 2 = 3, so the failed block was undone as a whole.
    EXPECT_EQ(count.FieldByName(QStringLiteral("QTDE")).AsInteger(), 2);
    EXPECT_EQ(count.FieldByName(QStringLiteral("TOTAL")).AsInteger(), 3);
}

TEST_F(Access, RoutinesRunThroughBlocksAndQueries) {
    TQuery q;
    // The value set by the block must outlive it: the next statement on the same connection reads
    // it back through the function, here called without parentheses inside a query.
    q.SQL.SetText(QStringLiteral("BEGIN VELOR.PKG_VELOR.SET_EMPRESA(:empresa); END;"));
    q.ParamByName(QStringLiteral("empresa")).SetAsFloat(3);
    q.ExecSQL();
    q.SQL.SetText(QStringLiteral("select VELOR.PKG_VELOR.Get_Empresa EMPRESA from dual"));
    q.Open();
    EXPECT_EQ(q.FieldByName(QStringLiteral("EMPRESA")).AsInteger(), 3);
}

TEST_F(Access, EmptyTextIsNullAndLikeTakesAConcatenatedPattern) {
    TQuery q;
    q.SQL.SetText(
        QStringLiteral("select nvl(:vazio, 'nulo') v, count(*) n from velor_fis.empresa where "
                       "razao_social like :p || '%'"));
    // Empty text counts as null, as in Oracle, so nvl returns its second argument.
    q.ParamByName(QStringLiteral("vazio")).SetAsString(QString());
    q.ParamByName(QStringLiteral("p")).SetAsString(QStringLiteral("Filial"));
    q.Open();
    EXPECT_EQ(q.FieldByName(QStringLiteral("V")).AsString(), QStringLiteral("nulo"));
    // The pattern is put together in SQL as Filial% and matches one of the three names.
    EXPECT_EQ(q.FieldByName(QStringLiteral("N")).AsInteger(), 1);
    q.ParamByName(QStringLiteral("p"))
        .SetAsString(QStringLiteral("filial"));  // LIKE is case-sensitive
    // A new parameter value has no effect on an open result; the query must be closed and opened
    // again. SQLite's own LIKE ignores ASCII case, so the 0 below shows that the engine follows
    // Oracle here.
    q.Close();
    q.Open();
    EXPECT_EQ(q.FieldByName(QStringLiteral("N")).AsInteger(), 0);
}

TEST_F(Access, SetRoleGoesToTheConnectionWithoutShowingThePassword) {
    // The password in the statement is compared with the one in this variable, so it has to be set
    // before the first SET ROLE.
    setenv("VELOR_ROLE_PASSWORD", "R0LEPASSWORD29", 1);
    TQuery q;
    q.SQL.SetText(QStringLiteral("SET ROLE VELOR_USER IDENTIFIED BY R0LEPASSWORD29"));
    EXPECT_NO_THROW(q.ExecSQL());
    // The translated text, which may be shown or logged, ends before the password clause.
    EXPECT_EQ(q.TranslatedSQL(), QStringLiteral("SET ROLE VELOR_USER"));
    q.SQL.SetText(QStringLiteral("SET ROLE VELOR_USER IDENTIFIED BY WRONGPASS77"));
    try {
        q.ExecSQL();
        FAIL() << "a wrong password was accepted";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("ORA-01979")))
            << e.Message().toStdString();
        // The error may carry neither the password that was tried nor the right one.
        EXPECT_FALSE(e.Message().contains(QStringLiteral("WRONGPASS77")));
        EXPECT_FALSE(e.Message().contains(QStringLiteral("R0LEPASSWORD29")));
    }
    unsetenv("VELOR_ROLE_PASSWORD");
}

// Edit, Post and Cancel work on the rows held by the query and send nothing to the database.
TEST_F(Access, CachedEditsStayInMemory) {
    TQuery q;
    q.SQL.SetText(
        QStringLiteral("select razao_social from velor_fis.empresa where codigo_empresa = 1"));
    q.Open();
    q.Edit();
    q.FieldByName(QStringLiteral("RAZAO_SOCIAL")).SetValue(QStringLiteral("Outro nome"));
    q.Post();
    EXPECT_EQ(q.FieldByName(QStringLiteral("RAZAO_SOCIAL")).AsString(),
              QStringLiteral("Outro nome"));
    q.Edit();
    q.FieldByName(QStringLiteral("RAZAO_SOCIAL")).SetValue(QStringLiteral("Descartado"));
    // Cancel goes back to the last posted value, not to the one first read.
    q.Cancel();
    EXPECT_EQ(q.FieldByName(QStringLiteral("RAZAO_SOCIAL")).AsString(),
              QStringLiteral("Outro nome"));
    // Opening again reads the table, which still has the original name.
    q.Close();
    q.Open();
    EXPECT_EQ(q.FieldByName(QStringLiteral("RAZAO_SOCIAL")).AsString(),
              QStringLiteral("Matriz Ltda"));
}

TEST_F(Access, DataSourcesHearOpenMoveChangeAndClose) {
    TQuery q;
    q.SQL.SetText(QStringLiteral("select codigo_empresa from velor_fis.empresa"));
    // Events are collected in order, so the comparison below catches a missing, doubled or
    // misplaced one.
    std::vector<TDataEvent> events;
    {
        // The inner scope destroys the data source while the query lives on, so the query must
        // drop it from its listeners.
        TDataSource ds(&q);
        ds.OnDataChange = [&](TDataEvent e) { events.push_back(e); };
        q.Open();
        q.Next();
        // Edit by itself is not announced; only the new field value is. Close then comes without a
        // Post.
        q.Edit();
        q.Fields(0).SetValue(9.0);
        q.Close();
    }
    q.Open();  // the data source is gone: nothing more is heard
    EXPECT_EQ(events, (std::vector<TDataEvent>{TDataEvent::deOpen, TDataEvent::deMove,
                                               TDataEvent::deChange, TDataEvent::deClose}));
    // The opposite order of destruction: the query goes first, and the data source must end up
    // with a null pointer, not a dangling one.
    TDataSource orphan;
    {
        TQuery temp;
        orphan.SetDataSet(&temp);
    }
    EXPECT_EQ(orphan.DataSet(), nullptr);
}

TEST_F(Access, DatabaseAdoptsAndReleasesTheHostHandle) {
    TQuery q;
    q.SQL.SetText(QStringLiteral("select 1 x from dual"));
    q.Open();
    // A query enters the list when it opens, without being told which database to use.
    EXPECT_EQ(db.DataSets(), (std::vector<TDataSet*>{&q}));
    EXPECT_EQ(db.Handle(), reinterpret_cast<std::uintptr_t>(engine.get()));
    // Connection parameters are locked while connected, and the refused line must not stay in the
    // list. After Close the same call is accepted.
    EXPECT_THROW(db.Params.Add(QStringLiteral("LANGUAGE=3")), EDatabaseError);
    EXPECT_EQ(db.Params.Count(), 0);
    // Closing the database closes its queries too, but it only lets go of the adopted handle.
    db.Close();
    EXPECT_FALSE(q.Active());
    EXPECT_FALSE(db.Connected());
    conn->exec("SELECT 1");  // the host's connection stays open
    db.Params.Add(QStringLiteral("LANGUAGE=3"));
    EXPECT_EQ(db.Params.Values(QStringLiteral("language")), QStringLiteral("3"));

    // A second connection under another session name. The database must refuse its handle and stay
    // disconnected.
    server::OpenOptions other;
    other.create = true;
    other.sessionName = "Outra";
    auto foreign = server::Connection::open(":memory:", other);
    db::SqliteConnection foreignEngine(*foreign);
    EXPECT_THROW(db.SetHandle(reinterpret_cast<std::uintptr_t>(&foreignEngine)), EDatabaseError);
    EXPECT_FALSE(db.Connected());
}

TEST(Database, OpensItsOwnConnectionAndRunsAfterConnect) {
    QTemporaryDir dir;
    const std::string path = QDir(dir.path()).filePath(QStringLiteral("base.db")).toStdString();
    {
        // Creates the file and then closes it at the end of the scope, so the database component
        // below opens an existing base by itself.
        server::OpenOptions o;
        o.create = true;
        o.user = "CONTADOR";
        auto c = server::Connection::open(path, o);
    }
    TDatabase db;
    db.DatabaseName = QStringLiteral("Data_Base");
    db.Params.Add(QStringLiteral("SERVER NAME=") + QString::fromStdString(path));
    // Given in lower case, yet the query in the handler reads the user back in upper case.
    db.Params.Add(QStringLiteral("USER NAME=contador"));
    int connects = 0;
    // The handler runs a query of its own. The database must already count as connected by then,
    // or that query would try to connect again and connects would pass 1.
    db.AfterConnect = [&](TDatabase& d) {
        ++connects;
        TQuery q;
        q.SQL.SetText(QStringLiteral("select user u from dual"));
        q.Open();
        EXPECT_EQ(q.FieldByName(QStringLiteral("U")).AsString(), QStringLiteral("CONTADOR"));
        EXPECT_TRUE(d.Connected());
    };
    TQuery q;
    q.SQL.SetText(QStringLiteral("select count(*) n from dual"));
    q.Open();  // opens the database on demand
    EXPECT_EQ(connects, 1);
    EXPECT_EQ(q.FieldByName(QStringLiteral("N")).AsInteger(), 1);
    // Lookup by name ignores case, as a query's DatabaseName does.
    EXPECT_EQ(TDatabase::FindDatabase(QStringLiteral("DATA_BASE")), &db);
    db.Close();

    TDatabase bad;
    bad.DatabaseName = QStringLiteral("Outra");
    // The folder exists but the file does not: Open must fail rather than create an empty base.
    bad.Params.Add(QStringLiteral("SERVER NAME=") + dir.path() + QStringLiteral("/nao_existe.db"));
    EXPECT_THROW(bad.Open(), EDatabaseError);
    EXPECT_FALSE(bad.Connected());
}

}  // namespace

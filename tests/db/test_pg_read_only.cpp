// A session on a server that only reads (here a database whose transactions are read-only,
// as on a hot standby): the session's own tables are kept without temporary tables, with
// the same statements the module writes, and a write to the books says the database is
// read-only.
#include <gtest/gtest.h>

#include "platform/db/DB.h"
#include "platform/db/PgEngine.h"
#include "tests/server_pg/PgFixture.h"

namespace {

struct Session {
    explicit Session(const std::string& url)
        : engine(db::PgConnection::open(QString::fromStdString(url))) {
        database.DatabaseName = QStringLiteral("Data_Base");
        database.SetHandle(reinterpret_cast<std::uintptr_t>(engine.get()));
    }
    ~Session() { database.Close(); }
    QStringList rows(const QString& sql) {
        TQuery q;
        q.SQL.Add(sql);
        q.Open();
        QStringList out;
        for (; !q.Eof(); q.Next()) {
            QStringList cells;
            for (int i = 0; i < q.FieldCount(); ++i) cells << q.Fields(i).AsString();
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }
    void exec(const QString& sql, const QList<std::pair<QString, QString>>& params = {}) {
        TQuery q;
        q.SQL.Add(sql);
        for (const auto& [name, value] : params) q.ParamByName(name).SetAsString(value);
        q.ExecSQL();
    }
    std::unique_ptr<db::PgConnection> engine;
    TDatabase database;
};

}  // namespace

TEST(ReadOnlySession, SessionTablesWithoutTemporaryTables) {
    pgtest::TempPgDatabase demo("velor_demo");
    const QString keys = QStringLiteral(
        "SELECT CHAVE, NUMERO, TO_CHAR(DATA, 'DD/MM/YYYY'), CARACTER FROM "
        "VELOR.CLAUSULA_IN ORDER BY CHAVE, NUMERO, CARACTER");
    const QString companies =
        QStringLiteral("SELECT CODIGO_EMPRESA FROM VELOR.EMPRESAS_PERMITIDAS ORDER BY 1");
    const QStringList allowed = Session(demo.url()).rows(companies);
    ASSERT_FALSE(allowed.isEmpty());
    {
        server::pg::PgConnection admin(pgtest::adminUrl());
        admin.exec("ALTER DATABASE " + demo.name() + " SET default_transaction_read_only = on");
    }
    Session s(demo.url());
    EXPECT_TRUE(s.engine->readOnlySession());
    EXPECT_EQ(s.rows(companies), allowed);

    const QString insert = QStringLiteral(
        "INSERT INTO VELOR.CLAUSULA_IN ( CHAVE , NUMERO ) VALUES ( :CHAVE , :DADOS )");
    s.exec(insert, {{"CHAVE", "1"}, {"DADOS", "12"}});
    s.exec(insert, {{"CHAVE", "1"}, {"DADOS", "0"}});
    s.exec(insert, {{"CHAVE", "2"}, {"DADOS", "7.5"}});
    s.exec(QStringLiteral("INSERT INTO VELOR.CLAUSULA_IN ( CHAVE , DATA ) VALUES ( 3 , :D )"),
           {{"D", "05/03/2024"}});
    s.exec(QStringLiteral("INSERT INTO VELOR.CLAUSULA_IN ( CARACTER ) VALUES ( :C )"),
           {{"C", "sem chave"}});
    EXPECT_EQ(s.rows(keys),
              (QStringList{"1|0||", "1|12||", "2|7,5||", "3||05/03/2024|", "|||sem chave"}));
    EXPECT_EQ(s.rows(QStringLiteral("SELECT COUNT(*) FROM VELOR.CLAUSULA_IN WHERE CHAVE = 1 AND "
                                    "NUMERO IN (SELECT NUMERO FROM VELOR.CLAUSULA_IN C "
                                    "WHERE C.CHAVE = 1)")),
              QStringList{"2"});

    // A value the column cannot hold is refused and the list stays as it was.
    try {
        s.exec(insert, {{"CHAVE", "1"}, {"DADOS", "doze"}});
        ADD_FAILURE() << "a number column took a word";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("ORA-01722")))
            << e.Message().toStdString();
    }
    EXPECT_EQ(s.rows(keys).size(), 5);

    // DELETE takes the rows its condition holds for, no others (a NULL key stays).
    s.exec(QStringLiteral("DELETE VELOR.CLAUSULA_IN WHERE CHAVE = :Chave"), {{"Chave", "1"}});
    EXPECT_EQ(s.rows(keys), (QStringList{"2|7,5||", "3||05/03/2024|", "|||sem chave"}));
    s.exec(QStringLiteral("DELETE FROM VELOR.CLAUSULA_IN C WHERE C.NUMERO > 7"));
    EXPECT_EQ(s.rows(keys), (QStringList{"3||05/03/2024|", "|||sem chave"}));
    s.exec(QStringLiteral("DELETE VELOR.CLAUSULA_IN"));
    EXPECT_TRUE(s.rows(keys).isEmpty());

    // The host's settings rows, read in order and removed by the module.
    for (const char* n : {"2", "1"})
        s.exec(QStringLiteral("insert into velor.velor_session (name, c_value, n_value) values "
                              "(:name, :c_value, :n_value)"),
               {{"name", QStringLiteral("*BDE*P") + n}, {"c_value", "v"}, {"n_value", n}});
    s.exec(QStringLiteral("insert into velor.velor_session (name) values ('outra')"));
    EXPECT_EQ(s.rows(QStringLiteral("select name, n_value from velor.velor_session where name "
                                    "like '*BDE*%' order by n_value")),
              (QStringList{"*BDE*P1|1", "*BDE*P2|2"}));
    s.exec(QStringLiteral("delete velor.velor_session where name like '*BDE*%'"));
    EXPECT_EQ(s.rows(QStringLiteral("select name from velor.velor_session")), QStringList{"outra"});

    // Every other table is the database's, which this server does not write.
    try {
        s.exec(QStringLiteral("UPDATE VELOR_FIS.CONFIGURACAO_EXERCICIO SET ULTIMA_PAGINA = 1"));
        ADD_FAILURE() << "a read-only server took a write";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().startsWith(
            QStringLiteral("ORA-16000: o banco de dados está aberto somente para leitura")))
            << e.Message().toStdString();
    }
    // Another session has lists of its own.
    Session other(demo.url());
    EXPECT_TRUE(other.rows(QStringLiteral("select name from velor.velor_session")).isEmpty());
}

// The demo data on PostgreSQL (the cluster's velor_demo, made by `balancete seed
// postgresql://...`) is the embedded demo: same rows, same balances; seeding refuses a
// database with the schema unless forced, and keeps only the hash of the role password.
#include <chrono>
#include <cstdlib>

#include "server/Seed.h"
#include "tests/server/Fixture.h"
#include "tests/server_pg/PgFixture.h"
#include "tests/support/Demo.h"
#include "tests/support/Fixture.h"

using pgtest::TempPgDatabase;

namespace {

// The embedded demo, shared by the tests of this program.
class PgSeed : public ::testing::Test {
  protected:
    std::unique_ptr<server::Connection> lite() {
        return server::Connection::open(testsupport::demoFile());
    }
};

}  // namespace

TEST_F(PgSeed, DemoOnTheServerIsTheEmbeddedDemo) {
    TempPgDatabase db("velor_demo");
    auto pg = pgtest::session(db);
    auto c = lite();
    // Row counts and amounts of every table.
    const std::vector<std::pair<const char*, const char*>> counts = {
        {"VELOR_FIS_EMPRESA", "velor_fis.empresa"},
        {"VELOR_FIS_FILIAL", "velor_fis.filial"},
        {"VELOR_FIS_CONTA_CONTABIL", "velor_fis.conta_contabil"},
        {"VELOR_FIS_LANCAMENTO_CONTABIL", "velor_fis.lancamento_contabil"},
        {"VELOR_FIS_ITEM_LANCAMENTO_CONTABIL", "velor_fis.item_lancamento_contabil"},
        {"VELOR_FIS_SALDO_CONTA", "velor_fis.saldo_conta"},
        {"VELOR_FIS_SALDO_ACUMULADO", "velor_fis.saldo_acumulado"},
        {"VELOR_FIS_CONFIGURACAO_EXERCICIO", "velor_fis.configuracao_exercicio"},
        {"VELOR_FIS_LIBERACAO_FECHAMENTO", "velor_fis.liberacao_fechamento"},
        {"VELOR_FIS_NATUREZA_CONTA", "velor_fis.natureza_conta"},
        {"VELOR_MENSAGEM_ERRO", "velor.mensagem_erro"},
    };
    for (const auto& [from, to] : counts)
        EXPECT_EQ(pg->scalar(std::string("SELECT count(*) FROM ") + to),
                  servertest::scalar(*c, std::string("SELECT COUNT(*) FROM ") + from))
            << to;
    EXPECT_EQ(pg->scalar("SELECT sum(valor) FROM velor_fis.item_lancamento_contabil"),
              servertest::scalar(*c,
                                 "SELECT printf('%.2f', SUM(ROUND(VALOR * 100)) / 100.0) FROM "
                                 "VELOR_FIS_ITEM_LANCAMENTO_CONTABIL"));
    EXPECT_EQ(pg->scalar("SELECT md5(string_agg(classificacao || descricao || ativa, ',' ORDER "
                         "BY codigo_conta_contabil)) FROM velor_fis.conta_contabil"),
              pg->scalar("SELECT md5($1)",
                         {servertest::scalar(*c,
                                             "SELECT group_concat(CLASSIFICACAO || DESCRICAO || "
                                             "ATIVA, ',') FROM (SELECT * FROM "
                                             "VELOR_FIS_CONTA_CONTABIL ORDER BY "
                                             "CODIGO_CONTA_CONTABIL)")
                              .c_str()}));
    // The logo bytes arrive unchanged.
    EXPECT_EQ(pg->scalar("SELECT md5(logotipo) FROM velor_fis.empresa WHERE codigo_empresa = 1"),
              pg->scalar("SELECT md5(decode($1, 'hex'))",
                         {servertest::scalar(*c,
                                             "SELECT hex(LOGOTIPO) FROM VELOR_FIS_EMPRESA WHERE "
                                             "CODIGO_EMPRESA = 1")
                              .c_str()}));

    // Previous balances of every account of the main company, every site, three days.
    const auto accounts = pg->query(
        "SELECT codigo_conta_contabil FROM velor_fis.conta_contabil WHERE codigo_empresa = 1 "
        "ORDER BY 1");
    ASSERT_GT(accounts.size(), 100u);
    int compared = 0;
    for (const auto& row : accounts) {
        for (int arg : {1, 2, 3, 4}) {
            for (const char* day : {"2023-07-01", "2024-01-01", "2024-03-01"}) {
                const std::string args = row[0] + ", '" + day + " 00:00:00', " +
                                         std::to_string(arg) + ", NULL, NULL, NULL";
                const std::string onLite = servertest::scalar(
                    *c, "SELECT printf('%.2f', VELOR_FIS_PKG_CONTA_CONTABIL_SALDO_ANTERIOR(" +
                            args + "))");
                ASSERT_EQ(
                    pg->scalar("SELECT velor_fis.pkg_conta_contabil_saldo_anterior(" + args + ")"),
                    onLite == "-0.00" ? "0.00" : onLite)
                    << args;
                ++compared;
            }
        }
    }
    EXPECT_GT(compared, 1000);
    // On the server too, the day totals equal the journal.
    EXPECT_EQ(
        pg->scalar("SELECT count(*) FROM ((SELECT i.codigo_conta_contabil, nullif(i.id_filial, 0), "
                   "l.data, sum(CASE WHEN i.tipo = 'D' THEN i.valor ELSE 0 END), sum(CASE WHEN "
                   "i.tipo = 'C' THEN i.valor ELSE 0 END) FROM velor_fis.item_lancamento_contabil "
                   "i JOIN velor_fis.lancamento_contabil l USING (id_lancamento_contabil) GROUP BY "
                   "1, 2, 3) EXCEPT (SELECT codigo_conta_contabil, id_filial, data, total_debito, "
                   "total_credito FROM velor_fis.saldo_conta)) x"),
        "0");
}

TEST_F(PgSeed, RefusesADatabaseWithTheSchemaUnlessForcedAndKeepsOnlyThePasswordHash) {
    TempPgDatabase db("template0");
    const testsupport::TempDir tmp("velor-pg-seed");
    const std::string file = tmp.file("senha");
    {
        std::ofstream out(file);
        out << "segr3do\n";
    }
    ::unsetenv("VELOR_ROLE_PASSWORD");
    ::setenv("VELOR_ROLE_PASSWORD_FILE", file.c_str(), 1);
    const server::SeedCounts first = server::pg::seed(db.url());
    EXPECT_EQ(first.companies, 8);
    EXPECT_EQ(first.mainBranches, 3);
    try {
        server::pg::seed(db.url());
        ADD_FAILURE() << "seeded twice";
    } catch (const server::DbError& e) {
        EXPECT_NE(std::string(e.what()).find("já tem o esquema do sistema (use --force"),
                  std::string::npos)
            << e.what();
    }
    {
        // A row added after the first seed is gone after a forced one.
        server::pg::PgConnection c(db.url());
        c.exec("INSERT INTO velor_fis.empresa(codigo_empresa, razao_social) VALUES (99, 'Extra')");
    }
    const server::SeedCounts again = server::pg::seed(db.url(), {}, true);
    ::unsetenv("VELOR_ROLE_PASSWORD_FILE");
    EXPECT_EQ(again.companies, first.companies);
    EXPECT_EQ(again.items, first.items);

    auto c = pgtest::session(db);
    EXPECT_EQ(
        c->scalar("SELECT count(*) FROM velor.senha_funcao WHERE senha_hash LIKE '%segr3do%'"),
        "0");
    EXPECT_EQ(pgtest::errorOf(*c, "SELECT velor.set_role('VELOR_USER', 'segredo')"),
              "ORA-01979: senha ausente ou inválida para a função 'VELOR_USER'");
    c->exec("SELECT velor.set_role('VELOR_USER', 'segr3do')");
    EXPECT_EQ(c->scalar("SELECT current_user"), "velor_user");
}

// A forced seed over books other sessions use (one idle, one inside a transaction that
// read them) refuses at once, naming each session, and leaves the books and the sessions
// as they were; told to end them, it ends them and replaces the books.
TEST(PgSeedSessions, BooksInUseAreNotReplacedUnlessTheSessionsAreEnded) {
    TempPgDatabase db("velor_demo");
    auto idle = pgtest::session(db);
    auto reading = pgtest::session(db);
    reading->exec("BEGIN; SELECT count(*) FROM velor_fis.lancamento_contabil");
    const std::string idlePid = idle->scalar("SELECT pg_backend_pid()");
    const std::string readingPid = reading->scalar("SELECT pg_backend_pid()");
    idle->exec("INSERT INTO velor_fis.empresa(codigo_empresa, razao_social) VALUES (99, 'Extra')");
    const auto started = std::chrono::steady_clock::now();
    try {
        server::pg::seed(db.url(), {}, true);
        ADD_FAILURE() << "replaced books in use";
    } catch (const server::DbError& e) {
        const std::string msg = e.what();
        EXPECT_NE(msg.find("está em uso por 2 sessão(ões)"), std::string::npos) << msg;
        EXPECT_NE(msg.find("pid " + idlePid + " (velor@"), std::string::npos) << msg;
        EXPECT_NE(msg.find("pid " + readingPid + " (velor@"), std::string::npos) << msg;
        EXPECT_NE(msg.find("idle in transaction"), std::string::npos) << msg;
        EXPECT_NE(msg.find("--encerrar-sessoes"), std::string::npos) << msg;
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_EQ(idle->scalar("SELECT count(*) FROM velor_fis.empresa WHERE codigo_empresa = 99"),
              "1");
    reading->exec("COMMIT");

    server::pg::seed(db.url(), {}, true, true);
    EXPECT_THROW(idle->scalar("SELECT 1"), server::DbError);
    EXPECT_THROW(reading->scalar("SELECT 1"), server::DbError);
    auto after = pgtest::session(db);
    EXPECT_EQ(after->scalar("SELECT count(*) FROM velor_fis.empresa WHERE codigo_empresa = 99"),
              "0");
}

TEST(PgSeedErrors, UnreachableServerIsNamedInTheError) {
    try {
        server::pg::seed("postgresql://velor@127.0.0.1:1/nada");
        ADD_FAILURE() << "no error";
    } catch (const server::DbError& e) {
        EXPECT_EQ(
            std::string(e.what()).rfind(
                "Não foi possível conectar ao servidor de banco de dados velor@127.0.0.1:1/nada",
                0),
            0u)
            << e.what();
    }
    EXPECT_EQ(server::pg::describe("postgresql://u:segredo@db.escritorio:6543/livros"),
              "u@db.escritorio:6543/livros");
    EXPECT_EQ(server::pg::describe("dbname=livros password=segredo"), "localhost/livros");
}

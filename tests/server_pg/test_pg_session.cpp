// Session-private objects on PostgreSQL: each connection has its own key list, settings
// rows, inconsistencies, current company and permitted companies; the login must be a
// user of the system; the role VELOR_USER needs its password.
#include "tests/server_pg/PgFixture.h"

using pgtest::errorOf;
using pgtest::session;
using pgtest::TempPgDatabase;

namespace {

// Rows of a session table as one text.
std::string rowsOf(server::pg::PgConnection& c, const std::string& table) {
    return c.scalar("SELECT coalesce(string_agg(t::text, ' ' ORDER BY t::text), '-') FROM " +
                    table + " t");
}

}  // namespace

TEST(PgSession, TwoConnectionsNeverSeeEachOthersRows) {
    TempPgDatabase db("velor_demo");
    auto a = session(db);
    auto b = session(db);
    a->exec("INSERT INTO pg_temp.clausula_in(chave, numero) VALUES (1, 0), (1, 2)");
    a->exec("INSERT INTO pg_temp.velor_session(name, c_value, n_value) VALUES ('*BDE*A', 'a', 1)");
    a->exec("SELECT velor.pkg_velor_set_empresa(4)");
    b->exec("INSERT INTO pg_temp.clausula_in(chave, numero) VALUES (1, 7)");
    b->exec("INSERT INTO pg_temp.velor_session(name, c_value, n_value) VALUES ('*BDE*B', 'b', 2)");
    // A refused posting on A leaves its problems on A only.
    EXPECT_EQ(errorOf(*a,
                      "CALL velor_fis.pkg_contabilizacao_contabiliza(1, '2024-03-10', 1, 'x', "
                      "'{}', '{}', '{}', '{}')"),
              "ORA-20100: CTB_ONLINE - Lançamento contábil inconsistente");
    a->exec("SELECT velor_fis.pkg_inconsistencia_contabil_grava_inconsistencia()");
    b->exec("SELECT velor_fis.pkg_inconsistencia_contabil_grava_inconsistencia()");

    EXPECT_EQ(rowsOf(*a, "pg_temp.clausula_in"), "(1,0,,) (1,2,,)");
    EXPECT_EQ(rowsOf(*b, "pg_temp.clausula_in"), "(1,7,,)");
    EXPECT_EQ(rowsOf(*a, "pg_temp.velor_session"), "(*BDE*A,a,1)");
    EXPECT_EQ(rowsOf(*b, "pg_temp.velor_session"), "(*BDE*B,b,2)");
    EXPECT_EQ(a->scalar("SELECT count(*) FROM pg_temp.inconsistencia_contabilizacao"), "1");
    EXPECT_EQ(b->scalar("SELECT count(*) FROM pg_temp.inconsistencia_contabilizacao"), "0");
    EXPECT_EQ(a->scalar("SELECT velor.pkg_velor_get_empresa()"), "4");
    EXPECT_EQ(b->scalar("SELECT velor.pkg_velor_get_empresa()"), "NULL");

    // A new connection starts empty; opening the session twice keeps the rows.
    a->exec("SELECT velor.abre_sessao()");
    EXPECT_EQ(rowsOf(*a, "pg_temp.clausula_in"), "(1,0,,) (1,2,,)");
    auto c = session(db);
    EXPECT_EQ(rowsOf(*c, "pg_temp.clausula_in"), "-");
    EXPECT_EQ(rowsOf(*c, "pg_temp.velor_session"), "-");
}

TEST(PgSession, EachLoginSeesItsPermittedCompaniesAndUnknownLoginsAreRefused) {
    TempPgDatabase db("velor_demo");
    auto velor = session(db);
    auto contador = session(db, "contador");
    EXPECT_EQ(velor->scalar("SELECT string_agg(codigo_empresa::text, ',' ORDER BY 1) FROM "
                            "pg_temp.empresas_permitidas"),
              "1,2,3,4,6,7,9");
    EXPECT_EQ(contador->scalar("SELECT string_agg(codigo_empresa::text, ',' ORDER BY 1) FROM "
                               "pg_temp.empresas_permitidas"),
              "1,5");
    // The session's user, as Oracle's USER gives it.
    EXPECT_EQ(contador->scalar("SELECT upper(session_user)"), "CONTADOR");

    server::pg::PgConnection admin(db.url());
    admin.exec(
        "DO $$ BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'intruso') THEN "
        "CREATE ROLE intruso LOGIN; END IF; END $$");
    server::pg::PgConnection intruso(db.url("intruso"));
    EXPECT_EQ(errorOf(intruso, "SELECT velor.abre_sessao()"),
              "ORA-01017: nome de usuário/senha inválido; logon negado (INTRUSO)");
}

TEST(PgSession, RoleNeedsItsPasswordAndKeepsTheSessionsTables) {
    TempPgDatabase db;
    {
        server::pg::PgConnection admin(db.url());
        admin.exec("INSERT INTO velor.usuario(usuario) VALUES ('VELOR')");
        admin.exec("INSERT INTO velor_fis.empresa(codigo_empresa, razao_social) VALUES (1, 'Um')");
    }
    // No password configured: the role cannot be enabled.
    auto c = session(db);
    EXPECT_EQ(errorOf(*c, "SELECT velor.set_role('VELOR_USER', 'qualquer')"),
              "ORA-01979: senha ausente ou inválida para a função 'VELOR_USER'");
    c->query("SELECT velor.define_senha_funcao('velor_user', $1)", {"s3nh@ 'x'"});
    EXPECT_EQ(c->scalar("SELECT senha_hash LIKE '$2a$%' AND senha_hash NOT LIKE '%s3nh%' FROM "
                        "velor.senha_funcao"),
              "t");
    EXPECT_EQ(errorOf(*c, "SELECT velor.set_role('VELOR_USER', 's3nh@')"),
              "ORA-01979: senha ausente ou inválida para a função 'VELOR_USER'");
    EXPECT_EQ(errorOf(*c, "SELECT velor.set_role('OUTRA_ROLE', 's3nh@ ''x''')"),
              "ORA-01924: a função 'OUTRA_ROLE' não foi concedida ou não existe");
    c->exec("INSERT INTO pg_temp.clausula_in(chave, numero) VALUES (1, 5)");
    c->query("SELECT velor.set_role('VELOR_USER', $1)", {"s3nh@ 'x'"});
    EXPECT_EQ(c->scalar("SELECT current_user"), "velor_user");
    // The role reads the books and the session's tables, never the password hashes.
    EXPECT_EQ(c->scalar("SELECT razao_social FROM velor_fis.empresa"), "Um");
    EXPECT_EQ(c->scalar("SELECT numero FROM pg_temp.clausula_in"), "5");
    c->exec("DELETE FROM pg_temp.clausula_in");
    EXPECT_NE(errorOf(*c, "SELECT * FROM velor.senha_funcao").find("permission denied"),
              std::string::npos);
}

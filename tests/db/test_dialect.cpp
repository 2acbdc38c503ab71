// Statement in, statement out: the Oracle dialect's rewrites and the constructs it refuses.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/db/DB.h"
#include "platform/db/OracleDialect.h"

namespace {

// Oracle statements go through oracle::translate, and the results are compared with exact strings:
// the translated SQL, the bind names, the statement kind, or a fragment of the error for what is
// refused. The two name sets below stand in for a database's routines, so the translation tests
// need no open connection. They feed routines(), which hands the translator a catalog. The helper
// one() translates for the default target, while the PostgreSQL cases pass their target
// explicitly. Engine error texts are checked separately through oracle::oracleErrorText, which
// needs no catalog.
const std::set<std::string> kFunctions = {
    "VELOR.PKG_VELOR.GET_EMPRESA", "VELOR_FIS.PKG_CONTA_CONTABIL.NIVEL",
    "VELOR_FIS.PKG_CONTA_CONTABIL.SALDO_ANTERIOR", "VELOR.PKG_ERRO.MENSAGEM_ERRO",
    "VELOR_FIS.PKG_CONTA_CONTABIL.SALDO_ANTERIOR_FILIAIS"};
// Membership here decides whether a name may stand as a statement in a BEGIN block. GET_EMPRESA is
// only in kFunctions, so the refusal test expects a block calling it to fail. Names are fully
// qualified and upper case because the set compares case-sensitively, while the sources mix cases,
// as in zera_inconsistencia.
const std::set<std::string> kProcedures = {
    "VELOR.PKG_VELOR.SET_EMPRESA", "VELOR.SET_NLS_PARAMETERS",
    "VELOR_FIS.PKG_INCONSISTENCIA_CONTABIL.GRAVA_INCONSISTENCIA",
    "VELOR_FIS.PKG_INCONSISTENCIA_CONTABIL.ZERA_INCONSISTENCIA"};

// The database's catalog, with these routines.
oracle::Catalog routines() {
    // Only the two routine lookups are replaced; whatever else the engine's catalog carries stays
    // in force for the translations.
    oracle::Catalog c = db::EngineCatalog();
    // Answers for both sets, because a procedure is a routine too; a name in neither is refused,
    // as NAO_EXISTE is below. The view is copied into a std::string since this set type cannot be
    // searched with a string_view. Nothing is captured: the sets have static lifetime, so the
    // catalog can be returned by value.
    c.isRoutine = [](std::string_view n) {
        return kFunctions.count(std::string(n)) || kProcedures.count(std::string(n));
    };
    // The narrower question: a procedure answers true to both lookups, a function only to
    // isRoutine.
    c.isProcedure = [](std::string_view n) { return kProcedures.count(std::string(n)) > 0; };
    return c;
}

// Translates a source that must yield exactly one statement. The check is an EXPECT because an
// ASSERT cannot be used in a function that returns a value. With no statement it returns an empty
// string, so the caller's comparison fails instead of front() being read from an empty list.
QString one(const QString& sql) {
    const auto t = oracle::translate(sql, routines());
    EXPECT_EQ(t.statements.size(), 1u) << sql.toStdString();
    return t.statements.empty() ? QString() : t.statements.front();
}

// A source text and what is expected of it. The rewrite and engine error tests compare the result
// with out in full; the refusal test only looks for out inside the message. Both hold UTF-8, hence
// the fromUtf8 conversions.
struct Case {
    const char* in;
    const char* out;
};

// Output is compared character for character, so spacing is part of the contract: line breaks and
// runs of blanks collapse, and operators get one blank on each side. A schema-qualified table in
// FROM without an alias gets its bare name as one (VELOR_FIS_EMPRESA EMPRESA), so a column written
// EMPRESA.X still resolves once the schema has become part of the table name. SYSDATE without an
// alias likewise gets "SYSDATE", which keeps the result column's name.
TEST(Dialect, RewritesStatements) {
    // The ROWNUM limits follow from Oracle numbering rows as they pass the condition. "rownum < 3"
    // admits rows 1 and 2, hence LIMIT 2. "rownum = 2" gives LIMIT 0: the first candidate would be
    // row 1 and is rejected, so no row ever becomes row 2. The condition is taken out together
    // with its AND, and WHERE disappears when nothing else is left. In the subquery cases the
    // LIMIT lands on the level where ROWNUM stood, inside or outside the parentheses.
    const Case cases[] = {
        // identifiers fold, quoted ones stay, comments go
        {"select razao_social nome from velor_fis.empresa e where e.codigo_empresa=:empresa",
         "SELECT RAZAO_SOCIAL NOME FROM VELOR_FIS_EMPRESA E WHERE E.CODIGO_EMPRESA = :EMPRESA"},
        {"SELECT /*PRG # 8364*/ x \"Código\" -- note\n FROM dual", "SELECT X \"Código\" FROM DUAL"},
        {"select 'it''s' a from dual", "SELECT 'it''s' A FROM DUAL"},
        // routines with and without argument lists; SYSDATE and USER named as Oracle names them
        {"select VELOR.PKG_VELOR.Get_Empresa EMPRESA from dual",
         "SELECT VELOR_PKG_VELOR_GET_EMPRESA() EMPRESA FROM DUAL"},
        {"select velor_fis.pkg_conta_contabil.nivel(c.classificacao) from velor_fis.conta_contabil "
         "c",
         "SELECT VELOR_FIS_PKG_CONTA_CONTABIL_NIVEL(C.CLASSIFICACAO) FROM VELOR_FIS_CONTA_CONTABIL "
         "C"},
        {"SELECT SYSDATE \"Data\" FROM DUAL", "SELECT ORA_SYSDATE() \"Data\" FROM DUAL"},
        {"SELECT SYSDATE, user FROM DUAL",
         "SELECT ORA_SYSDATE() \"SYSDATE\", ORA_USER() \"USER\" FROM DUAL"},
        {"SELECT LOGOTIPO FROM VELOR_FIS.EMPRESA\n WHERE CODIGO_EMPRESA = "
         "VELOR.PKG_VELOR.GET_EMPRESA",
         "SELECT LOGOTIPO FROM VELOR_FIS_EMPRESA EMPRESA WHERE CODIGO_EMPRESA = "
         "VELOR_PKG_VELOR_GET_EMPRESA()"},
        // DELETE without FROM; the empty literal is NULL
        {"delete velor.velor_session where name like '*BDE*%'",
         "DELETE FROM VELOR_VELOR_SESSION WHERE NAME LIKE '*BDE*%'"},
        {"select nvl(x, '') from dual", "SELECT NVL(X, NULL) FROM DUAL"},
        // || with Oracle's NULL rules, operands kept whole
        {"select '(' || to_char(codigo, '09') || ') ' || razao_social empresa from t",
         "SELECT ORA_CONCAT('(', TO_CHAR(CODIGO, '09'), ') ', RAZAO_SOCIAL) EMPRESA FROM T"},
        {"select a from t where upper(b) like :c || '%'",
         "SELECT A FROM T WHERE UPPER(B) LIKE ORA_CONCAT(:C, '%')"},
        {"select -a * 2 || case when b = 1 then 'x' else 'y' end || f.c from t f",
         "SELECT ORA_CONCAT(- A * 2, CASE WHEN B = 1 THEN 'x' ELSE 'y' END, F.C) FROM T F"},
        // ROWNUM becomes a LIMIT of its own query level
        {"select codigo_empresa from ( select codigo_empresa from velor_fis.filial where "
         "codigo_empresa_filial = :c "
         "union all select codigo_empresa from velor_fis.empresa where codigo_empresa = :c ) where "
         "rownum = 1",
         "SELECT CODIGO_EMPRESA FROM (SELECT CODIGO_EMPRESA FROM VELOR_FIS_FILIAL FILIAL WHERE "
         "CODIGO_EMPRESA_FILIAL = :C "
         "UNION ALL SELECT CODIGO_EMPRESA FROM VELOR_FIS_EMPRESA EMPRESA WHERE CODIGO_EMPRESA = "
         ":C) LIMIT 1"},
        {"select a from t where a > 1 and rownum <= 10 order by a",
         "SELECT A FROM T WHERE A > 1 ORDER BY A NULLS LAST LIMIT 10"},
        {"select a from t where rownum < 3 and a between 1 and 2",
         "SELECT A FROM T WHERE A BETWEEN 1 AND 2 LIMIT 2"},
        {"select a from t where rownum = 2", "SELECT A FROM T LIMIT 0"},
        {"select * from (select a from t where rownum = 1)",
         "SELECT * FROM (SELECT A FROM T LIMIT 1)"},
        // MINUS, DATE literals, bound values assigned to columns
        {"select a from t minus select a from u", "SELECT A FROM T EXCEPT SELECT A FROM U"},
        {"select a from t where d = date '2024-03-05'",
         "SELECT A FROM T WHERE D = '2024-03-05 00:00:00'"},
        {"INSERT INTO VELOR.CLAUSULA_IN ( CHAVE , \nDATA )\nVALUES ( :CHAVE , :DADOS )",
         "INSERT INTO VELOR_CLAUSULA_IN (CHAVE, DATA) VALUES ((ORA_ASSIGN('VELOR_CLAUSULA_IN', "
         "'CHAVE', :CHAVE)), "
         "(ORA_ASSIGN('VELOR_CLAUSULA_IN', 'DATA', :DADOS)))"},
        {"update velor_fis.configuracao_exercicio set ultima_pagina = :p where codigo_empresa = :e",
         "UPDATE VELOR_FIS_CONFIGURACAO_EXERCICIO SET ULTIMA_PAGINA = "
         "(ORA_ASSIGN('VELOR_FIS_CONFIGURACAO_EXERCICIO', "
         "'ULTIMA_PAGINA', :P)) WHERE CODIGO_EMPRESA = :E"},
        {"update velor_fis.configuracao_exercicio c set c.numero_livro = 2 where c.codigo_empresa "
         "= 1",
         "UPDATE VELOR_FIS_CONFIGURACAO_EXERCICIO AS C SET NUMERO_LIVRO = 2 WHERE C.CODIGO_EMPRESA "
         "= 1"},
        {"delete velor.clausula_in k where k.chave = :c",
         "DELETE FROM VELOR_CLAUSULA_IN AS K WHERE K.CHAVE = :C"},
        // the lookup dialog's wrapping with markers and a quoted order
        {"SELECT * FROM (\nselect 1 \"Código\" from dual\n)\n/* Clausula WHERE */\nWHERE "
         "Upper(\"Código\") LIKE '%O''B%' \n"
         "/* Clausula ORDER BY */\nORDER BY \"Código\"",
         "SELECT * FROM (SELECT 1 \"Código\" FROM DUAL) WHERE UPPER(\"Código\") LIKE '%O''B%' "
         "ORDER BY \"Código\" NULLS LAST"},
        // Oracle's NULL order: last ascending, first descending, unless the item says
        {"select a from t order by a, b desc, c asc, d nulls first, e desc nulls last",
         "SELECT A FROM T ORDER BY A NULLS LAST, B DESC NULLS FIRST, C ASC NULLS LAST, D NULLS "
         "FIRST, E DESC NULLS LAST"},
        {"select a from (select a, b from t order by b desc) order by nvl(a, 0) + 1",
         "SELECT A FROM (SELECT A, B FROM T ORDER BY B DESC NULLS FIRST) ORDER BY NVL(A, 0) + 1 "
         "NULLS LAST"},
        {"select sum(v) over (partition by g order by d desc rows between 1 preceding and current "
         "row) s from t",
         "SELECT SUM(V) OVER(PARTITION BY G ORDER BY D DESC NULLS FIRST ROWS BETWEEN 1 PRECEDING "
         "AND CURRENT ROW) S FROM T"},
    };
    // A failing row does not stop the loop, and the source text is printed to tell which row it
    // was.
    for (const Case& c : cases)
        EXPECT_EQ(one(QString::fromUtf8(c.in)).toStdString(), c.out) << c.in;
}

// The same statements for the PostgreSQL server: real schemas, the session's temporary
// tables, routines as schema.package_name functions, orafce's functions and DUAL, numbered
// bind variables, names the server folds to lower case.
TEST(Dialect, RewritesStatementsForPostgreSQL) {
    // The inlined balance takes the newest row with DIA strictly before the given day: 0.00 when
    // there is none, NULL when the account, day or branch is NULL. It replaces the call only if
    // the last three arguments are literal NULLs; with 'x' among them the function call stays. In
    // the per-branch form each number n of the key stands for branch argument n + 1, and 0 has its
    // own UNION ALL arm. A key holding 0 and 4 thus sums arguments 1 and 5, provided a branch with
    // ID_FILIAL 4 exists.
    const Case cases[] = {
        {"select razao_social nome from velor_fis.empresa e where e.codigo_empresa=:empresa",
         "SELECT RAZAO_SOCIAL NOME FROM velor_fis.empresa E WHERE E.CODIGO_EMPRESA = $1"},
        {"SELECT /*PRG # 8364*/ x \"Código\" -- note\n FROM dual", "SELECT X \"Código\" FROM DUAL"},
        {"select VELOR.PKG_VELOR.Get_Empresa EMPRESA from dual",
         "SELECT velor.pkg_velor_get_empresa() EMPRESA FROM DUAL"},
        {"SELECT SYSDATE, user FROM DUAL",
         "SELECT oracle.sysdate() \"sysdate\", upper(SESSION_USER) \"user\" FROM DUAL"},
        {"SELECT SYSDATE \"Data\" FROM DUAL", "SELECT oracle.sysdate() \"Data\" FROM DUAL"},
        // session-private objects are the session's own temporary tables
        {"delete velor.velor_session where name like '*BDE*%'",
         "DELETE FROM pg_temp.velor_session WHERE NAME LIKE '*BDE*%'"},
        {"SELECT NUMERO FROM VELOR.CLAUSULA_IN WHERE CHAVE = :Chave",
         "SELECT NUMERO FROM pg_temp.clausula_in CLAUSULA_IN WHERE CHAVE = $1"},
        {"select codigo_empresa from velor.empresas_permitidas",
         "SELECT CODIGO_EMPRESA FROM pg_temp.empresas_permitidas EMPRESAS_PERMITIDAS"},
        // a bound text assigned to a column is typed by the server from the column
        {"INSERT INTO VELOR.CLAUSULA_IN ( CHAVE , \nNUMERO ) \nVALUES ( :CHAVE , :DADOS )",
         "INSERT INTO pg_temp.clausula_in (CHAVE, NUMERO) VALUES (($1), ($2))"},
        // || keeps Oracle's NULL rules; each operand becomes text, so a bound one has a type
        {"select '(' || to_char(codigo, '09') || ') ' || razao_social empresa from t",
         "SELECT NULLIF(CONCAT(CAST(('(') AS TEXT), CAST((TO_CHAR(CODIGO, '09')) AS TEXT), "
         "CAST((') ') AS TEXT), CAST((RAZAO_SOCIAL) AS TEXT)), '') EMPRESA FROM T"},
        // one value per name: every :c is the same $n
        {"select codigo_empresa from ( select codigo_empresa from velor_fis.filial where "
         "codigo_empresa_filial = :c union all select codigo_empresa from velor_fis.empresa "
         "where codigo_empresa = :C ) where rownum = 1",
         "SELECT CODIGO_EMPRESA FROM (SELECT CODIGO_EMPRESA FROM velor_fis.filial FILIAL WHERE "
         "CODIGO_EMPRESA_FILIAL = $1 UNION ALL SELECT CODIGO_EMPRESA FROM velor_fis.empresa "
         "EMPRESA WHERE CODIGO_EMPRESA = $1) ORA_SUBCONSULTA_1 LIMIT 1"},
        {"select a from t where d = date '2024-03-05'",
         "SELECT A FROM T WHERE D = TIMESTAMP '2024-03-05 00:00:00'"},
        {"SELECT * FROM (\nselect 1 \"Código\", 2 \"NOME\" from dual\n)\n/* Clausula WHERE */\n"
         "WHERE Upper(\"NOME\") LIKE '%O''B%'",
         "SELECT * FROM (SELECT 1 \"Código\", 2 \"nome\" FROM DUAL) ORA_SUBCONSULTA_1 WHERE "
         "UPPER(\"nome\") LIKE '%O''B%'"},
        // the previous balance of the trial balance: the function's seek in place, planned
        // with the statement; another form keeps the call
        {"select velor_fis.pkg_conta_contabil.saldo_anterior(a.codigo, :d, b.arg, null, null, "
         "null) s from t a, u b",
         "SELECT (CASE WHEN (A.CODIGO) IS NULL OR ($1) IS NULL OR (B.ARG) IS NULL THEN NULL ELSE "
         "COALESCE((SELECT ORA_S.SALDO FROM velor_fis.saldo_acumulado ORA_S WHERE "
         "ORA_S.CODIGO_CONTA_CONTABIL = CAST((A.CODIGO) AS BIGINT) AND ORA_S.FILIAL = "
         "CAST((B.ARG) AS BIGINT) AND ORA_S.DIA < CAST(($1) AS DATE) ORDER BY ORA_S.DIA DESC "
         "LIMIT 1), 0.00) END) S FROM T A, U B"},
        // summed over the branches of a key of the key list (which the server reads wherever
        // the session keeps it): the same seek per branch
        {"select velor_fis.pkg_conta_contabil.saldo_anterior_filiais(a.codigo, m.data, :k) s "
         "from t a, u m",
         "SELECT (CASE WHEN (A.CODIGO) IS NULL OR (M.DATA) IS NULL OR ($1) IS NULL THEN NULL ELSE "
         "COALESCE((SELECT SUM(COALESCE((SELECT ORA_S.SALDO FROM velor_fis.saldo_acumulado ORA_S "
         "WHERE ORA_S.CODIGO_CONTA_CONTABIL = CAST((A.CODIGO) AS BIGINT) AND ORA_S.FILIAL = "
         "ORA_B.ARGUMENTO AND ORA_S.DIA < CAST((M.DATA) AS DATE) ORDER BY ORA_S.DIA DESC LIMIT "
         "1), 0.00)) FROM (SELECT ORA_F.ID_FILIAL + 1 AS ARGUMENTO FROM velor_fis.filial ORA_F "
         "WHERE ORA_F.ID_FILIAL = ANY (velor.numeros_chave(($1))) UNION ALL SELECT 1 WHERE 0 = "
         "ANY (velor.numeros_chave(($1)))) ORA_B), 0.00) END) S FROM T A, U M"},
        {"select velor_fis.pkg_conta_contabil.saldo_anterior(a.codigo, :d, 1, 'x', null, null) s "
         "from t a",
         "SELECT velor_fis.pkg_conta_contabil_saldo_anterior(A.CODIGO, $1, 1, 'x', NULL, NULL) S "
         "FROM T A"},
    };
    for (const Case& c : cases) {
        // The target is given here because one() always translates for the default one.
        const auto t =
            oracle::translate(QString::fromUtf8(c.in), routines(), oracle::Target::PostgreSQL);
        // An ASSERT, since front() on an empty list would be undefined behaviour. A wrong count
        // therefore ends the whole test, unlike a wrong text.
        ASSERT_EQ(t.statements.size(), 1u) << c.in;
        EXPECT_EQ(t.statements.front().toStdString(), c.out) << c.in;
    }
    // A procedure call in a block becomes a SELECT of the function, with the schema kept and
    // package and routine joined by an underscore in lower case. The call written without
    // parentheses gains an empty pair.
    const auto block = oracle::translate(
        QStringLiteral("BEGIN VELOR.PKG_VELOR.SET_EMPRESA(:empresa); "
                       "VELOR_FIS.PKG_INCONSISTENCIA_CONTABIL.zera_inconsistencia; END;"),
        routines(), oracle::Target::PostgreSQL);
    // Both entries are indexed below, so the count has to hold first.
    ASSERT_EQ(block.statements.size(), 2u);
    EXPECT_EQ(block.statements[0].toStdString(), "SELECT velor.pkg_velor_set_empresa($1)");
    EXPECT_EQ(block.statements[1].toStdString(),
              "SELECT velor_fis.pkg_inconsistencia_contabil_zera_inconsistencia()");
}

// Checks the names reported by the translator and those found by the separate parameterNames scan.
// The scan must not throw on unfinished text: an open quote swallows the rest of the input, so :a
// inside it is no parameter.
TEST(Dialect, ParameterNamesOncePerNameWithoutRegardToCase) {
    // Three spellings of one name, a numeric name, and two decoys: :x inside a literal and :y
    // inside a comment.
    const auto t = oracle::translate(
        QStringLiteral("select :Chave, :chave, :1, ':x' from t where a = :CHAVE -- :y\n"),
        routines());
    // The first spelling is the one reported, in order of first appearance: Chave stands for
    // :chave and :CHAVE as well.
    EXPECT_EQ(t.paramNames, (QStringList{"Chave", "1"}));
    // The statement carries the folded :CHAVE while paramNames holds Chave, so the two match only
    // when case is ignored.
    EXPECT_EQ(t.statements.front().toStdString(),
              "SELECT :CHAVE, :CHAVE, :1, ':x' FROM T WHERE A = :CHAVE");
    // The lenient scan used while a statement is typed line by line.
    EXPECT_EQ(oracle::parameterNames(QStringLiteral("select 'unterminated :a\n")), QStringList());
    // :a repeats :A and :c is in a comment, which leaves two names.
    EXPECT_EQ(oracle::parameterNames(QStringLiteral("x = :A and y = :b and z = :a /* :c */")),
              (QStringList{"A", "b"}));
}

// A block yields its statements as a list in source order, without BEGIN and END. The kind tells
// the caller that they came from one block, even when the list holds a single entry.
TEST(Dialect, BlocksBecomeStatementsOfOneUnit) {
    auto t = oracle::translate(QStringLiteral("BEGIN VELOR.PKG_VELOR.SET_EMPRESA(:empresa); END;"),
                               routines());
    EXPECT_EQ(t.kind, oracle::StatementKind::Block);
    ASSERT_EQ(t.statements.size(), 1u);
    EXPECT_EQ(t.statements[0].toStdString(), "SELECT VELOR_PKG_VELOR_SET_EMPRESA(:EMPRESA)");

    // Calls and ordinary SQL may be mixed, and the DELETE gets the same rewrite as outside a
    // block. END follows the semicolon directly, so no blank is needed there.
    t = oracle::translate(
        QStringLiteral("BEGIN  VELOR_FIS.PKG_INCONSISTENCIA_CONTABIL.zera_inconsistencia;  "
                       "DELETE VELOR_FIS.INCONSISTENCIA_CONTABILIZACAO;END;"),
        routines());
    ASSERT_EQ(t.statements.size(), 2u);
    EXPECT_EQ(t.statements[0].toStdString(),
              "SELECT VELOR_FIS_PKG_INCONSISTENCIA_CONTABIL_ZERA_INCONSISTENCIA()");
    EXPECT_EQ(t.statements[1].toStdString(), "DELETE FROM VELOR_FIS_INCONSISTENCIA_CONTABILIZACAO");

    // "null;" does nothing and adds no statement, so two source statements give one. The semicolon
    // after END may be missing.
    t = oracle::translate(QStringLiteral("begin velor.set_nls_parameters; null; end"), routines());
    ASSERT_EQ(t.statements.size(), 1u);
    EXPECT_EQ(t.statements[0].toStdString(), "SELECT VELOR_SET_NLS_PARAMETERS()");
}

// SET ROLE is recognised by the translator itself: role and password come back as separate fields,
// the role folded to upper case like any unquoted name.
TEST(Dialect, SetRoleKeepsThePasswordOutOfErrors) {
    const auto t = oracle::translate(QStringLiteral("SET ROLE velor_user IDENTIFIED BY ABC123XYZ"),
                                     routines());
    EXPECT_EQ(t.kind, oracle::StatementKind::SetRole);
    EXPECT_EQ(t.role, QStringLiteral("VELOR_USER"));
    EXPECT_EQ(t.password, QStringLiteral("ABC123XYZ"));
    // There is no SQL to send for this kind, so a caller must look at kind before it takes the
    // first statement.
    EXPECT_TRUE(t.statements.empty());
    try {
        // Words after the password make the statement malformed. By then the password has been
        // part of the input, and an error quoting that input would carry it to wherever the
        // message is displayed or logged.
        oracle::translate(QStringLiteral("SET ROLE VELOR_USER IDENTIFIED BY SECRET99 extra words"),
                          routines());
        FAIL() << "accepted a malformed SET ROLE";
    } catch (const EDatabaseError& e) {
        // Only the absence of the password is required; the wording of the message is left open.
        EXPECT_FALSE(e.Message().contains(QStringLiteral("SECRET99")));
    }
}

// Here out is the fragment that must name the refused construct, so that the user can find it in
// the statement. A refusal is preferred to a translation that would run and return something else.
TEST(Dialect, RefusesWhatItDoesNotKnowByName) {
    // The ROWNUM rows show where a LIMIT would change the result. With count(*) it would cut the
    // single result row, not the five rows to be counted; in the first arm of a UNION it would
    // apply to the whole union; beside OR the condition does not bound the rows at all. "rownum >
    // 1" has no limit to express. The three-part names are refused because the catalog knows no
    // such routine, and get_empresa in a block because it is a function.
    const Case cases[] = {
        {"select a from t connect by prior a = b", "CONNECT BY"},
        {"select a from t start with a = 1", "START WITH"},
        {"merge into t using u on (1=1) when matched then update set a = 1", "MERGE"},
        {"select a from t, u where t.a = u.a(+)", "(+)"},
        {"select seq.nextval from dual", ".NEXTVAL"},
        {"select s.CURRVAL from dual", ".CURRVAL"},
        {"begin x := 1; end;", ":="},
        {"begin execute immediate 'drop table t'; end;", "EXECUTE IMMEDIATE"},
        {"declare x number; begin null; end;", "DECLARE"},
        {"select rownum, a from t", "ROWNUM"},
        {"select a from t where rownum > 1", "ROWNUM"},
        {"select a from t where a = 1 or rownum = 1", "ROWNUM"},
        {"select count(*) from t where rownum <= 5", "ROWNUM"},
        {"select a from t where rownum = 1 union select b from u", "ROWNUM"},
        {"select velor.pkg_velor.nao_existe from dual", "VELOR.PKG_VELOR.NAO_EXISTE"},
        {"select velor_fis.empresa.razao_social from velor_fis.empresa",
         "VELOR_FIS.EMPRESA.RAZAO_SOCIAL"},
        {"begin velor.pkg_velor.get_empresa; end;", "VELOR.PKG_VELOR.GET_EMPRESA"},
        {"begin dbms_output.put_line('x'); end;", "DBMS_OUTPUT.PUT_LINE"},
        {"begin if 1 = 1 then null; end if; end;", "IF"},
        {"select a from t; delete t", "';'"},
        {"select q'[x]' from dual", "q'"},
        {"select (a from t", "parêntese"},
        {"create table x (a int)", "CREATE"},
        {"select sysdate - 1 from dual", "aritmética de datas (SYSDATE"},
        {"select a from t where d > 1 + last_day(:d)", "aritmética de datas (LAST_DAY"},
    };
    // Refused alike for both engines.
    for (const auto target : {oracle::Target::SQLite, oracle::Target::PostgreSQL})
        for (const Case& c : cases) {
            // The try sits inside both loops, so one accepted statement is recorded and the
            // remaining rows and the other target still run.
            try {
                const auto t = oracle::translate(QString::fromUtf8(c.in), routines(), target);
                ADD_FAILURE() << "accepted: " << c.in << " -> "
                              << t.statements.front().toStdString();
            } catch (const EDatabaseError& e) {
                // Matching a fragment lets the rest of the message change freely.
                EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.out)))
                    << c.in << " -> " << e.Message().toStdString();
            }
        }
}

// The engine's English messages are mapped to Oracle's numbers and Portuguese texts, with the
// object's name carried over: "no such column: FOO" becomes ORA-00904 naming FOO.
TEST(Dialect, EngineErrorsReadAsOracleErrors) {
    // The last two rows must come back unchanged: a text that already begins with an ORA number is
    // not wrapped again, and an unrecognised one is passed on so that its information is not lost.
    const Case cases[] = {
        {"no such table: VELOR_FIS_X", "ORA-00942: a tabela ou view não existe (VELOR_FIS_X)"},
        {"no such column: FOO", "ORA-00904: \"FOO\": identificador inválido"},
        {"no such function: BAR", "ORA-00904: \"BAR\": identificador inválido"},
        {"UNIQUE constraint failed: T.A", "ORA-00001: restrição exclusiva (T.A) violada"},
        {"NOT NULL constraint failed: T.A", "ORA-01400: não é possível inserir NULL em (T.A)"},
        {"ORA-20100: CTB_ONLINE conta inexistente", "ORA-20100: CTB_ONLINE conta inexistente"},
        {"disk I/O error", "disk I/O error"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(oracle::oracleErrorText(QString::fromUtf8(c.in)).toStdString(), c.out);
}

}  // namespace

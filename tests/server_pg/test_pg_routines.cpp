// The server functions on PostgreSQL give what the embedded engine's functions give on the
// same fixture: level, sort prefix, sub-accounts, previous balances after the same
// postings, closing releases, error messages and the current company.
#include "server/Statement.h"
#include "tests/server_pg/BothEngines.h"

using pgtest::BothEngines;
using server::JournalEntry;

namespace {

// The tests call the same function on both engines through onPg and onLite and compare the texts.
// Values worked out by hand are added where agreement alone would not show a mistake shared by
// both.
class PgRoutines : public BothEngines {
  protected:
    // Cents that cancel (0.10 + 0.20 - 0.30), a head-office branch given as 0 and an entry
    // dated before days that already have movement.
    void postEntries() {
        // The list is posted in this order, and e6, dated 20 January, comes after the March entry
        // e5 on purpose. At branch 5, caixa gets 0.10 and 0.20 in debit and 0.30 in credit, which
        // must end at exactly zero. The last entry has no value in its third field and splits 1.23
        // into credits of 0.23 at branch 5 and 1.00 at the head office.
        const std::vector<JournalEntry> entries = {
            {1, "2024-01-10", 3, "abertura", {{caixa, {}, 'D', 10000}, {banco, {}, 'C', 10000}}},
            {1, "2024-01-10", 1, "e2", {{caixa, 5, 'D', 10}, {clientes, 5, 'C', 10}}},
            {1, "2024-02-05", 1, "e3", {{caixa, 5, 'D', 20}, {clientes, 5, 'C', 20}}},
            {1, "2024-02-05", 1, "e4", {{clientes, 5, 'D', 30}, {caixa, 5, 'C', 30}}},
            {1, "2024-03-15", 2, "e5", {{banco, 0, 'D', 5000}, {fornecedores, 0, 'C', 5000}}},
            {1, "2024-01-20", 3, "e6", {{caixa, {}, 'D', 777}, {banco, {}, 'C', 777}}},
            {1,
             "2024-03-15",
             std::nullopt,
             "e7",
             {{extensao, {}, 'D', 123}, {caixa, 5, 'C', 23}, {caixa, {}, 'C', 100}}},
        };
        // ASSERT_EQ returns without a value on failure, so this helper has to stay void. The
        // history names the entry that was refused.
        for (const auto& e : entries) ASSERT_EQ(postBoth(e), "") << e.history;
    }
};

}  // namespace

TEST_F(PgRoutines, ChartFunctionsAgreeForEveryAccount) {
    const auto rows = pg->query(
        "SELECT codigo_conta_contabil, classificacao FROM velor_fis.conta_contabil ORDER BY 1");
    // Fixes the size of the fixture's chart, so the loop below cannot pass by running over an
    // empty result. Adding an account to the fixture means changing this number.
    ASSERT_EQ(rows.size(), 11u);
    for (const auto& row : rows) {
        SCOPED_TRACE(row[1]);
        // The first two functions take the classification as a quoted SQL text; the third takes
        // the numeric account code in row[0].
        const std::string cls = "'" + row[1] + "'";
        EXPECT_EQ(onPg("velor_fis.pkg_conta_contabil_nivel", cls),
                  onLite("VELOR_FIS_PKG_CONTA_CONTABIL_NIVEL", cls));
        EXPECT_EQ(onPg("velor_fis.pkg_conta_contabil_classificacao", cls),
                  onLite("VELOR_FIS_PKG_CONTA_CONTABIL_CLASSIFICACAO", cls));
        EXPECT_EQ(onPg("velor_fis.pkg_conta_contabil_possui_filhos", row[0]),
                  onLite("VELOR_FIS_PKG_CONTA_CONTABIL_POSSUI_FILHOS", row[0]));
    }
    // By hand: "1.1" has children, "1.20" does not make "1.2"'s children, nor does another
    // company's "1.1.01" make children of company 1's accounts.
    EXPECT_EQ(onPg("velor_fis.pkg_conta_contabil_possui_filhos", std::to_string(circulante)),
              "1.00");
    EXPECT_EQ(onPg("velor_fis.pkg_conta_contabil_possui_filhos", std::to_string(clientes)), "0.00");
    EXPECT_EQ(onPg("velor_fis.pkg_conta_contabil_possui_filhos", std::to_string(extensao)), "0.00");
    // A code that no account has gives zero, not null.
    EXPECT_EQ(onPg("velor_fis.pkg_conta_contabil_possui_filhos", "424242"), "0.00");
    // The level counts the parts between the dots: 1, 1, 1, 01 and 0001 make five.
    EXPECT_EQ(onPg("velor_fis.pkg_conta_contabil_nivel", "'1.1.1.01.0001'"), "5.00");
    EXPECT_EQ(onPg("velor_fis.pkg_conta_contabil_classificacao", "'1.1.1.01.0001'"), "9.00");
    // PostgreSQL tells an empty text from a null, so both are tried; what counts here is that the
    // engines agree.
    for (const char* arg : {"NULL", "''"}) {
        EXPECT_EQ(onPg("velor_fis.pkg_conta_contabil_nivel", arg),
                  onLite("VELOR_FIS_PKG_CONTA_CONTABIL_NIVEL", arg));
    }
}

TEST_F(PgRoutines, PreviousBalancesAgreeAfterTheSamePostings) {
    postEntries();
    // Besides the accounts with postings, one that has sub-accounts and an inactive one, to
    // compare balances where nothing was posted.
    const std::vector<std::int64_t> accounts = {caixa,        banco,      clientes, extensao,
                                                fornecedores, circulante, inativa};
    // Several dates come in pairs, the day of a posting and the day after, because the previous
    // balance must leave out the day itself.
    const std::vector<const char*> days = {"2023-12-31", "2024-01-10", "2024-01-11", "2024-01-20",
                                           "2024-02-01", "2024-02-05", "2024-02-06", "2024-03-15",
                                           "2024-03-16", "2030-01-01"};
    for (std::int64_t account : accounts) {
        // Branch id plus one: 1 is the head office, 6 is branch 5; 2 and 99 stand for ids 1 and
        // 98, to which postEntries posts nothing.
        for (int arg : {1, 6, 2, 99}) {
            for (const char* day : days) {
                const std::string args = std::to_string(account) + ", '" + day + " 00:00:00', " +
                                         std::to_string(arg) + ", NULL, NULL, NULL";
                EXPECT_EQ(onPg("velor_fis.pkg_conta_contabil_saldo_anterior", args),
                          onLite("VELOR_FIS_PKG_CONTA_CONTABIL_SALDO_ANTERIOR", args))
                    << args;
            }
        }
    }
    // By hand: cash of the head office before February is 100.00 + 7.77; of branch 5 before
    // March the cents cancel; the bank after March 15 is -100.00 - 7.77 + 50.00.
    auto saldo = [&](std::int64_t account, const char* day, int arg) {
        // Same function, but with a bare date, while the loop above passes a date with a time.
        return onPg("velor_fis.pkg_conta_contabil_saldo_anterior",
                    std::to_string(account) + ", '" + day + "', " + std::to_string(arg) +
                        ", NULL, NULL, NULL");
    };
    EXPECT_EQ(saldo(caixa, "2024-02-01", 1), "107.77");
    // Just e2 counts in January; e3 and e4 of 5 February then bring it to 0.10 + 0.20 - 0.30 =
    // 0.00, checked next.
    EXPECT_EQ(saldo(caixa, "2024-02-01", 6), "0.10");
    EXPECT_EQ(saldo(caixa, "2024-03-01", 6), "0.00");
    // The 0.00 of early March less the 0.23 credited at branch 5 on the 15th.
    EXPECT_EQ(saldo(caixa, "2024-03-16", 6), "-0.23");
    // The 50.00 was posted with branch 0, so this value also shows that 0 and no branch are summed
    // together as the head office.
    EXPECT_EQ(saldo(banco, "2024-04-01", 1), "-57.77");
    // Asked for the day of the posting itself, the entry does not count yet; one day later it
    // does, as -50.00.
    EXPECT_EQ(saldo(fornecedores, "2024-03-15", 1), "0.00");
    EXPECT_EQ(saldo(fornecedores, "2024-03-16", 1), "-50.00");
    // 107.77 less the 1.00 credited to the head office on 15 March, with a time of day in the
    // argument.
    EXPECT_EQ(saldo(caixa, "2024-03-16 15:30:00", 1), "106.77");

    // The day totals are the same rows on both engines.
    const std::string embedded = servertest::scalar(
        *lite,
        "SELECT group_concat(r, ' | ') FROM (SELECT CODIGO_CONTA_CONTABIL || ',' || "
        "IFNULL(ID_FILIAL, '-') || ',' || substr(DATA, 1, 10) || ',' || printf('%.2f', "
        "TOTAL_DEBITO) || ',' || printf('%.2f', TOTAL_CREDITO) r FROM VELOR_FIS_SALDO_CONTA "
        "ORDER BY CODIGO_CONTA_CONTABIL, IFNULL(ID_FILIAL, -1), DATA)");
    const std::string server = pg->scalar(
        "SELECT string_agg(codigo_conta_contabil || ',' || coalesce(id_filial::text, '-') || "
        "',' || to_char(data, 'YYYY-MM-DD') || ',' || total_debito || ',' || total_credito, "
        "' | ' ORDER BY codigo_conta_contabil, coalesce(id_filial, -1), data) FROM "
        "velor_fis.saldo_conta");
    EXPECT_EQ(server, embedded);
    // A row known by hand, so that two empty results cannot pass as equal: 0.20 is the debit of e3
    // and 0.30 the credit of e4, on the same day and branch.
    EXPECT_NE(server.find(std::to_string(caixa) + ",5,2024-02-05,0.20,0.30"), std::string::npos);
}

// The previous balance summed over the branches of a key of the key list: the listed
// branches of the table of branches and the head office when 0 is listed; an id that is
// no branch adds nothing.
TEST_F(PgRoutines, PreviousBalancesOverListedBranchesAgree) {
    postEntries();
    // The ids are SQL text that goes straight into the INSERT statements. The expected value is
    // the balance of caixa before February over those branches.
    struct Lista {
        std::vector<const char*> ids;
        const char* caixaAntesDeFevereiro;  // by hand
    };
    // With both 0 and 5 listed the result is 107.77 + 0.10 = 107.87. In the last list, 7 is the id
    // that is no branch, so 0.10 from branch 5 remains. An empty list gives zero, not the sum of
    // all branches.
    const std::vector<Lista> listas = {{{}, "0.00"},
                                       {{"0"}, "107.77"},
                                       {{"5"}, "0.10"},
                                       {{"0", "5"}, "107.87"},
                                       {{"7", "5"}, "0.10"}};
    const std::vector<const char*> days = {"2023-12-31", "2024-01-11", "2024-02-01",
                                           "2024-02-06", "2024-03-16", "2030-01-01"};
    for (const Lista& l : listas) {
        SCOPED_TRACE(l.caixaAntesDeFevereiro);
        // The list stays in the session between calls, so the ids of the previous round must go
        // first, on both engines; otherwise the sums would cover the old branches too.
        lite->exec("DELETE FROM VELOR_CLAUSULA_IN");
        pg->exec("DELETE FROM pg_temp.clausula_in");
        // The copy into std::string is needed: the concatenations below would not compile with two
        // plain char pointers.
        for (const std::string id : l.ids) {
            lite->exec("INSERT INTO VELOR_CLAUSULA_IN(CHAVE, NUMERO) VALUES(1, " + id + ")");
            pg->exec("INSERT INTO pg_temp.clausula_in(chave, numero) VALUES(1, " + id + ")");
        }
        for (std::int64_t account : {caixa, banco, clientes, fornecedores, circulante})
            for (const char* day : days) {
                // The last argument is the key of the list, the same 1 that was inserted above,
                // not a branch as in the function for a single one.
                const std::string args = std::to_string(account) + ", '" + day + " 00:00:00', 1";
                EXPECT_EQ(onPg("velor_fis.pkg_conta_contabil_saldo_anterior_filiais", args),
                          onLite("VELOR_FIS_PKG_CONTA_CONTABIL_SALDO_ANTERIOR_FILIAIS", args))
                    << args;
            }
        const std::string caixaFev = std::to_string(caixa) + ", '2024-02-01 00:00:00', 1";
        // The loop has shown that the engines agree, so checking one of them against the value by
        // hand is enough.
        EXPECT_EQ(onPg("velor_fis.pkg_conta_contabil_saldo_anterior_filiais", caixaFev),
                  l.caixaAntesDeFevereiro);
        // Another key holds nothing.
        EXPECT_EQ(onLite("VELOR_FIS_PKG_CONTA_CONTABIL_SALDO_ANTERIOR_FILIAIS",
                         std::to_string(caixa) + ", '2024-02-01', 3"),
                  "0.00");
    }
    // A null date gives null, unlike an empty list, which gives zero.
    EXPECT_EQ(onPg("velor_fis.pkg_conta_contabil_saldo_anterior_filiais",
                   std::to_string(caixa) + ", NULL, 1"),
              "NULL");
    EXPECT_EQ(onLite("VELOR_FIS_PKG_CONTA_CONTABIL_SALDO_ANTERIOR_FILIAIS",
                     std::to_string(caixa) + ", NULL, 1"),
              "NULL");
    // Arguments the embedded function must refuse: a text that is no date, a missing key, and an
    // account that is no number, each with the error code expected in the message.
    const std::vector<std::pair<const char*, const char*>> bad = {
        {"1, 'ontem', 1", "ORA-01858"},
        {"1, '2024-01-01'", "ORA-06550"},
        {"'x', '2024-01-01', 1", "ORA-01722"}};
    for (const auto& [args, code] : bad) {
        // Stays empty if the call does not throw, and then the search for the code fails, so a
        // missing error is caught as well.
        std::string message;
        try {
            servertest::scalar(
                *lite, std::string("SELECT VELOR_FIS_PKG_CONTA_CONTABIL_SALDO_ANTERIOR_FILIAIS(") +
                           args + ")");
        } catch (const std::exception& e) {
            message = e.what();
        }
        EXPECT_NE(message.find(code), std::string::npos) << args << " -> " << message;
    }
}

TEST_F(PgRoutines, ClosingReleasesAgree) {
    // The day in the argument is not the cut: 1 March already lists the 15th and 20th of that
    // month, and 10 April adds the 2nd to the March dates. Dates come in ascending order. Null is
    // expected when there is nothing to list, for company 2 and for a null date.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"1, '2024-02-01 00:00:00'", "NULL"},
        {"1, '2024-03-01 00:00:00'", "15/03/2024, 20/03/2024"},
        {"1, '2024-04-10 00:00:00'", "15/03/2024, 20/03/2024, 02/04/2024"},
        {"2, '2024-04-01 00:00:00'", "NULL"},
        {"1, NULL", "NULL"},
    };
    for (const auto& [args, expected] : cases) {
        // Both engines are held to the written value, not just to each other, so a failure tells
        // which one is off.
        EXPECT_EQ(onPg("velor_fis.pkg_contabilizacao_verifica_liberacao", args), expected) << args;
        EXPECT_EQ(onLite("VELOR_FIS_PKG_CONTABILIZACAO_VERIFICA_LIBERACAO", args), expected)
            << args;
    }
}

TEST_F(PgRoutines, ErrorMessagesAgree) {
    // Already quoted as SQL literals, so that NULL can stand among them. They vary upper and lower
    // case, blanks around the text, a code in the middle of a sentence, a code one digit short,
    // and texts that are blank or have no code. New cases go at the end, since the checks after
    // the loop pick entries 1 to 3 by position.
    const std::vector<std::string> raws = {
        "'ORA-00001: restrição exclusiva violada'",
        "'ORA-20100: CTB_ONLINE - Lançamento contábil inconsistente'",
        "'erro ctb_online no lote'",
        "'ERROR: DEADLOCK detected'",
        "'ORA-01722: número inválido'",
        "'ORA-00942: a tabela ou view não existe'",
        "'nada a ver'",
        "NULL",
        "'   '",
        "'  ORA-01403:no data found '",
        "'Falha ao abrir: ora-12541 sem listener'",
        "'ORA-0000: parecido'",
        "'ORA-02291: chave mãe não localizada'",
        "'ORA-02292: com dependentes'",
    };
    for (const std::string& raw : raws)
        EXPECT_EQ(onPg("velor.pkg_erro_mensagem_erro", raw),
                  onLite("VELOR_PKG_ERRO_MENSAGEM_ERRO", raw))
            << raw;
    // The row with both the code and the key words wins over the one with the key words.
    EXPECT_EQ(onPg("velor.pkg_erro_mensagem_erro", raws[1]),
              "Lançamento inconsistente (específica).");
    // Written in lower case and without a code, yet matched by its key words, so case must not
    // matter; this is the general message that the more specific row beats above.
    EXPECT_EQ(onPg("velor.pkg_erro_mensagem_erro", raws[2]), "Lançamento inconsistente.");
    EXPECT_EQ(onPg("velor.pkg_erro_mensagem_erro", raws[3]), "Tente de novo.");
}

TEST_F(PgRoutines, CurrentCompanyIsNullUntilSetAndChecksItsArgument) {
    // The company is kept by the session: it is set in one statement and read in another on the
    // same connection, and starts as null.
    EXPECT_EQ(pg->scalar("SELECT velor.pkg_velor_get_empresa()"), "NULL");
    pg->exec("SELECT velor.pkg_velor_set_empresa('3')");
    EXPECT_EQ(pg->scalar("SELECT velor.pkg_velor_get_empresa()"), "3");
    // A number with a zero fraction counts as whole and reads back as "4", without decimals.
    pg->exec("SELECT velor.pkg_velor_set_empresa(4.0)");
    EXPECT_EQ(pg->scalar("SELECT velor.pkg_velor_get_empresa()"), "4");
    // Text may have blanks around it and a decimal comma.
    pg->exec("SELECT velor.pkg_velor_set_empresa(' 5,0 ')");
    EXPECT_EQ(pg->scalar("SELECT velor.pkg_velor_get_empresa()"), "5");
    EXPECT_EQ(pgtest::errorOf(*pg, "SELECT velor.pkg_velor_set_empresa(2.5)"),
              "ORA-20100: código de empresa inválido");
    EXPECT_EQ(pgtest::errorOf(*pg, "SELECT velor.pkg_velor_set_empresa('x1')"),
              "ORA-01722: número inválido ('x1')");
    // Both refused calls must leave the company set before them in place.
    EXPECT_EQ(pg->scalar("SELECT velor.pkg_velor_get_empresa()"), "5");
    // A null is accepted and clears the company; the cast gives the bare NULL a type.
    pg->exec("SELECT velor.pkg_velor_set_empresa(NULL::numeric)");
    EXPECT_EQ(pg->scalar("SELECT velor.pkg_velor_get_empresa()"), "NULL");
}

// The months of a range rolled up the chart: the server function gives, row by row and
// month by month, what the embedded engine's table function gives, for every kind of
// request: branches, level, filter, both closing modes, hiding, both orders, all rows, and a
// range that crosses the year.
TEST_F(PgRoutines, PeriodBalancesAgree) {
    postEntries();
    // An entry with 9 in its third field, where postEntries uses 1, 2, 3 or nothing, so the two
    // closing modes have something to tell apart. At 29 February it also falls on the last day of
    // its month.
    ASSERT_EQ(postBoth({1,
                        "2024-02-29",
                        9,
                        "encerramento",
                        {{fornecedores, {}, 'D', 400}, {caixa, {}, 'C', 400}}}),
              "");
    // One text serves both queries, because PostgreSQL folds unquoted names to lower case. Naming
    // the columns fixes their order in the compared lines whatever order the functions declare.
    const char* const columns =
        "LINHA, CODIGO_CONTA_CONTABIL, CONTA_ATIVA_F, MES, SALDO_ANTERIOR, DEBITO, CREDITO, "
        "SALDO_ATUAL, DEBITO_TOTAL, CREDITO_TOTAL, DEBITO_ENCERRAMENTO, CREDITO_ENCERRAMENTO, "
        "SALDO_ANTERIOR_PROPRIO, DEBITO_TOTAL_PROPRIO, CREDITO_TOTAL_PROPRIO, "
        "DEBITO_ENCERRAMENTO_PROPRIO, CREDITO_ENCERRAMENTO_PROPRIO";
    // Runs one request on both engines, turns each row into a line of normalized values and
    // compares the two lists. It returns the row count so that a caller can also demand that there
    // were rows.
    auto onBoth = [&](const std::string& args) {
        std::vector<std::string> liteRows, pgRows;
        // Both queries sort by line and month, since the lists are compared position by position.
        server::Statement st(lite->db(), std::string("SELECT ") + columns +
                                             " FROM VELOR_FIS_PKG_CONTA_CONTABIL_SALDOS_MESES(" +
                                             args + ") ORDER BY LINHA, MES");
        while (st.step()) {
            std::string line;
            for (int i = 0; i < st.columnCount(); ++i) line += pgtest::normalized(st.text(i)) + " ";
            liteRows.push_back(line);
        }
        for (const auto& row : pg->query(std::string("SELECT ") + columns +
                                         " FROM velor_fis.pkg_conta_contabil_saldos_meses(" + args +
                                         ") ORDER BY linha, mes")) {
            std::string line;
            for (const std::string& v : row) line += pgtest::normalized(v) + " ";
            pgRows.push_back(line);
        }
        EXPECT_EQ(liteRows, pgRows) << args;
        return liteRows.size();
    };
    const std::vector<std::vector<const char*>> lists = {{"0"}, {"5"}, {"0", "5"}};
    // The tail of the argument list: a classification to filter by, a level, then four one-letter
    // switches. The first request is the plain one, the next five change a part of it, and the
    // last combines several.
    const std::vector<std::string> requests = {
        "NULL, NULL, 'N', 'S', 'C', 'N'",  "NULL, NULL, 'S', 'S', 'C', 'N'",
        "NULL, 2, 'N', 'S', 'C', 'N'",     "'1.2', NULL, 'N', 'S', 'C', 'N'",
        "NULL, NULL, 'N', 'N', 'A', 'N'",  "NULL, NULL, 'N', 'S', 'C', 'S'",
        "'1.1', NULL, 'S', 'N', 'A', 'S'",
    };
    // Three branch lists, seven requests and two ranges make 42 comparisons on the same postings.
    for (const auto& ids : lists) {
        lite->exec("DELETE FROM VELOR_CLAUSULA_IN");
        pg->exec("DELETE FROM pg_temp.clausula_in");
        for (const std::string id : ids) {
            lite->exec("INSERT INTO VELOR_CLAUSULA_IN(CHAVE, NUMERO) VALUES(1, " + id + ")");
            pg->exec("INSERT INTO pg_temp.clausula_in(chave, numero) VALUES(1, " + id + ")");
        }
        for (const std::string& r : requests) {
            // Postings lie in this range, so rows are demanded; otherwise two empty results would
            // pass. The range over the turn of the year below is checked for agreement alone.
            EXPECT_GT(onBoth("'2024-01-01 00:00:00', '2024-04-01 00:00:00', 1, 1, " + r), 0u);
            onBoth("'2023-11-01 00:00:00', '2024-02-01 00:00:00', 1, 1, " + r);
        }
    }
}

// The books against the journal: with an item raised by a cent behind the balances' back on
// both engines, the server function names the same pairs with the same amounts.
TEST_F(PgRoutines, JournalProofAgrees) {
    postEntries();
    // Begins after the table name and ends before the next one, because the engines name their
    // tables differently. It hits the one debit item of e3, caixa at branch 5 on 5 February, so
    // the journal says 0.21 where the day totals still say 0.20.
    const std::string raise =
        " SET VALOR = VALOR + 0.01 WHERE TIPO = 'D' AND ID_LANCAMENTO_CONTABIL = (SELECT "
        "ID_LANCAMENTO_CONTABIL FROM ";
    lite->exec("UPDATE VELOR_FIS_ITEM_LANCAMENTO_CONTABIL" + raise +
               "VELOR_FIS_LANCAMENTO_CONTABIL WHERE HISTORICO = 'e3')");
    pg->exec("UPDATE velor_fis.item_lancamento_contabil" + raise +
             "velor_fis.lancamento_contabil WHERE historico = 'e3')");
    // Apart from the month, account and branch, the columns come in pairs, the value of the
    // balances followed by that of the journal.
    const char* const columns =
        "MES, CODIGO_CONTA_CONTABIL, CODIGO_FILIAL, SALDO_ANTERIOR, DIARIO_ANTERIOR, "
        "SALDO_DEBITO, DIARIO_DEBITO, SALDO_CREDITO, DIARIO_CREDITO";
    // Both branches go under key 1, so the head office is examined too and must not be named.
    for (const char* id : {"0", "5"}) {
        lite->exec(std::string("INSERT INTO VELOR_CLAUSULA_IN(CHAVE, NUMERO) VALUES(1, ") + id +
                   ")");
        pg->exec(std::string("INSERT INTO pg_temp.clausula_in(chave, numero) VALUES(1, ") + id +
                 ")");
    }
    // Each month alone, then the three months in one call.
    for (const char* month : {"2024-01-01", "2024-02-01", "2024-03-01", "2024-01-01 a 03"}) {
        // The last label is longer than a ten-character date, and that alone marks it as the
        // range. It still starts with the first month, so substr takes the start date from it as
        // from the others.
        const bool range = std::string(month).size() > 10;
        const std::string args = std::string("'") + std::string(month).substr(0, 10) +
                                 " 00:00:00', 1, 1" + (range ? ", '2024-03-01 00:00:00'" : "");
        std::vector<std::string> liteRows, pgRows;
        server::Statement st(lite->db(), std::string("SELECT ") + columns +
                                             " FROM VELOR_FIS_PKG_CONTA_CONTABIL_CONFERE_DIARIO(" +
                                             args + ") ORDER BY 1, 2, 3");
        while (st.step()) {
            std::string line;
            for (int i = 0; i < st.columnCount(); ++i) line += pgtest::normalized(st.text(i)) + " ";
            liteRows.push_back(line);
        }
        for (const auto& row : pg->query(std::string("SELECT ") + columns +
                                         " FROM velor_fis.pkg_conta_contabil_confere_diario(" +
                                         args + ") ORDER BY 1, 2, 3")) {
            std::string line;
            for (const std::string& v : row) line += pgtest::normalized(v) + " ";
            pgRows.push_back(line);
        }
        // Compares amounts as well as the number of rows, since a row holds both sides of each
        // pair.
        EXPECT_EQ(liteRows, pgRows) << month;
        // February names the raised debit; March carries it in the balance before; the
        // range names both.
        EXPECT_EQ(liteRows.size(), range                                ? 2u
                                   : std::string(month) == "2024-01-01" ? 0u
                                                                        : 1u)
            << month;
    }
}

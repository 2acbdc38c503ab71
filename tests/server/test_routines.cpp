// The stored routines as engine functions: account level and sort prefix, sub-accounts,
// current company, error messages, closing releases and the key list's conversions.
#include "tests/server/Fixture.h"

using namespace server;
using servertest::count;
using servertest::scalar;
using servertest::TempDb;

namespace {

class Routines : public ::testing::Test {
  protected:
    void SetUp() override {
        OpenOptions o;
        o.create = true;
        c = Connection::open(tmp.path(), o);
    }
    std::string error(const std::string& sql) {
        try {
            c->exec(sql);
        } catch (const DbError& e) {
            return e.what();
        }
        return "(no error)";
    }
    TempDb tmp;
    std::unique_ptr<Connection> c;
};

}  // namespace

TEST_F(Routines, LevelAndSortPrefixOfAClassification) {
    struct Case {
        const char* cls;
        const char* nivel;
        const char* prefix;
    };
    const Case cases[] = {
        {"1", "1", "0"},        {"1.1", "2", "2"},           {"1.1.1", "3", "4"},
        {"1.1.1.01", "4", "6"}, {"1.1.1.01.0001", "5", "9"}, {"2.10.3", "3", "5"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.cls);
        EXPECT_EQ(
            scalar(*c, std::string("SELECT VELOR_FIS_PKG_CONTA_CONTABIL_NIVEL('") + k.cls + "')"),
            k.nivel);
        EXPECT_EQ(scalar(*c, std::string("SELECT VELOR_FIS_PKG_CONTA_CONTABIL_CLASSIFICACAO('") +
                                 k.cls + "')"),
                  k.prefix);
    }
    EXPECT_EQ(scalar(*c, "SELECT VELOR_FIS_PKG_CONTA_CONTABIL_NIVEL(NULL)"), "NULL");
}

TEST_F(Routines, SubAccountsNeedTheDotAndTheSameCompany) {
    Builder b(*c);
    b.addCompany(1, "Um");
    b.addCompany(2, "Dois");
    const auto a1 = b.addAccount(1, "1.1", {}, "Circulante");
    const auto a11 = b.addAccount(1, "1.1.01", 1, "Caixa");
    const auto a2 = b.addAccount(1, "1.2", 2, "Sem filhos");
    b.addAccount(1, "1.20", 3, "Extensão sem ponto");
    const auto a3 = b.addAccount(1, "1.3", 4, "Filhos só na outra empresa");
    b.addAccount(2, "1.3.01", 5, "Conta da empresa 2");
    struct Case {
        std::int64_t code;
        const char* expected;
    };
    for (const Case& k :
         {Case{a1, "1"}, Case{a11, "0"}, Case{a2, "0"}, Case{a3, "0"}, Case{424242, "0"}}) {
        EXPECT_EQ(scalar(*c, "SELECT VELOR_FIS_PKG_CONTA_CONTABIL_POSSUI_FILHOS(" +
                                 std::to_string(k.code) + ")"),
                  k.expected)
            << k.code;
    }
}

TEST_F(Routines, CurrentCompanyIsNullUntilSet) {
    EXPECT_EQ(scalar(*c, "SELECT VELOR_PKG_VELOR_GET_EMPRESA()"), "NULL");
    EXPECT_EQ(scalar(*c, "SELECT VELOR_PKG_VELOR_SET_EMPRESA('3')"), "NULL");
    EXPECT_EQ(scalar(*c, "SELECT VELOR_PKG_VELOR_GET_EMPRESA()"), "3");
    c->exec("SELECT VELOR_PKG_VELOR_SET_EMPRESA(12)");
    EXPECT_EQ(scalar(*c, "SELECT VELOR_PKG_VELOR_GET_EMPRESA() + 0"), "12");
    EXPECT_EQ(error("SELECT VELOR_PKG_VELOR_SET_EMPRESA('doze')").rfind("ORA-01722", 0), 0u);
    EXPECT_EQ(scalar(*c, "SELECT VELOR_PKG_VELOR_GET_EMPRESA()"), "12");
    EXPECT_EQ(scalar(*c, "SELECT VELOR_SET_NLS_PARAMETERS()"), "NULL");
}

// Rows match by code and key words; the most specific one wins; a row may be a pattern
// whose {codigo} and {detalhe} come from the raw message; without a row the text is made
// from the raw message. Never NULL.
TEST_F(Routines, ErrorMessagesMatchCodeAndKeyWords) {
    Builder b(*c);
    b.addMessage("ORA-00001", "", "Registro já cadastrado.");
    b.addMessage("ORA-00001", "PK_EMPRESA", "Empresa já cadastrada.");
    b.addMessage("ORA-12899", "", "Valor maior que o tamanho do campo.");
    b.addMessage("", "CTB_ONLINE",
                 "Lançamento contábil inconsistente. Verifique as inconsistências.");
    b.addMessage("ORA-02", "", "Erro de integridade ({codigo}): {detalhe}.");
    b.addMessage("ORA-02292", "", "Registro com dependentes.");
    struct Case {
        const char* raw;  // nullptr: NULL
        const char* expected;
    };
    const Case cases[] = {
        {"ORA-00001: unique constraint (VELOR.PK_CLIENTE) violated", "Registro já cadastrado."},
        {"ORA-00001: unique constraint (VELOR_FIS.PK_EMPRESA) violated", "Empresa já cadastrada."},
        {"ORA-12899: value too large for column", "Valor maior que o tamanho do campo."},
        {"ORA-20100: CTB_ONLINE - Lançamento contábil inconsistente",
         "Lançamento contábil inconsistente. Verifique as inconsistências."},
        {"ora-20100: ctb_online - em minúsculas",
         "Lançamento contábil inconsistente. Verifique as inconsistências."},
        // The pattern row fills in the code and the rest of the message ...
        {"ORA-02291: restrição de integridade violada - chave mãe não localizada",
         "Erro de integridade (ORA-02291): restrição de integridade violada - chave mãe não "
         "localizada."},
        // ... and a longer code of the same kind wins over it.
        {"ORA-02292: restrição violada", "Registro com dependentes."},
        // No row: the code and the text without it.
        {"ORA-00942: a tabela ou view não existe (VELOR_FIS.X)",
         "Erro do banco de dados (ORA-00942): a tabela ou view não existe (VELOR_FIS.X)"},
        {"  ORA-01403:no data found ", "Erro do banco de dados (ORA-01403): no data found"},
        // A code inside the message is named; the message stays whole.
        {"Falha ao abrir: ORA-12541 sem listener",
         "Erro do banco de dados (ORA-12541): Falha ao abrir: ORA-12541 sem listener"},
        // No code (four digits are none): the module's own text, trimmed.
        {"ORA-0000: parecido mas não igual", "ORA-0000: parecido mas não igual"},
        {" Não foi possível iniciar a impressão.\n", "Não foi possível iniciar a impressão."},
        {"   ", "Erro sem descrição."},
        {nullptr, "Erro sem descrição."},
    };
    for (const Case& k : cases) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(c->db(), "SELECT VELOR_PKG_ERRO_MENSAGEM_ERRO(?)", -1, &st, nullptr);
        if (k.raw) sqlite3_bind_text(st, 1, k.raw, -1, SQLITE_STATIC);
        ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
        const auto* t = sqlite3_column_text(st, 0);
        EXPECT_EQ(t ? reinterpret_cast<const char*>(t) : "NULL", std::string(k.expected))
            << (k.raw ? k.raw : "NULL");
        sqlite3_finalize(st);
    }
}

TEST_F(Routines, PendingClosingReleasesUpToTheEndOfTheMonth) {
    Builder b(*c);
    b.addCompany(1, "Um");
    b.addCompany(2, "Dois");
    b.addClosingRelease(1, "2024-03-20");
    b.addClosingRelease(1, "2024-03-05");
    b.addClosingRelease(1, "2024-03-05");  // the same day twice is listed once
    b.addClosingRelease(1, "2024-02-10", "2024-02-12");
    b.addClosingRelease(1, "2024-04-02");
    b.addClosingRelease(2, "2024-03-31");
    struct Case {
        const char* company;
        const char* day;
        const char* expected;
    };
    const Case cases[] = {
        {"1", "'2024-02-01 00:00:00'", "NULL"},
        {"1", "'2024-03-01 00:00:00'", "05/03/2024, 20/03/2024"},
        {"1", "'2024-04-01 00:00:00'", "05/03/2024, 20/03/2024, 02/04/2024"},
        {"2", "'2024-03-01'", "31/03/2024"},
        {"2", "'2024-02-29 00:00:00'", "NULL"},
        {"3", "'2024-03-01 00:00:00'", "NULL"},
        {"1", "45352", "05/03/2024, 20/03/2024"},  // the client's day count for 01/03/2024
    };
    for (const Case& k : cases) {
        EXPECT_EQ(
            scalar(*c, std::string("SELECT VELOR_FIS_PKG_CONTABILIZACAO_VERIFICA_LIBERACAO(") +
                           k.company + ", " + k.day + ")"),
            k.expected)
            << k.company << " " << k.day;
    }
}

TEST_F(Routines, KeyListConvertsTextAsTheSessionReadsIt) {
    struct Case {
        const char* numero;
        const char* data;
        const char* expected;  // typeof(NUMERO):NUMERO|DATA
    };
    const Case cases[] = {
        {"3", "05/03/2024", "integer:3|2024-03-05 00:00:00"},
        {"2,5", "05/03/2024 14:30:00", "real:2.5|2024-03-05 14:30:00"},
        {"-1,25", "2024-03-05", "real:-1.25|2024-03-05 00:00:00"},
        {" 10 ", "2024-03-05 08:00:00", "integer:10|2024-03-05 08:00:00"},
        {"4,00", "29/02/2024", "integer:4|2024-02-29 00:00:00"},
        {"", "", "null:|"},
    };
    for (const Case& k : cases) {
        c->exec("DELETE FROM VELOR_CLAUSULA_IN");
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(c->db(),
                           "INSERT INTO VELOR_CLAUSULA_IN(CHAVE, NUMERO, DATA) VALUES(1, NULLIF(?, "
                           "''), NULLIF(?, ''))",
                           -1, &st, nullptr);
        sqlite3_bind_text(st, 1, k.numero, -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 2, k.data, -1, SQLITE_STATIC);
        EXPECT_EQ(sqlite3_step(st), SQLITE_DONE) << sqlite3_errmsg(c->db());
        sqlite3_finalize(st);
        EXPECT_EQ(scalar(*c,
                         "SELECT typeof(NUMERO) || ':' || ifnull(NUMERO, '') || '|' || "
                         "ifnull(DATA, '') FROM VELOR_CLAUSULA_IN"),
                  k.expected)
            << k.numero << " " << k.data;
    }
    // A day count of the client's date type, and an update, convert too.
    c->exec(
        "DELETE FROM VELOR_CLAUSULA_IN; INSERT INTO VELOR_CLAUSULA_IN(CHAVE, DATA) VALUES(2, "
        "45356.5);"
        "UPDATE VELOR_CLAUSULA_IN SET NUMERO = '7,75'");
    EXPECT_EQ(scalar(*c, "SELECT NUMERO || '|' || DATA FROM VELOR_CLAUSULA_IN"),
              "7.75|2024-03-05 12:00:00");
    // The key list's membership test works on the converted numbers.
    c->exec("INSERT INTO VELOR_CLAUSULA_IN(CHAVE, NUMERO) VALUES(1, '0'), (1, '5'), (1, '5')");
    EXPECT_EQ(count(*c,
                    "SELECT COUNT(*) FROM DUAL WHERE 5 IN (SELECT NUMERO FROM VELOR_CLAUSULA_IN "
                    "WHERE CHAVE = 1)"),
              1);

    for (const char* bad : {"INSERT INTO VELOR_CLAUSULA_IN(CHAVE, NUMERO) VALUES(1, 'abc')",
                            "INSERT INTO VELOR_CLAUSULA_IN(CHAVE, NUMERO) VALUES(1, '1,2,3')",
                            "INSERT INTO VELOR_CLAUSULA_IN(CHAVE, DATA) VALUES(1, '31/02/2024')",
                            "INSERT INTO VELOR_CLAUSULA_IN(CHAVE, DATA) VALUES(1, '2024/03/05')"}) {
        const std::string err = error(bad);
        EXPECT_EQ(err.rfind("ORA-01", 0), 0u) << bad << " -> " << err;
    }
    EXPECT_EQ(count(*c, "SELECT COUNT(*) FROM VELOR_CLAUSULA_IN"), 4);
}

TEST_F(Routines, PreviousBalanceArgumentsAndErrors) {
    Builder b(*c);
    b.addCompany(1, "Um");
    const auto x = b.addAccount(1, "1", 1, "X");
    const auto y = b.addAccount(1, "2", 2, "Y");
    b.post({1, "2024-03-04", 1, "h", {{x, {}, 'D', 1234}, {y, {}, 'C', 1234}}});
    const std::string fn =
        "SELECT VELOR_FIS_PKG_CONTA_CONTABIL_SALDO_ANTERIOR(" + std::to_string(x);
    EXPECT_EQ(scalar(*c, fn + ", '05/03/2024', 1, NULL, NULL, NULL)"), "12.34");
    EXPECT_EQ(scalar(*c, fn + ", 45356, 1, NULL, NULL, NULL)"),
              "12.34");                                                // 05/03/2024 as a day count
    EXPECT_EQ(scalar(*c, fn + ", '2024-03-04 23:59:59', 1)"), "0.0");  // same day, later hour
    EXPECT_EQ(scalar(*c, fn + ", NULL, 1, NULL, NULL, NULL)"), "NULL");
    EXPECT_EQ(error(fn + ", 'ontem', 1, NULL, NULL, NULL)").rfind("ORA-01858", 0), 0u);
    EXPECT_EQ(error(fn + ")").rfind("ORA-06550", 0), 0u);
}

// CONFERE_DIARIO: the pairs (account, branch) whose balances disagree with the journal for
// a month. Entries on the first and last days of March and on 01/04; one journal item
// raised by 0,01 behind the balances' back shows in the month it falls in and, as the
// balance before, in the months after it, never in the months before.
TEST_F(Routines, JournalProofFindsTheMonthOfAChangedItem) {
    Builder b(*c);
    b.addCompany(1, "Um");
    const auto x = b.addAccount(1, "1", 1, "X");
    const auto y = b.addAccount(1, "2", 2, "Y");
    for (const char* day : {"2024-02-29", "2024-03-01", "2024-03-31", "2024-04-01"})
        b.post({1, day, 1, day, {{x, {}, 'D', 1000}, {y, {}, 'C', 1000}}});
    c->exec("INSERT INTO VELOR_CLAUSULA_IN(CHAVE, NUMERO) VALUES (1, 0)");
    // The rows of a month: "account previous-read previous-summed debits-read debits-summed".
    auto proof = [&](const std::string& firstDay) {
        return scalar(
            *c,
            "SELECT COALESCE(GROUP_CONCAT(CODIGO_CONTA_CONTABIL || ' ' || "
            "SALDO_ANTERIOR || ' ' || DIARIO_ANTERIOR || ' ' || SALDO_DEBITO || ' ' || "
            "DIARIO_DEBITO, ';'), '') FROM VELOR_FIS_PKG_CONTA_CONTABIL_CONFERE_DIARIO('" +
                firstDay + " 00:00:00', 1, 1)");
    };
    const char* const months[] = {"2024-02-01", "2024-03-01", "2024-04-01", "2024-05-01"};
    for (const char* month : months) EXPECT_EQ(proof(month), "") << month;
    // The range from February to May in one call: its rows of each month (MES from 0) are
    // that month's own.
    auto rangeProof = [&](int mes) {
        return scalar(*c,
                      "SELECT COALESCE(GROUP_CONCAT(CODIGO_CONTA_CONTABIL || ' ' || "
                      "SALDO_ANTERIOR || ' ' || DIARIO_ANTERIOR || ' ' || SALDO_DEBITO || ' ' || "
                      "DIARIO_DEBITO, ';'), '') FROM "
                      "VELOR_FIS_PKG_CONTA_CONTABIL_CONFERE_DIARIO('2024-02-01 00:00:00', 1, 1, "
                      "'2024-05-01 00:00:00') WHERE MES = " +
                          std::to_string(mes));
    };

    struct Case {
        const char* changed;  // the entry whose debit is raised
        const char* month;
        const char* expected;  // X's row but its code, or none
    } cases[] = {
        {"2024-03-01", "2024-02-01", nullptr},
        {"2024-03-01", "2024-03-01", " 10.0 10.0 20.0 20.01"},
        {"2024-03-01", "2024-04-01", " 30.0 30.01 10.0 10.0"},
        {"2024-03-31", "2024-03-01", " 10.0 10.0 20.0 20.01"},
        {"2024-03-31", "2024-04-01", " 30.0 30.01 10.0 10.0"},
        {"2024-04-01", "2024-03-01", nullptr},
        {"2024-04-01", "2024-04-01", " 30.0 30.0 10.0 10.01"},
        {"2024-02-29", "2024-03-01", " 10.0 10.01 20.0 20.0"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.changed) + " in " + k.month);
        const std::string where =
            "WHERE TIPO = 'D' AND ID_LANCAMENTO_CONTABIL = (SELECT "
            "ID_LANCAMENTO_CONTABIL FROM VELOR_FIS_LANCAMENTO_CONTABIL "
            "WHERE HISTORICO = '" +
            std::string(k.changed) + "')";
        c->exec("UPDATE VELOR_FIS_ITEM_LANCAMENTO_CONTABIL SET VALOR = VALOR + 0.01 " + where);
        EXPECT_EQ(proof(k.month), k.expected ? std::to_string(x) + k.expected : "");
        for (int m = 0; m < 4; ++m) EXPECT_EQ(rangeProof(m), proof(months[m])) << months[m];
        c->exec("UPDATE VELOR_FIS_ITEM_LANCAMENTO_CONTABIL SET VALOR = VALOR - 0.01 " + where);
    }
}

// A running balance with no journal behind it is named; the other companies' items and the
// branches not listed are not the proof's.
TEST_F(Routines, JournalProofReadsOnlyTheChartAndTheListedBranches) {
    Builder b(*c);
    b.addCompany(1, "Um");
    b.addCompany(2, "Dois");
    const auto x = b.addAccount(1, "1", 1, "X");
    const auto y = b.addAccount(1, "2", 2, "Y");
    const auto z = b.addAccount(1, "3", 3, "Z");
    const auto w = b.addAccount(2, "1", 1, "W");
    const auto v = b.addAccount(2, "2", 2, "V");
    BranchRow filial;
    filial.owner = 1;
    filial.branchCompany = 2;
    filial.code = 7;
    const auto branch = b.addBranch(filial);
    b.post({1, "2024-02-10", 1, "a", {{x, branch, 'D', 500}, {y, branch, 'C', 500}}});
    b.post({2, "2024-02-10", 1, "b", {{w, {}, 'D', 700}, {v, {}, 'C', 700}}});
    // Two cents before March in Z's running balance of the head office (argument 1).
    c->exec("INSERT INTO VELOR_FIS_SALDO_ACUMULADO VALUES (" + std::to_string(z) + ", 1, " +
            std::to_string(19700) + ", 2)");
    c->exec(
        "UPDATE VELOR_FIS_ITEM_LANCAMENTO_CONTABIL SET VALOR = VALOR + 1 WHERE "
        "CODIGO_CONTA_CONTABIL IN (" +
        std::to_string(w) + ", " + std::to_string(x) + ")");
    // "account/branch code previous-read previous-summed", by account and branch code.
    const std::string sql =
        "SELECT COALESCE(GROUP_CONCAT(CODIGO_CONTA_CONTABIL || '/' || CODIGO_FILIAL || ' ' || "
        "SALDO_ANTERIOR || ' ' || DIARIO_ANTERIOR, ';'), '') FROM (SELECT * FROM "
        "VELOR_FIS_PKG_CONTA_CONTABIL_CONFERE_DIARIO('2024-03-01 00:00:00', 1, 1) "
        "ORDER BY CODIGO_CONTA_CONTABIL, CODIGO_FILIAL)";
    c->exec("INSERT INTO VELOR_CLAUSULA_IN(CHAVE, NUMERO) VALUES (1, 0)");
    EXPECT_EQ(scalar(*c, sql), std::to_string(z) + "/0 0.02 0.0");
    c->exec("INSERT INTO VELOR_CLAUSULA_IN(CHAVE, NUMERO) VALUES (1, " + std::to_string(branch) +
            ")");
    EXPECT_EQ(scalar(*c, sql),
              std::to_string(x) + "/7 5.0 6.0;" + std::to_string(z) + "/0 0.02 0.0");
}

TEST_F(Routines, JournalProofArgumentsAndErrors) {
    Builder b(*c);
    b.addCompany(1, "Um");
    b.addAccount(1, "1", 1, "X");
    c->exec("INSERT INTO VELOR_CLAUSULA_IN(CHAVE, NUMERO) VALUES (1, 0)");
    const std::string fn = "SELECT COUNT(*) FROM VELOR_FIS_PKG_CONTA_CONTABIL_CONFERE_DIARIO(";
    EXPECT_EQ(scalar(*c, fn + "'2024-03-01 00:00:00', 1, 1)"), "0");
    EXPECT_EQ(scalar(*c, fn + "NULL, 1, 1)"), "0");
    EXPECT_EQ(error(fn + "'ontem', 1, 1)").rfind("ORA-01858", 0), 0u);
    EXPECT_EQ(error(fn + "'2024-03-01', 'um', 1)").rfind("ORA-01722", 0), 0u);
    EXPECT_NE(error(fn + "'2024-03-01', 1)"), "(no error)");
    // A range: forwards, at most 120 months; a NULL last month is the first month alone.
    EXPECT_EQ(scalar(*c, fn + "'2024-03-01', 1, 1, '2024-12-01')"), "0");
    EXPECT_EQ(scalar(*c, fn + "'2024-03-01', 1, 1, NULL)"), "0");
    EXPECT_EQ(error(fn + "'2024-03-01', 1, 1, '2024-02-01')").rfind("ORA-20101", 0), 0u);
    EXPECT_EQ(error(fn + "'2014-03-01', 1, 1, '2024-03-01')").rfind("ORA-20101", 0), 0u);
    EXPECT_EQ(error(fn + "'2024-03-01', 1, 1, 'depois')").rfind("ORA-01858", 0), 0u);
}

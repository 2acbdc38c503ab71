// One small fixture on both engines: the chart, branches, closing data and messages are
// built on an embedded database and copied to a fresh server database; entries are then
// posted on each engine by its own posting routine.
#pragma once

#include <cmath>
#include <cstdio>

#include "tests/server/Fixture.h"
#include "tests/server_pg/PgFixture.h"

namespace pgtest {

// A value as both engines print it comparably: numbers with two decimals, else the text.
inline std::string normalized(const std::string& v) {
    if (v.empty() || v == "NULL") return v;
    char* end = nullptr;
    const double d = std::strtod(v.c_str(), &end);
    if (end && *end == '\0') {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.2f", std::fabs(d) < 0.005 ? 0.0 : d);
        return buf;
    }
    return v;
}

// Company 1 (head office) owns branch id 5 (its own company 2); company 3 has an account
// of its own. Books closed through 31/12/2023; closing releases in February (reprocessed),
// March and April 2024; a few error messages.
class BothEngines : public ::testing::Test {
  protected:
    void SetUp() override {
        server::OpenOptions o;
        o.create = true;
        lite = server::Connection::open(":memory:", o);
        server::Builder b(*lite);
        b.addCompany(1, "Matriz Ltda", "12.345.678/0001-95", "110.042.490.114");
        b.addCompany(2, "Filial Ltda");
        b.addCompany(3, "Outra S.A.");
        b.addBranch({1, 2, 1, true, false, false, 5});
        b.addAccount(1, "1", std::nullopt, "ATIVO");
        circulante = b.addAccount(1, "1.1", std::nullopt, "ATIVO CIRCULANTE");
        caixa = b.addAccount(1, "1.1.01", 101, "Caixa");
        banco = b.addAccount(1, "1.1.02", 102, "Banco");
        inativa = b.addAccount(1, "1.1.03", 103, "Conta Antiga", false);
        sintetica = b.addAccount(1, "1.2", std::nullopt, "REALIZÁVEL");
        clientes = b.addAccount(1, "1.2.01", 121, "Clientes");
        extensao = b.addAccount(1, "1.20", 120, "Extensão sem ponto");
        b.addAccount(1, "2", std::nullopt, "PASSIVO");
        fornecedores = b.addAccount(1, "2.1", 201, "Fornecedores");
        alheia = b.addAccount(3, "1.1.01", 301, "Caixa da Outra");
        b.closeBooks(1, "2023-12-31");
        b.addClosingRelease(1, "2024-02-09", "2024-02-12");
        b.addClosingRelease(1, "2024-03-20");
        b.addClosingRelease(1, "2024-03-15");
        b.addClosingRelease(1, "2024-03-15");
        b.addClosingRelease(1, "2024-04-02");
        b.addMessage("ORA-00001", "", "Registro já cadastrado.");
        b.addMessage("", "CTB_ONLINE", "Lançamento inconsistente.");
        b.addMessage("ORA-20100", "CTB_ONLINE", "Lançamento inconsistente (específica).");
        b.addMessage("", "deadlock", "Tente de novo.");
        b.addMessage("ORA-01722", "", "Número inválido.");
        // A pattern row and a longer code that wins over it.
        b.addMessage("ORA-02", "", "Erro de integridade ({codigo}): {detalhe}.");
        b.addMessage("ORA-02292", "", "Registro com dependentes.");

        db = std::make_unique<TempPgDatabase>();
        {
            server::pg::PgConnection loader(db->url());
            loader.exec("BEGIN");
            server::pg::copyTables(*lite, loader);
            loader.exec("COMMIT");
        }
        pg = session(*db);
    }

    // Posts ENTRY on both engines; returns the error texts ("" when accepted), which must agree.
    std::string postBoth(const server::JournalEntry& entry) {
        std::string liteError, pgError;
        try {
            server::post(*lite, entry);
        } catch (const server::DbError& e) {
            liteError = e.what();
        }
        try {
            server::pg::post(*pg, entry);
        } catch (const server::DbError& e) {
            pgError = e.what();
        }
        EXPECT_EQ(liteError, pgError) << entry.history;
        return pgError;
    }

    // "SELECT <sqlite routine>(ARGS)" on the embedded engine, normalized.
    std::string onLite(const std::string& routine, const std::string& args) {
        return normalized(servertest::scalar(*lite, "SELECT " + routine + "(" + args + ")"));
    }
    std::string onPg(const std::string& routine, const std::string& args) {
        return normalized(pg->scalar("SELECT " + routine + "(" + args + ")"));
    }

    std::unique_ptr<server::Connection> lite;
    std::unique_ptr<TempPgDatabase> db;
    std::unique_ptr<server::pg::PgConnection> pg;
    std::int64_t circulante = 0, caixa = 0, banco = 0, inativa = 0, sintetica = 0, clientes = 0,
                 extensao = 0, fornecedores = 0, alheia = 0;
};

}  // namespace pgtest

// A small ledger for trial balance tests, built in a fresh database file per test, and the
// database component (alias Data_Base) the statements run on.
//
// Company 1 "Alfa Comércio Ltda" owns the chart below, the head office (code 0) and two
// active branches: code 1 (company 2, "Alfa Filial Norte") and code 2 (company 3, "Alfa
// Filial Sul"); code 3 (company 4) is inactive. Company 5 has a chart and entries of its own,
// a branch code 4 (company 4) and the affiliated company 6 as its code 6. Company 7 is not
// open to the user CONTADOR.
//
//   1                 ATIVO                       level 1
//   1.1               CIRCULANTE                  level 2
//   1.1.01            DISPONÍVEL                  level 3
//   1.1.01.001        CAIXA E BANCOS              level 4
//   1.1.01.001.0001   Caixa Geral          101    level 5
//   1.1.01.001.0002   Banco ... (80 chars) 102    level 5
//   1.1.01.001.0003   Aplicações Zeta      103    level 5
//   1.1.01.001.0004   Adiantamentos          0    level 5, never moved
//   1.1.02            CLIENTES                    level 3
//   1.1.02.001        Clientes Nacionais   110    level 4
//   1.1.02.002        Clientes Antigos     111    level 4, inactive after its entries
//   1.1.02.003        Clientes Sem Uso     112    level 4, inactive, never moved
//   2                 PASSIVO
//   2.1               CIRCULANTE
//   2.1.01            Fornecedores         201
//   2.1.02            Salários a Pagar     202    only a balance from February
//   3                 RESULTADO
//   3.1               RECEITAS
//   3.1.1             Vendas               301
//   3.1.10            Devoluções           310    (its classification extends 3.1.1's)
//   4                 CONTAS DESATIVADAS          inactive
//   4.1               Conta Nova           401    active, never moved
//
// Entries (H = head office, B1/B2 = branches 1 and 2; origin in brackets):
//   E1  10/01/2024 [1]    H   D Caixa 1000.00        C Vendas 1000.00
//   E2  15/01/2024 [1]    B1  D Clientes Nac. 500.00 C Vendas 500.00
//   E3  20/01/2024 [1]    H   D Clientes Ant. 300.00 C Fornecedores 300.00
//   E4  05/02/2024 [null] B2  D Banco 250.50         C Salários 250.50
//   E5  28/02/2024 [9]    H   D Vendas 200.00        C Caixa 200.00
//   E6  01/03/2024 [1]    H   D Caixa 0.10           C Devoluções 0.10
//   E7  05/03/2024 [1]    H   D Caixa 0.20           C Devoluções 0.20
//   E8  10/03/2024 [1]    H   D Devoluções 0.30      C Caixa 0.30
//   E9  12/03/2024 [1]    B1  D Banco 1234.50        C Vendas 1234.50
//   E10 20/03/2024 [null] B2  D Aplicações 100.00    C Fornecedores 100.00
//   E11 31/03/2024 [9]    H   D Vendas 700.00        C Caixa 700.00
//   E12 15/03/2024 [1]    B2  D Clientes Nac. 80.00  C Vendas 80.00
//   E13 01/04/2024 [1]    H   D Caixa 999.99         C Vendas 999.99
//   E14 08/03/2024 [1]    H   D Clientes Ant. 40.00  C Fornecedores 40.00
//   company 5: 10/03/2024 [1] H D its Caixa 5000.00 C its Vendas 5000.00
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/db/DB.h"
#include "platform/db/SqliteEngine.h"
#include "server/Builder.h"
#include "server/Connection.h"
#include "tests/server_pg/Engines.h"
#include "tests/support/Fixture.h"

namespace tbtest {

inline const char* const kBancoDescricao =
    "Banco Alfa S.A. conta movimento 12345-6 agência 0001 praça de São Paulo, capital";  // 80
                                                                                         // characters

struct Ledger {
    std::int64_t filial1 = 0, filial2 = 0, filial3 = 0;  // ID_FILIAL of company 1's codes 1, 2, 3
    std::int64_t filial5 = 0;                            // company 5's branch code 4 (company 4)
    std::int64_t coligada6 = 0;  // company 6, affiliated to company 5 as its code 6
    std::int64_t caixa = 0, banco = 0, aplicacoes = 0, adiantamentos = 0;
    std::int64_t clientesNac = 0, clientesAnt = 0, clientesSemUso = 0;
    std::int64_t fornecedores = 0, salarios = 0, vendas = 0, devolucoes = 0, contaNova = 0;
    std::int64_t caixa5 = 0, vendas5 = 0;
};

inline Ledger buildLedger(server::Connection& c) {
    using server::BranchRow;
    using server::JournalEntry;
    using server::PostingItem;
    server::Builder b(c);
    Ledger l;
    b.addCompany(1, "Alfa Comércio Ltda", "12345678000199", "110.042.490.114");
    b.addCompany(2, "Alfa Filial Norte", "12345678000270", "220");
    b.addCompany(3, "Alfa Filial Sul", "12345678000350", "330");
    b.addCompany(4, "Alfa Filial Fechada", "12345678000430", "440");
    b.addCompany(5, "Beta Serviços", "987", "550");
    b.addCompany(6, "Gama Coligada", "12345678000600", "660");
    b.addCompany(7, "Delta Sem Acesso", "", "");
    for (int co : {1, 2, 3, 4, 5, 6}) b.grant("CONTADOR", co);
    l.filial1 = b.addBranch({1, 2, 1, true, true, false, {}});
    l.filial2 = b.addBranch({1, 3, 2, true, true, false, {}});
    l.filial3 = b.addBranch({1, 4, 3, false, false, false, {}});
    l.filial5 = b.addBranch({5, 4, 4, true, true, false, {}});
    l.coligada6 = b.addBranch({5, 6, 6, true, true, true, {}});

    auto acc = [&](const char* cls, std::optional<std::int64_t> conta, const std::string& desc,
                   bool active = true) { return b.addAccount(1, cls, conta, desc, active); };
    acc("1", {}, "ATIVO");
    acc("1.1", {}, "CIRCULANTE");
    acc("1.1.01", {}, "DISPONÍVEL");
    acc("1.1.01.001", {}, "CAIXA E BANCOS");
    l.caixa = acc("1.1.01.001.0001", 101, "Caixa Geral");
    l.banco = acc("1.1.01.001.0002", 102, kBancoDescricao);
    l.aplicacoes = acc("1.1.01.001.0003", 103, "Aplicações Zeta");
    l.adiantamentos = acc("1.1.01.001.0004", 0, "Adiantamentos");
    acc("1.1.02", {}, "CLIENTES");
    l.clientesNac = acc("1.1.02.001", 110, "Clientes Nacionais");
    l.clientesAnt = acc("1.1.02.002", 111, "Clientes Antigos");
    l.clientesSemUso = acc("1.1.02.003", 112, "Clientes Sem Uso", false);
    acc("2", {}, "PASSIVO");
    acc("2.1", {}, "CIRCULANTE");
    l.fornecedores = acc("2.1.01", 201, "Fornecedores");
    l.salarios = acc("2.1.02", 202, "Salários a Pagar");
    acc("3", {}, "RESULTADO");
    acc("3.1", {}, "RECEITAS");
    l.vendas = acc("3.1.1", 301, "Vendas");
    l.devolucoes = acc("3.1.10", 310, "Devoluções");
    acc("4", {}, "CONTAS DESATIVADAS", false);
    l.contaNova = acc("4.1", 401, "Conta Nova");

    b.addAccount(5, "1", {}, "ATIVO BETA");
    l.caixa5 = b.addAccount(5, "1.1", 501, "Caixa Beta");
    b.addAccount(5, "3", {}, "RESULTADO BETA");
    l.vendas5 = b.addAccount(5, "3.1", 531, "Vendas Beta");

    const std::optional<std::int64_t> H, B1 = l.filial1, B2 = l.filial2;
    auto post = [&](const char* day, std::optional<std::int64_t> origin,
                    std::optional<std::int64_t> branch, std::int64_t debit, std::int64_t credit,
                    std::int64_t cents, std::int64_t company = 1) {
        JournalEntry e;
        e.company = company;
        e.date = day;
        e.origin = origin;
        e.history = "teste";
        e.items = {PostingItem{debit, branch, 'D', cents}, PostingItem{credit, branch, 'C', cents}};
        b.post(e);
    };
    post("2024-01-10", 1, H, l.caixa, l.vendas, 100000);
    post("2024-01-15", 1, B1, l.clientesNac, l.vendas, 50000);
    post("2024-01-20", 1, H, l.clientesAnt, l.fornecedores, 30000);
    post("2024-02-05", {}, B2, l.banco, l.salarios, 25050);
    post("2024-02-28", 9, H, l.vendas, l.caixa, 20000);
    post("2024-03-01", 1, H, l.caixa, l.devolucoes, 10);
    post("2024-03-05", 1, H, l.caixa, l.devolucoes, 20);
    post("2024-03-10", 1, H, l.devolucoes, l.caixa, 30);
    post("2024-03-12", 1, B1, l.banco, l.vendas, 123450);
    post("2024-03-20", {}, B2, l.aplicacoes, l.fornecedores, 10000);
    post("2024-03-31", 9, H, l.vendas, l.caixa, 70000);
    post("2024-03-15", 1, B2, l.clientesNac, l.vendas, 8000);
    post("2024-04-01", 1, H, l.caixa, l.vendas, 99999);
    post("2024-03-08", 1, H, l.clientesAnt, l.fornecedores, 4000);
    post("2024-03-10", 1, H, l.caixa5, l.vendas5, 500000, 5);
    // Accounts are deactivated after their entries: posting refuses inactive accounts.
    c.exec("UPDATE VELOR_FIS_CONTA_CONTABIL SET ATIVA = 0 WHERE CODIGO_CONTA_CONTABIL = " +
           std::to_string(l.clientesAnt));
    return l;
}

// A fresh database file with the ledger, and the database component on it: on the
// embedded engine, or on a copy of the file on the test cluster's server (onEngine).
class LedgerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_dir = std::make_unique<testsupport::TempDir>("velor-tb");
        m_path = m_dir->file("ledger.db");
        server::OpenOptions o;
        o.create = true;
        o.user = "CONTADOR";
        conn = server::Connection::open(m_path, o);
        conn->exec("BEGIN");  // one write to the disk for the whole ledger
        ledger = buildLedger(*conn);
        customize(*conn);
        conn->exec("COMMIT");
        db = std::make_unique<TDatabase>();
        db->DatabaseName = QStringLiteral("Data_Base");
        if (onEngine() == pgtest::Engine::PostgreSQL) {
            pgCopy = std::make_unique<pgtest::ServerCopy>(*conn, "contador");
            engine = pgCopy->connect();
        } else {
            engine = std::make_unique<db::SqliteConnection>(*conn);
        }
        db->SetHandle(reinterpret_cast<std::uintptr_t>(engine.get()));
    }
    void TearDown() override {
        if (db) db->CloseDataSets();
        db.reset();
        engine.reset();
        pgCopy.reset();
        conn.reset();
        m_dir.reset();
    }
    virtual pgtest::Engine onEngine() const { return pgtest::Engine::SQLite; }
    // Extra rows for one test, added before the database component attaches.
    virtual void customize(server::Connection&) {}
    const std::string& path() const { return m_path; }
    // A file of this test's own folder.
    std::string file(const std::string& name) const { return m_dir->file(name); }

    std::unique_ptr<server::Connection> conn;
    std::unique_ptr<pgtest::ServerCopy> pgCopy;  // the server's copy, on PostgreSQL
    std::unique_ptr<db::Connection> engine;      // the handle the module adopts
    std::unique_ptr<TDatabase> db;
    Ledger ledger;

  private:
    std::unique_ptr<testsupport::TempDir> m_dir;
    std::string m_path;
};

// The same cases on each engine: TEST_P, instantiated with pgtest::engineName.
class LedgerOnEngine : public LedgerTest, public ::testing::WithParamInterface<pgtest::Engine> {
  protected:
    pgtest::Engine onEngine() const override { return GetParam(); }
};

}  // namespace tbtest

// `balancete ecd` on a small set of books, on each engine: the block of November and
// December 2024 compared byte for byte with the one worked out by hand below, the default
// branches (head office, a branch and a closed branch of the same CNPJ root; not the
// affiliated company), the refusals that leave no file, and `--verificar` on the result.
// On the demo, each month's balances against the monthly trial balance.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <map>

#include "ecd/Records.h"
#include "server/Builder.h"
#include "server/Connection.h"
#include "tests/server_pg/Engines.h"
#include "tests/support/Cli.h"
#include "tests/support/Demo.h"

namespace {

// Company 1 "Sigma Comércio Ltda" (CNPJ root 11222333): head office; code 1 "Norte"
// (company 2, same root); code 2 "Fechada" (company 3, same root, closed after its entry);
// code 3 the affiliated company 4 (a root of its own). Fiscal year 2024: 01/01 to 31/12.
//
//   1          ATIVO               S  01    2          PASSIVO                S  02
//   1.1        CIRCULANTE          S  01    2.1        CIRCULANTE             S  02
//   1.1.1      DISPONÍVEL          S  01    2.1.1      OBRIGAÇÕES             S  02
//   1.1.1.01   Caixa               A  01    2.1.1.01   Fornecedores           A  02
//   1.1.1.02   Bancos              A  01    2.3        PATRIMÔNIO LÍQUIDO     S  03
//   1.1.1.03   Conta Inativa       A  01    2.3.1      CAPITAL E RESERVAS     S  03
//                 (inactive after E3)       2.3.1.01   Capital Social         A  03
//                                           2.3.1.02   Lucros Acumulados      A  03
//   3          RESULTADO           S  04
//   3.1        Receitas de Vendas  A  04
//   3.2        Despesas Gerais     A  04
//   3.3        Despesa Sem Uso     A  04 (never moved)
// Natures by prefix: 1 -> 01, 2 -> 02, 2.3 -> 03, 3 -> 04.
//
// Entries (H head office, N Norte, F Fechada, A the affiliate; origin in brackets):
//   E1  15/10 [3] H  D Caixa 1000,00          C Capital 1000,00
//   E2  20/10 [3] F  D Bancos 300,00          C Capital 300,00
//   E3  20/10 [1] H  D Conta Inativa 50,00    C Caixa 50,00
//   E4  05/11 [1] H  D Caixa 200,00           C Receitas 200,00
//   E5  10/11 [1] N  D Bancos 120,00          C Receitas 120,00
//   E6  12/11 [2] N  D Despesas 45,50         C Fornecedores 45,50
//   E7  15/11 [1] A  D Caixa 999,00           C Receitas 999,00
//   E8  03/12 [1] H  D Despesas 30,00         C Caixa 30,00
//   E9  31/12 [9] H  D Receitas 200,00        C Despesas 30,00, C Lucros 170,00
//   E10 31/12 [9] N  D Receitas 120,00        C Despesas 45,50, C Lucros 74,50
//
// Books of H, N and F. Opening of November: Caixa 1000 - 50 = 950 D, Bancos 300 D, Conta
// Inativa 50 D, Capital 1300 C. November: Caixa +200 = 1150 D; Bancos +120 = 420 D;
// Fornecedores 45,50 C; Receitas 200 + 120 = 320 C; Despesas 45,50 D (debits = credits =
// 365,50). December: Caixa -30 = 1120 D; Despesas 45,50 + 30 - 30 - 45,50 = 0; Receitas
// 320 - 320 = 0; Lucros 170 + 74,50 = 244,50 C (debits = 30 + 320 = 350 = credits 30 +
// 75,50 + 244,50). Before the closing entries on 31/12: Receitas 320 C, Despesas 75,50 D.
const char* const kBlock =
    "|I001|0|\r\n"
    "|I050|01112024|01|S|1|1||ATIVO|\r\n"
    "|I050|01112024|01|S|2|1.1|1|CIRCULANTE|\r\n"
    "|I050|01112024|01|S|3|1.1.1|1.1|DISPON\xCDVEL|\r\n"
    "|I050|01112024|01|A|4|1.1.1.01|1.1.1|Caixa|\r\n"
    "|I050|01112024|01|A|4|1.1.1.02|1.1.1|Bancos|\r\n"
    "|I050|01112024|01|A|4|1.1.1.03|1.1.1|Conta Inativa|\r\n"
    "|I050|01112024|02|S|1|2||PASSIVO|\r\n"
    "|I050|01112024|02|S|2|2.1|2|CIRCULANTE|\r\n"
    "|I050|01112024|02|S|3|2.1.1|2.1|OBRIGA\xC7\xD5"
    "ES|\r\n"
    "|I050|01112024|02|A|4|2.1.1.01|2.1.1|Fornecedores|\r\n"
    "|I050|01112024|03|S|2|2.3|2|PATRIM\xD4NIO L\xCDQUIDO|\r\n"
    "|I050|01112024|03|S|3|2.3.1|2.3|CAPITAL E RESERVAS|\r\n"
    "|I050|01112024|03|A|4|2.3.1.01|2.3.1|Capital Social|\r\n"
    "|I050|01112024|03|A|4|2.3.1.02|2.3.1|Lucros Acumulados|\r\n"
    "|I050|01112024|04|S|1|3||RESULTADO|\r\n"
    "|I050|01112024|04|A|2|3.1|3|Receitas de Vendas|\r\n"
    "|I050|01112024|04|A|2|3.2|3|Despesas Gerais|\r\n"
    "|I150|01112024|30112024|\r\n"
    "|I155|1.1.1.01||950,00|D|200,00|0,00|1150,00|D|\r\n"
    "|I155|1.1.1.02||300,00|D|120,00|0,00|420,00|D|\r\n"
    "|I155|1.1.1.03||50,00|D|0,00|0,00|50,00|D|\r\n"
    "|I155|2.1.1.01||0,00|D|0,00|45,50|45,50|C|\r\n"
    "|I155|2.3.1.01||1300,00|C|0,00|0,00|1300,00|C|\r\n"
    "|I155|3.1||0,00|D|0,00|320,00|320,00|C|\r\n"
    "|I155|3.2||0,00|D|45,50|0,00|45,50|D|\r\n"
    "|I150|01122024|31122024|\r\n"
    "|I155|1.1.1.01||1150,00|D|0,00|30,00|1120,00|D|\r\n"
    "|I155|1.1.1.02||420,00|D|0,00|0,00|420,00|D|\r\n"
    "|I155|1.1.1.03||50,00|D|0,00|0,00|50,00|D|\r\n"
    "|I155|2.1.1.01||45,50|C|0,00|0,00|45,50|C|\r\n"
    "|I155|2.3.1.01||1300,00|C|0,00|0,00|1300,00|C|\r\n"
    "|I155|2.3.1.02||0,00|D|0,00|244,50|244,50|C|\r\n"
    "|I155|3.1||320,00|C|320,00|0,00|0,00|D|\r\n"
    "|I155|3.2||45,50|D|30,00|75,50|0,00|D|\r\n"
    "|I350|31122024|\r\n"
    "|I355|3.1||320,00|C|\r\n"
    "|I355|3.2||75,50|D|\r\n"
    "|I990|39|\r\n";

using Output = testcli::Run;

class EcdBooks : public ::testing::TestWithParam<pgtest::Engine> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        const std::string file = dir.filePath("books.db").toStdString();
        server::OpenOptions o;
        o.create = true;
        conn = server::Connection::open(file, o);
        conn->exec("BEGIN");
        build(*conn);
        customize(*conn);
        conn->exec("COMMIT");
        if (GetParam() == pgtest::Engine::PostgreSQL) {
            pgCopy = std::make_unique<pgtest::ServerCopy>(*conn);
            target = QString::fromStdString(pgCopy->url());
        } else {
            target = QString::fromStdString(file);
        }
    }

    virtual void customize(server::Connection&) {}

    void build(server::Connection& c) {
        using server::PostingItem;
        server::Builder b(c);
        b.addCompany(1, "Sigma Comércio Ltda", "11.222.333/0001-81", "110");
        b.addCompany(2, "Sigma Comércio Ltda - Filial Norte", "11.222.333/0002-62", "220");
        b.addCompany(3, "Sigma Comércio Ltda - Filial Fechada", "11222333000343", "330");
        b.addCompany(4, "Ômega Coligada S.A.", "44.555.666/0001-99", "440");
        for (int co : {1, 2, 3, 4}) b.grant("VELOR", co);
        const std::int64_t N = b.addBranch({1, 2, 1, true, true, false, {}});
        const std::int64_t F = b.addBranch({1, 3, 2, true, false, false, {}});
        const std::int64_t A = b.addBranch({1, 4, 3, true, true, true, {}});
        b.addFiscalYear({1, "2024-01-01", "2024-12-31", 1, 0, "", "", "", ""});
        for (const auto& [prefix, nature] :
             std::initializer_list<std::pair<const char*, const char*>>{
                 {"1", "01"}, {"2", "02"}, {"2.3", "03"}, {"3", "04"}})
            b.addNature(1, prefix, nature);
        auto acc = [&](const char* cls, std::optional<std::int64_t> conta, const char* desc) {
            return b.addAccount(1, cls, conta, desc);
        };
        acc("1", {}, "ATIVO");
        acc("1.1", {}, "CIRCULANTE");
        acc("1.1.1", {}, "DISPONÍVEL");
        caixa = acc("1.1.1.01", 101, "Caixa");
        const auto bancos = acc("1.1.1.02", 102, "Bancos");
        inativa = acc("1.1.1.03", 103, "Conta Inativa");
        acc("2", {}, "PASSIVO");
        acc("2.1", {}, "CIRCULANTE");
        acc("2.1.1", {}, "OBRIGAÇÕES");
        const auto fornecedores = acc("2.1.1.01", 201, "Fornecedores");
        acc("2.3", {}, "PATRIMÔNIO LÍQUIDO");
        acc("2.3.1", {}, "CAPITAL E RESERVAS");
        const auto capital = acc("2.3.1.01", 231, "Capital Social");
        const auto lucros = acc("2.3.1.02", 232, "Lucros Acumulados");
        acc("3", {}, "RESULTADO");
        receitas = acc("3.1", 301, "Receitas de Vendas");
        const auto despesas = acc("3.2", 302, "Despesas Gerais");
        acc("3.3", 303, "Despesa Sem Uso");

        const std::optional<std::int64_t> H;
        auto post = [&](const char* day, std::int64_t origin, std::vector<PostingItem> items) {
            b.post({1, day, origin, "teste", std::move(items)});
        };
        post("2024-10-15", 3, {{caixa, H, 'D', 100000}, {capital, H, 'C', 100000}});
        post("2024-10-20", 3, {{bancos, F, 'D', 30000}, {capital, F, 'C', 30000}});
        post("2024-10-20", 1, {{inativa, H, 'D', 5000}, {caixa, H, 'C', 5000}});
        post("2024-11-05", 1, {{caixa, H, 'D', 20000}, {receitas, H, 'C', 20000}});
        post("2024-11-10", 1, {{bancos, N, 'D', 12000}, {receitas, N, 'C', 12000}});
        post("2024-11-12", 2, {{despesas, N, 'D', 4550}, {fornecedores, N, 'C', 4550}});
        post("2024-11-15", 1, {{caixa, A, 'D', 99900}, {receitas, A, 'C', 99900}});
        post("2024-12-03", 1, {{despesas, H, 'D', 3000}, {caixa, H, 'C', 3000}});
        post("2024-12-31", 9,
             {{receitas, H, 'D', 20000}, {despesas, H, 'C', 3000}, {lucros, H, 'C', 17000}});
        post("2024-12-31", 9,
             {{receitas, N, 'D', 12000}, {despesas, N, 'C', 4550}, {lucros, N, 'C', 7450}});
        c.exec("UPDATE VELOR_FIS_CONTA_CONTABIL SET ATIVA = 0 WHERE CODIGO_CONTA_CONTABIL = " +
               std::to_string(inativa));
        c.exec("UPDATE VELOR_FIS_FILIAL SET ATIVO = 0 WHERE ID_FILIAL = " + std::to_string(F));
    }

    Output ecd(const QStringList& args) { return testcli::balancete(QStringList{"ecd"} + args); }
    QStringList books(const QString& saida) const {
        return {"--db", target, "--empresa", "1", "--ano", "2024", "--saida", saida};
    }
    static QByteArray read(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir dir;
    std::unique_ptr<server::Connection> conn;
    std::unique_ptr<pgtest::ServerCopy> pgCopy;
    QString target;
    std::int64_t caixa = 0, inativa = 0, receitas = 0;
};

TEST_P(EcdBooks, WritesTheLegalEntitysBlockWorkedOutByHand) {
    const QString saida = dir.filePath("bloco-i.txt");
    const Output r = ecd(books(saida) << "--de"
                                      << "11"
                                      << "--ate"
                                      << "12");
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(read(saida), QByteArray(kBlock));
    EXPECT_TRUE(r.out.contains("Filiais: 0, 1, 2\n")) << r.out.toStdString();
    EXPECT_TRUE(
        r.out.contains("Período: 01/11/2024 a 31/12/2024; resultado antes do "
                       "encerramento em 31/12/2024\n"))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("Verificação: erros: 0, avisos: 0.")) << r.out.toStdString();

    const Output v = ecd({"--verificar", saida});
    EXPECT_EQ(v.exitCode, 0) << v.out.toStdString();
    EXPECT_TRUE(
        v.out.contains("39 linhas, 17 contas (I050), 2 períodos (I150), 15 saldos "
                       "(I155); erros: 0, avisos: 0."))
        << v.out.toStdString();

    // November alone: no closing date in the range, so no I350; the rest as above.
    const Output nov = ecd(books(saida) << "--de"
                                        << "11"
                                        << "--ate"
                                        << "11");
    ASSERT_EQ(nov.exitCode, 0) << nov.err.toStdString();
    QByteArray expected(kBlock);
    expected = expected.left(expected.indexOf("|I150|01122024"));
    expected.replace("|I050|01112024|03|A|4|2.3.1.02|2.3.1|Lucros Acumulados|\r\n", "");
    expected += "|I990|26|\r\n";
    EXPECT_EQ(read(saida), expected);
}

TEST_P(EcdBooks, BranchesListedAsTheTrialBalanceTakesThem) {
    const QString saida = dir.filePath("bloco-i.txt");
    // The affiliate is another legal entity: it is refused by name, and no file is left.
    Output r = ecd(books(saida) << "--de"
                                << "11"
                                << "--ate"
                                << "12"
                                << "--filiais"
                                << "0,1,3");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err.toStdString(),
              "balancete ecd: A filial 3 é a empresa 4 (Ômega Coligada S.A., CNPJ "
              "44.555.666/0001-99), outra pessoa jurídica: a raiz de seu CNPJ, 44555666, não é a "
              "da matriz, 11222333. O bloco I do ECD é de uma só pessoa jurídica: informe só "
              "filiais da raiz 11222333 (sem --filiais, a matriz e todas elas).\n");
    EXPECT_FALSE(QFile::exists(saida));
    // An older file of that name stays as it was, and nothing is left beside it.
    {
        QFile old(saida);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("antigo");
    }
    const Output again = ecd(books(saida) << "--de"
                                          << "11"
                                          << "--ate"
                                          << "12"
                                          << "--filiais"
                                          << "0,1,3");
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_EQ(again.err, r.err);
    EXPECT_EQ(read(saida), QByteArray("antigo"));
    EXPECT_EQ(QDir(dir.path()).entryList({"bloco-i*"}, QDir::Files | QDir::Hidden),
              QStringList{"bloco-i.txt"});
    QFile::remove(saida);
    // A closed branch is not among the codes the trial balance takes.
    r = ecd(books(saida) << "--filiais"
                         << "0,2");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("Filial (2) não cadastrada para empresa informada!"))
        << r.err.toStdString();
    // The head office alone, November: 950 + 200 in cash, the capital of the head office
    // only (1000 C), and the closed branch's bank balance left out.
    r = ecd(books(saida) << "--de"
                         << "11"
                         << "--ate"
                         << "11"
                         << "--filiais"
                         << "0");
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QByteArray block = read(saida);
    EXPECT_TRUE(block.contains("|I155|1.1.1.01||950,00|D|200,00|0,00|1150,00|D|\r\n"));
    EXPECT_TRUE(block.contains("|I155|2.3.1.01||1000,00|C|0,00|0,00|1000,00|C|\r\n"));
    EXPECT_FALSE(block.contains("|I155|1.1.1.02|"));
    EXPECT_TRUE(r.out.contains("Filiais: 0\n")) << r.out.toStdString();
}

TEST_P(EcdBooks, RefusesWhatCannotGoIntoTheBlockAndKeepsTheOldFile) {
    const QString saida = dir.filePath("bloco-i.txt");
    {
        QFile old(saida);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("antigo");
    }
    struct Case {
        std::string change;  // on the embedded books, copied again to the server...
        std::string undo;    // ...and undone after the run
        QStringList args;
        const char* message;
    };
    const std::string kCaixa =
        "UPDATE VELOR_FIS_CONTA_CONTABIL SET DESCRICAO = 'Caixa' WHERE CLASSIFICACAO = '1.1.1.01'";
    const std::vector<Case> cases = {
        {"UPDATE VELOR_FIS_CONTA_CONTABIL SET DESCRICAO = 'Caixa em €' WHERE CLASSIFICACAO = "
         "'1.1.1.01'",
         kCaixa,
         {},
         "balancete ecd: Registro I050, campo CTA, conta 1.1.1.01 Caixa em €: o caractere \"€\" "
         "(U+20AC) não existe em ISO-8859-1."},
        {"UPDATE VELOR_FIS_CONTA_CONTABIL SET DESCRICAO = 'Caixa | Bancos' WHERE CLASSIFICACAO "
         "= '1.1.1.01'",
         kCaixa,
         {},
         "balancete ecd: Registro I050, campo CTA, conta 1.1.1.01 Caixa | Bancos: contém o "
         "separador \"|\"."},
        {"DELETE FROM VELOR_FIS_NATUREZA_CONTA WHERE PREFIXO = '2'",
         "INSERT INTO VELOR_FIS_NATUREZA_CONTA VALUES(1, '2', '02')",
         {},
         "balancete ecd: A conta 2.1.1.01 Fornecedores não tem natureza para o ECD: nenhum prefixo "
         "de "
         "sua "
         "classificação está na tabela de naturezas da empresa (VELOR_FIS.NATUREZA_CONTA)."},
        {"",
         "",
         {"--empresa", "2"},
         "balancete ecd: Empresa 2 não encontrada entre as empresas permitidas."},
        {"",
         "",
         {"--empresa", "4"},
         "balancete ecd: A empresa 4 (Ômega Coligada S.A., CNPJ 44.555.666/0001-99) é a filial 3 "
         "nos livros da empresa 1 (Sigma Comércio Ltda), com o plano de contas dela, mas é outra "
         "pessoa jurídica (raiz de CNPJ 44555666; a da empresa 1 é 11222333): o bloco I da "
         "empresa 1 a deixa de fora, e estes livros não formam um ECD dela. O ECD da empresa 4 é "
         "escriturado pelos livros dela mesma, em que ela é a matriz, com plano de contas próprio "
         "(--empresa 4 nesses livros)."},
        {"UPDATE VELOR_FIS_EMPRESA SET CGC = NULL WHERE CODIGO_EMPRESA = 1",
         "UPDATE VELOR_FIS_EMPRESA SET CGC = '11.222.333/0001-81' WHERE CODIGO_EMPRESA = 1",
         {},
         "balancete ecd: A empresa 1 não tem um CNPJ de 14 dígitos (\"\"): as filiais do ECD são "
         "as de mesma raiz de CNPJ da matriz."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        QString db = target;
        std::unique_ptr<pgtest::ServerCopy> changed;
        if (!c.change.empty()) {
            conn->exec(c.change);
            if (GetParam() == pgtest::Engine::PostgreSQL) {
                changed = std::make_unique<pgtest::ServerCopy>(*conn);
                db = QString::fromStdString(changed->url());
            }
        }
        QStringList args = books(saida);
        args[1] = db;
        args << "--de"
             << "11"
             << "--ate"
             << "12";
        for (int i = 0; i + 1 < c.args.size(); i += 2)
            args[args.indexOf(c.args[i]) + 1] = c.args[i + 1];
        const Output r = ecd(args);
        if (!c.undo.empty()) conn->exec(c.undo);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err.toStdString(), std::string(c.message) + "\n");
        EXPECT_EQ(read(saida), QByteArray("antigo"));
        EXPECT_EQ(QDir(dir.path()).entryList({"bloco-i*"}, QDir::Files | QDir::Hidden),
                  QStringList{"bloco-i.txt"});
    }
}

// A fraction of a cent written into the journal by another program once the books are open:
// E4 (05/11, head office, Caixa D 200,00) raised by 0,007, 200,01 to the cent. The balances
// still close, so only the proof against the journal sees it: the block is refused, naming
// each account, branch and month with both amounts, and the old file stays.
TEST_P(EcdBooks, RefusesBalancesThatDisagreeWithTheJournal) {
    const QString saida = dir.filePath("bloco-i.txt");
    {
        QFile old(saida);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("antigo");
    }
    const std::string raise =
        " SET VALOR = VALOR + 0.007 WHERE TIPO = 'D' AND VALOR = 200 AND "
        "CODIGO_CONTA_CONTABIL = " +
        std::to_string(caixa);
    if (GetParam() == pgtest::Engine::PostgreSQL) {
        server::pg::PgConnection other(pgCopy->db->url());
        other.exec("UPDATE velor_fis.item_lancamento_contabil" + raise);
    } else {
        server::Connection::open(dir.filePath("books.db").toStdString(), {})
            ->exec("UPDATE VELOR_FIS_ITEM_LANCAMENTO_CONTABIL" + raise);
    }
    const Output r = ecd(books(saida) << "--de"
                                      << "11"
                                      << "--ate"
                                      << "12");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err.toStdString(),
              "balancete ecd: os saldos divergem do diário em 2 ponto(s): 11/2024: conta 1.1.1.01, "
              "filial 0, débitos 200,00 nos saldos ≠ 200,01 no diário; 12/2024: conta 1.1.1.01, "
              "filial 0, saldo anterior 1.150,00 D nos saldos ≠ 1.150,01 D no diário; nenhum "
              "arquivo foi gravado.\n");
    EXPECT_EQ(read(saida), QByteArray("antigo"));
    // October is not in the block, and its balances agree with the journal.
    EXPECT_EQ(ecd(books(saida) << "--de"
                               << "10"
                               << "--ate"
                               << "10")
                  .exitCode,
              0);
}

// The block goes through the same target rules as every export: a device, a FIFO or a
// link loop is refused with its reason and left as it was; a disk that fills up (a file
// size limit here) gives the system's reason, and the old file stays.
TEST_P(EcdBooks, WritesOnlyARegularFileAndSaysWhyNot) {
    const QString fifo = dir.filePath("fifo"), loop = dir.filePath("ciclo"),
                  full = dir.filePath("cheio");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link("ciclo", loop));
    ASSERT_TRUE(QFile::link("/dev/full", full));
    const struct {
        QString target;
        QString reason;
    } cases[] = {
        {"/dev/null", "é um dispositivo"},
        {full, "é um dispositivo"},
        {fifo, "é um FIFO (pipe nomeado)"},
        {loop, QString::fromLocal8Bit(std::strerror(ELOOP))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target.toStdString());
        const Output r = ecd(books(c.target) << "--de"
                                             << "11"
                                             << "--ate"
                                             << "12");
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains(c.reason)) << r.err.toStdString();
    }
    struct stat st {};
    ASSERT_EQ(::stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    ASSERT_EQ(::stat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_TRUE(QFileInfo(full).isSymLink());

    const QString saida = dir.filePath("bloco-i.txt");
    {
        QFile old(saida);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("antigo");
    }
    QProcess p;
    p.setChildProcessModifier([] {
        ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead
        const rlimit limit{1024, 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    p.start(QStringLiteral(BALANCETE_CLI),
            QStringList{"ecd"} + books(saida) + QStringList{"--de", "11", "--ate", "12"});
    ASSERT_TRUE(p.waitForFinished(120000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitCode(), 1) << err.toStdString();
    EXPECT_TRUE(err.contains(QString::fromLocal8Bit(std::strerror(EFBIG)))) << err.toStdString();
    EXPECT_EQ(read(saida), QByteArray("antigo"));
    EXPECT_EQ(QDir(dir.path()).entryList({"bloco-i*"}, QDir::Files | QDir::Hidden),
              QStringList{"bloco-i.txt"});
}

// 3.10 extends the classification text of 3.1 without being below it: the trial balance
// row of 3.1 sums both, the I155 of each carries its own amounts.
class EcdBooksWithExtension : public EcdBooks {
  protected:
    void customize(server::Connection& c) override {
        server::Builder b(c);
        const auto outras = b.addAccount(1, "3.10", 310, "Outras Receitas");
        b.post({1, "2024-11-20", 1, "teste", {{caixa, {}, 'D', 1000}, {outras, {}, 'C', 1000}}});
    }
};

TEST_P(EcdBooksWithExtension, EachAccountKeepsItsOwnAmounts) {
    const QString saida = dir.filePath("bloco-i.txt");
    const Output r = ecd(books(saida) << "--de"
                                      << "11"
                                      << "--ate"
                                      << "11");
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QByteArray block = read(saida);
    EXPECT_TRUE(block.contains("|I050|01112024|04|A|2|3.10|3|Outras Receitas|\r\n"));
    EXPECT_TRUE(block.contains("|I155|1.1.1.01||950,00|D|210,00|0,00|1160,00|D|\r\n"));
    EXPECT_TRUE(
        block.contains("|I155|3.1||0,00|D|0,00|320,00|320,00|C|\r\n|I155|3.10||0,00|D|"
                       "0,00|10,00|10,00|C|\r\n|I155|3.2|"))
        << block.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Engines, EcdBooksWithExtension,
                         ::testing::Values(pgtest::Engine::SQLite, pgtest::Engine::PostgreSQL),
                         pgtest::engineName);

INSTANTIATE_TEST_SUITE_P(Engines, EcdBooks,
                         ::testing::Values(pgtest::Engine::SQLite, pgtest::Engine::PostgreSQL),
                         pgtest::engineName);

TEST(EcdCommand, VerifiesAFileAndRefusesBadRequests) {
    QTemporaryDir dir;
    const QString good = dir.filePath("bom.txt"), bad = dir.filePath("ruim.txt"),
                  warned = dir.filePath("aviso.txt");
    {
        QFile f(good), g(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && g.open(QIODevice::WriteOnly));
        f.write(kBlock);
        g.write(QByteArray(kBlock).replace("|I990|39|", "|I990|38|"));
    }
    auto run = [](const QStringList& args) {
        return testcli::balancete(QStringList{"ecd"} + args);
    };
    Output r = run({"--verificar", good});
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString();
    r = run({"--verificar", bad});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(
        r.out.startsWith("erro: I990, linha 39: QTD_LIN 38, mas o bloco I tem 39 "
                         "linhas.\n"))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("; erros: 1, avisos: 0.")) << r.out.toStdString();
    // A line of zeros is a warning: the block passes.
    {
        QFile f(warned);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(kBlock)
                    .replace("|I155|2.1.1.01||0,00|D|0,00|45,50|45,50|C|\r\n",
                             "|I155|2.1.1.01||0,00|D|0,00|45,50|45,50|C|\r\n|I155|2.3.1.02||0,00|D|"
                             "0,00|0,00|0,00|D|\r\n")
                    .replace("|I990|39|", "|I990|40|"));
    }
    r = run({"--verificar", warned});
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString();
    EXPECT_TRUE(r.out.startsWith(QString::fromUtf8(
        "aviso: I155, linha 24, conta 2.3.1.02, período 11/2024: linha com todos os valores "
        "zerados.\n")))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("; erros: 0, avisos: 1.")) << r.out.toStdString();
    r = run({"--verificar", dir.filePath("nao-existe.txt")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("não foi possível ler o arquivo")) << r.err.toStdString();

    struct Usage {
        QStringList args;
        const char* why;
    };
    for (const Usage& u : std::initializer_list<Usage>{
             {{"--verificar", good, "--ano", "2024"}, "--verificar não se combina com --ano"},
             {{"--db", "x.db", "--empresa", "1", "--ano", "2024"}, "falta --saida"},
             {{"--db", "x.db", "--empresa", "1", "--ano", "2024", "--saida", "s", "--de", "13"},
              "--de deve ser um número inteiro de 1 a 12"},
             {{"--db", "x.db", "--empresa", "1", "--ano", "2024", "--saida", "s", "--de", "5",
               "--ate", "4"},
              "--de deve ser um mês até --ate"},
             {{"--ano", "2024", "--desconhecida"}, "opção desconhecida: --desconhecida"}}) {
        r = run(u.args);
        EXPECT_EQ(r.exitCode, 2) << u.why;
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(u.why))) << r.err.toStdString();
    }
}

// --verificar reads only a regular file: a device that never ends and a FIFO nobody
// writes are refused at once; a file with thousands of errors lists the first 100 and
// counts the rest.
TEST(EcdCommand, VerifiesOnlyRegularFilesAndListsAtMostAHundredFindings) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath("fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString& path : {QStringLiteral("/dev/zero"), fifo, dir.path()}) {
        const Output r = testcli::balancete({"ecd", "--verificar", path}, {}, 20000);
        EXPECT_EQ(r.exitCode, 1) << path.toStdString();
        EXPECT_TRUE(r.err.contains("não é um arquivo comum")) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
    const QString many = dir.filePath("muitos.txt");
    {
        QFile f(many);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        for (int i = 0; i < 3000; ++i) f.write("sem barras\r\n");
    }
    const Output r = testcli::balancete({"ecd", "--verificar", many});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out.count(QStringLiteral("\nerro: ")) + (r.out.startsWith("erro: ") ? 1 : 0), 100)
        << r.out.left(300).toStdString();
    EXPECT_TRUE(
        r.out.contains(QString::fromUtf8("... e mais 2901 erro(s) e 0 aviso(s) não listados.")))
        << r.out.right(400).toStdString();
    EXPECT_TRUE(r.out.contains("erros: 3001, avisos: 0.")) << r.out.right(300).toStdString();
}

}  // namespace

namespace {

// The demo's books of 2023 (closed on 31/12/2023): each month's I155 lines are the
// monthly trial balance's analytic rows with amounts (opening, debits, credits, closing),
// and the file passes --verificar.
class EcdDemo : public ::testing::TestWithParam<pgtest::Engine> {
  protected:
    QTemporaryDir dir;
};

Output run(const QStringList& args) { return testcli::balancete(args, {}, 300000); }

std::int64_t cents(const QJsonValue& v) { return std::llround(v.toDouble() * 100.0); }

TEST_P(EcdDemo, EachMonthsBalancesAreTheMonthlyTrialBalancesAnalyticRows) {
    std::unique_ptr<pgtest::TempPgDatabase> server;
    QString db = QString::fromStdString(testsupport::demoFile());
    if (GetParam() == pgtest::Engine::PostgreSQL) {
        server = std::make_unique<pgtest::TempPgDatabase>("velor_demo");
        db = QString::fromStdString(server->url());
    }
    const QString saida = dir.filePath(QStringLiteral("ecd-2023.txt"));
    const Output r = run({"ecd", "--db", db, "--empresa", "1", "--ano", "2023", "--saida", saida});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The affiliate (code 3, a root of its own) is out; the closed branch 4 is in.
    EXPECT_TRUE(r.out.contains("Filiais: 0, 1, 2, 4\n")) << r.out.toStdString();
    const Output v = run({"ecd", "--verificar", saida});
    EXPECT_EQ(v.exitCode, 0) << v.out.toStdString();

    // I155 by month: account -> opening, debits, credits, closing (signed cents).
    using Amounts = std::array<std::int64_t, 4>;
    std::map<int, std::map<QString, Amounts>> block;
    QFile f(saida);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    int month = 0;
    for (const QByteArray& raw : f.readAll().split('\n')) {
        const QStringList x = QString::fromLatin1(raw.trimmed()).split('|');
        if (x.size() < 3) continue;
        if (x[1] == "I150") month = x[2].mid(2, 2).toInt();
        if (x[1] != "I155") continue;
        auto side = [&](int amount, int dc) {
            const std::int64_t c = *ecd::parseAmount(x[amount]);
            return x[dc] == "C" ? -c : c;
        };
        block[month][x[2]] = {side(4, 5), *ecd::parseAmount(x[6]), *ecd::parseAmount(x[7]),
                              side(8, 9)};
    }
    ASSERT_EQ(block.size(), 12u);
    for (int m = 1; m <= 12; ++m) {
        SCOPED_TRACE("month " + std::to_string(m));
        const Output tb = run({"trial-balance", "--db", db, "--empresa", "1", "--filiais", "0,1,2",
                               "--mes", QString::number(m), "--ano", "2023", "--json"});
        ASSERT_EQ(tb.exitCode, 0) << tb.err.toStdString();
        std::map<QString, Amounts> rows;
        for (const QJsonValue& row :
             QJsonDocument::fromJson(tb.out.toUtf8()).object()["linhas"].toArray()) {
            const QJsonObject o = row.toObject();
            if (o["conta"].isNull()) continue;  // an account with sub-accounts
            rows[o["classificacao"].toString()] = {cents(o["saldo_anterior"]), cents(o["debito"]),
                                                   cents(o["credito"]), cents(o["saldo_atual"])};
        }
        EXPECT_GT(rows.size(), 30u);
        EXPECT_EQ(block[m], rows);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, EcdDemo,
                         ::testing::Values(pgtest::Engine::SQLite, pgtest::Engine::PostgreSQL),
                         pgtest::engineName);

}  // namespace

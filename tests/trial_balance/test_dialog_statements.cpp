// The dialog's statements on the small ledger: companies, default branches, fiscal-year
// configuration, affiliation test, default company, branch count and branch check.
#include <gtest/gtest.h>

#include "tests/trial_balance/Ledger.h"
#include "trial_balance/TrialBalanceStatements.h"

using namespace trial_balance;

namespace {

class DialogStatements : public tbtest::LedgerTest {
  protected:
    void customize(server::Connection& c) override {
        server::Builder b(c);
        server::FiscalYear f;
        f.company = 1;
        f.start = "2024-01-01";
        f.end = "2024-12-31";
        f.bookNumber = 7;
        f.lastPage = 120;
        f.accountantName = "Ana Contadora";
        f.accountantCrc = "CRC 1SP000001";
        f.directorName = "Diretor Um";
        f.directorCpf = "111.222.333-44";
        b.addFiscalYear(f);
        // A non-default active branch of company 1 and a 14-character CNPJ for company 5.
        b.addCompany(8, "Alfa Depósito", "", "");
        b.addBranch({1, 8, 5, true, false, false, {}});
    }
    // The values of one column over all rows, as text.
    static QStringList column(TQuery& q, const char* name) {
        QStringList out;
        for (q.First(); !q.Eof(); q.Next()) out << q.FieldByName(name).AsString();
        return out;
    }
    static std::unique_ptr<TQuery> open(
        const QStringList& sql, std::initializer_list<std::pair<const char*, QVariant>> params) {
        auto q = std::make_unique<TQuery>();
        q->SQL.Assign(sql);
        for (const auto& [name, value] : params) q->ParamByName(name).SetValue(value);
        q->Open();
        return q;
    }
};

TEST_F(DialogStatements, EveryStatementCarriesTheTagAfterItsFirstKeyword) {
    const QStringList texts[] = {EmpresaSql(),  FilialSql(),         ImpressaoSql(),
                                 ColigadaSql(), EmpresaPadraoSql(),  QuantidadeFiliaisSql(),
                                 IdFilialSql(), NomeMesSql(3, 2024), RelatorioSql(),
                                 LiberacaoSql()};
    for (const QStringList& t : texts) {
        const QString first = t.join('\n').trimmed();
        EXPECT_TRUE(first.section(' ', 1, 3) == "/*PRG # 8364*/") << first.left(60).toStdString();
    }
}

TEST_F(DialogStatements, CompaniesLeaveOutPlainBranchesAndOthersNotOpenToTheUser) {
    auto q = open(EmpresaSql(), {});
    // 2, 3, 4 and 8 are plain branches; 6 is an affiliated company and stays; 7 is not granted.
    EXPECT_EQ(column(*q, "CODIGO_EMPRESA"), QStringList({"1", "5", "6"}));
    EXPECT_EQ(column(*q, "EMPRESA"),
              QStringList({QString::fromUtf8("( 01) Alfa Comércio Ltda"),
                           QString::fromUtf8("( 05) Beta Serviços"), "( 06) Gama Coligada"}));
    EXPECT_EQ(column(*q, "CGC"), QStringList({"12.345.678/0001-99", "987", "12.345.678/0006-00"}));
    EXPECT_EQ(column(*q, "INSCRICAO_ESTADUAL"), QStringList({"110.042.490.114", "550", "660"}));
}

TEST_F(DialogStatements, DefaultBranchesStartWithTheHeadOffice) {
    auto q = open(FilialSql(), {{"CODIGO_EMPRESA", 1.0}});
    // Code 3 is inactive and code 5 is not a default branch.
    EXPECT_EQ(column(*q, "CODIGO_FILIAL"), QStringList({"0", "1", "2"}));
    EXPECT_EQ(column(*q, "RAZAO_SOCIAL"),
              QStringList({"<Matriz>", "( 01) Alfa Filial Norte", "( 02) Alfa Filial Sul"}));
    EXPECT_EQ(column(*q, "ID_FILIAL"), QStringList({"1", QString::number(ledger.filial1 + 1),
                                                    QString::number(ledger.filial2 + 1)}));
    // An affiliated company lists its own entry in the group.
    auto g = open(FilialSql(), {{"CODIGO_EMPRESA", 6.0}});
    EXPECT_EQ(column(*g, "CODIGO_FILIAL"), QStringList({"0", "6"}));
    EXPECT_EQ(column(*g, "RAZAO_SOCIAL"), QStringList({"<Matriz>", "( 06) Gama Coligada"}));
}

TEST_F(DialogStatements, FiscalYearCoversTheDate) {
    auto q = open(ImpressaoSql(),
                  {{"EMPRESA", 1.0}, {"DATA", QDateTime(QDate(2024, 3, 1), QTime(0, 0))}});
    ASSERT_FALSE(q->IsEmpty());
    EXPECT_EQ(q->FieldByName("NUMERO_LIVRO").AsInteger(), 7);
    EXPECT_EQ(q->FieldByName("ULTIMA_PAGINA").AsInteger(), 120);
    EXPECT_EQ(q->FieldByName("CONTADOR_NOME").AsString(), "Ana Contadora");
    EXPECT_EQ(q->FieldByName("DIRETOR_CPF").AsString(), "111.222.333-44");
    auto lastDay = open(ImpressaoSql(),
                        {{"EMPRESA", 1.0}, {"DATA", QDateTime(QDate(2024, 12, 31), QTime(0, 0))}});
    EXPECT_FALSE(lastDay->IsEmpty());
    auto next = open(ImpressaoSql(),
                     {{"EMPRESA", 1.0}, {"DATA", QDateTime(QDate(2025, 1, 1), QTime(0, 0))}});
    EXPECT_TRUE(next->IsEmpty());
    auto other = open(ImpressaoSql(),
                      {{"EMPRESA", 5.0}, {"DATA", QDateTime(QDate(2024, 3, 1), QTime(0, 0))}});
    EXPECT_TRUE(other->IsEmpty());
}

TEST_F(DialogStatements, AffiliationAndDefaultCompany) {
    EXPECT_FALSE(open(ColigadaSql(), {{"codigo_empresa", 6.0}})->IsEmpty());
    EXPECT_TRUE(open(ColigadaSql(), {{"codigo_empresa", 1.0}})->IsEmpty());
    const std::pair<double, QString> cases[] = {{2, "1"}, {1, "1"}, {6, "6"}, {99, ""}};
    for (const auto& [company, expected] : cases) {
        auto q = open(EmpresaPadraoSql(), {{"CODIGO_EMPRESA", company}});
        EXPECT_EQ(column(*q, "CODIGO_EMPRESA").join(","), expected) << company;
    }
}

TEST_F(DialogStatements, BranchCountAndBranchCheck) {
    // Company 1 owns the active codes 1, 2 and 5 (not default); code 3 is inactive.
    EXPECT_EQ(
        open(QuantidadeFiliaisSql(), {{"CODIGO_EMPRESA", 1.0}})->FieldByName("QTDE").AsInteger(),
        4);
    EXPECT_EQ(
        open(QuantidadeFiliaisSql(), {{"CODIGO_EMPRESA", 2.0}})->FieldByName("QTDE").AsInteger(),
        1);
    struct Case {
        const char* typed;
        QString id, razao;  // empty: no row
    };
    const Case cases[] = {
        {"1", QString::number(ledger.filial1), "1-Alfa Filial Norte"},
        {" 2 ", QString::number(ledger.filial2), "2-Alfa Filial Sul"},
        {"0", "0", "< Matriz >"},
        {"3", "", ""},  // inactive
        {"4", "", ""},  // company 5's
        {"9", "", ""},
    };
    for (const Case& c : cases) {
        auto q = open(IdFilialSql(),
                      {{"codigo_empresa", 1.0}, {"codigo_filial", QString::fromUtf8(c.typed)}});
        EXPECT_EQ(column(*q, "ID_FILIAL").join(","), c.id) << c.typed;
        EXPECT_EQ(column(*q, "RAZAO_FILIAL").join(","), c.razao) << c.typed;
    }
    EXPECT_THROW(open(IdFilialSql(), {{"codigo_empresa", 1.0}, {"codigo_filial", QString("x1")}}),
                 EDatabaseError);
}

}  // namespace

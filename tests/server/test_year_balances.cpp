// The months of a range rolled up the chart where the data is: the table function
// SALDOS_MESES on a small chart whose amounts are worked out by hand.
#include <cmath>

#include "server/Statement.h"
#include "tests/server/Fixture.h"

using namespace server;
using servertest::TempDb;

namespace {

// Chart of company 1: 1 (synthetic) over 1.1 and 1.2 (deactivated after its posting); 2 and
// 21, whose classification extends 2's without a dot, so 2 carries 21 but owns only its own.
// Head office only:
//   10/01/2024 origin 1:    D 1.1 100,00  C 2 100,00
//   05/02/2024 origin 1:    D 1.2  30,00  C 21 30,00
//   29/02/2024 origin 9:    D 2    10,00  C 1.1 10,00   (closing entry)
//   01/03/2024 no origin:   D 1.1   5,00  C 2    5,00
class YearBalances : public ::testing::Test {
  protected:
    void SetUp() override {
        OpenOptions o;
        o.create = true;
        c = Connection::open(tmp.path(), o);
        Builder b(*c);
        b.addCompany(1, "Um");
        b.addAccount(1, "1", std::nullopt, "Ativo");
        const auto a11 = b.addAccount(1, "1.1", 11, "Caixa");
        const auto a12 = b.addAccount(1, "1.2", 12, "Banco");
        const auto a2 = b.addAccount(1, "2", 2, "Passivo");
        const auto a21 = b.addAccount(1, "21", 21, "Outro");
        b.post({1, "2024-01-10", 1, "a", {{a11, {}, 'D', 10000}, {a2, {}, 'C', 10000}}});
        b.post({1, "2024-02-05", 1, "b", {{a12, {}, 'D', 3000}, {a21, {}, 'C', 3000}}});
        b.post({1, "2024-02-29", 9, "c", {{a2, {}, 'D', 1000}, {a11, {}, 'C', 1000}}});
        b.post({1, "2024-03-01", std::nullopt, "d", {{a11, {}, 'D', 500}, {a2, {}, 'C', 500}}});
        c->exec("UPDATE VELOR_FIS_CONTA_CONTABIL SET ATIVA = 0 WHERE CLASSIFICACAO = '1.2'");
        c->exec("INSERT INTO VELOR_CLAUSULA_IN(CHAVE, NUMERO) VALUES (1, 0)");
    }

    // One line per row and month: "classification/flag/month opening debits credits" in
    // cents, plus COLUMNS (further amounts) when asked for.
    std::vector<std::string> rows(const std::string& args, const std::string& columns = {}) {
        Statement st(c->db(),
                     "SELECT C.CLASSIFICACAO, R.CONTA_ATIVA_F, R.MES, R.SALDO_ANTERIOR, R.DEBITO, "
                     "R.CREDITO" +
                         columns + " FROM VELOR_FIS_PKG_CONTA_CONTABIL_SALDOS_MESES(" + args +
                         ") R JOIN VELOR_FIS_CONTA_CONTABIL C "
                         "ON C.CODIGO_CONTA_CONTABIL = R.CODIGO_CONTA_CONTABIL "
                         "ORDER BY R.LINHA, R.MES");
        std::vector<std::string> out;
        while (st.step()) {
            std::string line = st.text(0) + "/" + st.text(1) + "/" + st.text(2);
            for (int i = 3; i < st.columnCount(); ++i)
                line += " " + std::to_string(std::llround(st.real(i) * 100));
            out.push_back(line);
        }
        return out;
    }

    TempDb tmp;
    std::unique_ptr<Connection> c;
};

std::string args(const char* filter, const char* level, const char* closing, const char* hide,
                 const char* to = "2024-03-01", const char* all = "'N'") {
    return std::string("'2024-01-01 00:00:00', '") + to + " 00:00:00', 1, 1, " + filter + ", " +
           level + ", '" + closing + "', '" + hide + "', 'C', " + all;
}

}  // namespace

// Every row of the monthly trial balance, month by month: each opening is the running
// balance before the month, the closing entry and the entry without origin are movement.
TEST_F(YearBalances, RollsUpEveryMonthWithEveryEntry) {
    EXPECT_EQ(rows(args("NULL", "NULL", "N", "S")), (std::vector<std::string>{
                                                        "1/1/0 0 10000 0",
                                                        "1/1/1 10000 0 1000",
                                                        "1/1/2 9000 500 0",
                                                        "1/0/0 0 0 0",
                                                        "1/0/1 0 3000 0",
                                                        "1/0/2 3000 0 0",
                                                        "1.1/1/0 0 10000 0",
                                                        "1.1/1/1 10000 0 1000",
                                                        "1.1/1/2 9000 500 0",
                                                        "1.2/0/0 0 0 0",
                                                        "1.2/0/1 0 3000 0",
                                                        "1.2/0/2 3000 0 0",
                                                        "2/1/0 0 0 10000",
                                                        "2/1/1 -10000 1000 3000",
                                                        "2/1/2 -12000 0 500",
                                                        "21/1/0 0 0 0",
                                                        "21/1/1 0 0 3000",
                                                        "21/1/2 -3000 0 0",
                                                    }));
}

// Without the closing entries the month's debits and credits come from the journal without
// origin 9 and without the entries of no origin; the openings and the totals stay.
TEST_F(YearBalances, WithoutClosingEntriesKeepsThemApart) {
    const std::vector<std::string> r =
        rows(args("NULL", "NULL", "S", "S"),
             ", R.DEBITO_TOTAL, R.CREDITO_TOTAL, R.DEBITO_ENCERRAMENTO, R.CREDITO_ENCERRAMENTO");
    EXPECT_EQ(r.at(1), "1/1/1 10000 0 0 0 1000 0 1000");
    EXPECT_EQ(r.at(2), "1/1/2 9000 0 0 500 0 0 0");
    EXPECT_EQ(r.at(13), "2/1/1 -10000 0 3000 1000 3000 1000 0");
    EXPECT_EQ(r.at(14), "2/1/2 -12000 0 0 0 500 0 0");
}

// The account's own postings beside its sub-tree's: 2 carries 21, owns only its own; 1 owns
// nothing; the inactive group of 1 owns nothing either.
TEST_F(YearBalances, OwnAmountsBesideTheSubTree) {
    const std::string own =
        ", R.SALDO_ANTERIOR_PROPRIO, R.DEBITO_TOTAL_PROPRIO, R.CREDITO_TOTAL_PROPRIO, "
        "R.CREDITO_ENCERRAMENTO_PROPRIO, R.DEBITO_ENCERRAMENTO_PROPRIO";
    const std::vector<std::string> r = rows(args("NULL", "NULL", "N", "S"), own);
    EXPECT_EQ(r.at(1), "1/1/1 10000 0 1000 0 0 0 0 0");
    EXPECT_EQ(r.at(7), "1.1/1/1 10000 0 1000 10000 0 1000 1000 0");
    EXPECT_EQ(r.at(13), "2/1/1 -10000 1000 3000 -10000 1000 0 0 1000");
    EXPECT_EQ(r.at(14), "2/1/2 -12000 0 500 -9000 0 500 0 0");
}

// Level (21 has no dot: level 1), filter, hiding and the range, as the monthly trial balance
// applies them; a row no month lists is left out unless all rows are asked for.
TEST_F(YearBalances, ListsTheRowsTheMonthsList) {
    auto accounts = [&](const std::string& a) {
        std::vector<std::string> out;
        for (const std::string& line : rows(a)) {
            const std::string key = line.substr(0, line.find('/', line.find('/') + 1));
            if (out.empty() || out.back() != key) out.push_back(key);
        }
        return out;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(accounts(args("NULL", "1", "N", "S")), (V{"1/1", "1/0", "2/1", "21/1"}));
    EXPECT_EQ(accounts(args("'1.1'", "NULL", "N", "S")), (V{"1/1", "1.1/1"}));
    EXPECT_EQ(accounts(args("'2'", "NULL", "N", "S")), (V{"2/1", "21/1"}));
    EXPECT_EQ(accounts(args("NULL", "NULL", "N", "S", "2024-01-01")), (V{"1/1", "1.1/1", "2/1"}));
    EXPECT_EQ(accounts(args("NULL", "NULL", "N", "N", "2024-01-01")),
              (V{"1/1", "1.1/1", "2/1", "21/1"}));
    EXPECT_EQ(accounts(args("NULL", "NULL", "N", "S", "2024-01-01", "'S'")),
              (V{"1/1", "1/0", "1.1/1", "1.2/0", "2/1", "21/1"}));
    // The filter's sub-tree alone: 1 carries only 1.1.
    EXPECT_EQ(rows(args("'1.1'", "NULL", "N", "S")).at(2), "1/1/2 9000 500 0");
}

// Bad arguments are named; a range running backwards or beyond ten years is refused.
TEST_F(YearBalances, ArgumentsAndErrors) {
    auto error = [&](const std::string& a) {
        try {
            rows(a);
        } catch (const DbError& e) {
            return std::string(e.what());
        }
        return std::string("(no error)");
    };
    EXPECT_NE(error("'x', '2024-03-01', 1, 1, NULL, NULL, 'N', 'S', 'C', 'N'").find("ORA-01858"),
              std::string::npos);
    EXPECT_NE(error(args("NULL", "'a'", "N", "S")).find("ORA-01722"), std::string::npos);
    EXPECT_NE(error(args("NULL", "NULL", "N", "S", "2023-12-01")).find("ORA-20101"),
              std::string::npos);
    EXPECT_TRUE(rows("NULL, '2024-03-01', 1, 1, NULL, NULL, 'N', 'S', 'C', 'N'").empty());
}

// On-line posting: refused entries keep nothing and leave one inconsistency per problem;
// accepted entries keep SALDO_CONTA and the running balances (SALDO_ANTERIOR) exact.
#include "tests/server/Fixture.h"

using namespace server;
using servertest::count;
using servertest::scalar;
using servertest::TempDb;

namespace {

// Company 1 with a branch (id 5, its own company 2), a small chart and books closed
// through 31/01/2024; company 3 has one account of its own.
class Posting : public ::testing::Test {
  protected:
    // The accounts are chosen so that each one is refused for a single reason. 1.2 cannot be
    // posted to because 1.2.01 lies under it, and the account of company 3 has the same code as
    // Caixa, so the id alone tells them apart. Closing through 31/01 makes 01/02 the first open
    // day.
    void SetUp() override {
        OpenOptions o;
        o.create = true;
        c = Connection::open(tmp.path(), o);
        Builder b(*c);
        b.addCompany(1, "Matriz Ltda");
        b.addCompany(2, "Filial Ltda");
        b.addCompany(3, "Outra S.A.");
        b.addBranch({1, 2, 1, true, false, false, 5});
        b.addAccount(1, "1", std::nullopt, "ATIVO");
        b.addAccount(1, "1.1", std::nullopt, "ATIVO CIRCULANTE");
        caixa = b.addAccount(1, "1.1.01", 101, "Caixa");
        banco = b.addAccount(1, "1.1.02", 102, "Banco");
        inativa = b.addAccount(1, "1.1.03", 103, "Conta Antiga", false);
        sintetica = b.addAccount(1, "1.2", std::nullopt, "REALIZÁVEL");
        b.addAccount(1, "1.2.01", 121, "Clientes");
        alheia = b.addAccount(3, "1.1.01", 101, "Caixa da Outra");
        b.closeBooks(1, "2024-01-31");
    }

    // Posts to company 1. An item is account, branch, side and amount in cents, so 1000 is 10,00;
    // an empty branch means the head office. A refused entry throws DbError.
    std::int64_t post(const std::string& day, std::vector<PostingItem> items,
                      std::optional<std::int64_t> origin = 1) {
        return Builder(*c).post({1, day, origin, "teste", std::move(items)});
    }

    // Balance before DAY of ACCOUNT for branch argument ARG, as the engine function gives it.
    std::string saldoAnterior(std::int64_t account, const std::string& day, int arg) {
        // ARG is 1 for the head office and the branch id plus one for a branch, so branch 5 is 6.
        // The result is text with two decimals, which hides differences below a cent; tests that
        // need exactness compare in SQL instead.
        return scalar(*c, "SELECT printf('%.2f', VELOR_FIS_PKG_CONTA_CONTABIL_SALDO_ANTERIOR(" +
                              std::to_string(account) + ", '" + day + " 00:00:00', " +
                              std::to_string(arg) + ", NULL, NULL, NULL))");
    }

    // Adds up the rows of entries, items, day totals and running balances, so one number shows
    // whether a refused entry left a row behind. An update of an existing row does not change it,
    // which is why the day totals are also compared by value.
    std::int64_t rows() {
        return count(*c,
                     "SELECT (SELECT COUNT(*) FROM VELOR_FIS_LANCAMENTO_CONTABIL) + "
                     "(SELECT COUNT(*) FROM VELOR_FIS_ITEM_LANCAMENTO_CONTABIL) + "
                     "(SELECT COUNT(*) FROM VELOR_FIS_SALDO_CONTA) + (SELECT COUNT(*) FROM "
                     "VELOR_FIS_SALDO_ACUMULADO)");
    }

    // Members are destroyed in reverse order, so the connection closes before the folder with its
    // file is removed.
    TempDb tmp;
    std::unique_ptr<Connection> c;
    std::int64_t caixa = 0, banco = 0, inativa = 0, sintetica = 0, alheia = 0;
};

}  // namespace

TEST_F(Posting, RefusedEntriesKeepNothingAndLeaveTheirInconsistencies) {
    // An accepted entry comes first, so that there are rows and totals which a refused one could
    // disturb.
    post("2024-02-01", {{caixa, {}, 'D', 1000}, {banco, {}, 'C', 1000}});
    const std::int64_t before = rows();
    const std::string saldo = scalar(
        *c, "SELECT group_concat(TOTAL_DEBITO || '/' || TOTAL_CREDITO) FROM VELOR_FIS_SALDO_CONTA");

    struct Case {
        const char* name;
        std::string day;
        std::vector<PostingItem> items;
        std::vector<std::string> problems;  // a part of each expected description, in order
    };
    // Problems are listed in the order they are reported: the date, then the items in turn, then
    // the totals. An item with side X counts on neither side, so its entry also fails with 0
    // against 500, whereas two zero amounts are equal and give just the two item problems. The
    // last case, 500 against 400 on a closed day, collects four problems in one attempt.
    const std::vector<Case> cases = {
        {"debits differ",
         "2024-02-10",
         {{caixa, {}, 'D', 1000}, {banco, {}, 'C', 999}},
         {"Total de débitos (10,00) diferente do total de créditos (9,99)"}},
        {"no items", "2024-02-10", {}, {"sem itens"}},
        {"unknown account",
         "2024-02-10",
         {{caixa, {}, 'D', 500}, {99999, {}, 'C', 500}},
         {"99999 inexistente"}},
        {"inactive account",
         "2024-02-10",
         {{caixa, {}, 'D', 500}, {inativa, {}, 'C', 500}},
         {"1.1.03 inativa"}},
        {"account with sub-accounts",
         "2024-02-10",
         {{sintetica, {}, 'D', 500}, {banco, {}, 'C', 500}},
         {"1.2 possui contas subordinadas"}},
        {"other company's account",
         "2024-02-10",
         {{alheia, {}, 'D', 500}, {banco, {}, 'C', 500}},
         {"não pertence à empresa 1"}},
        {"closed period",
         "2024-01-31",
         {{caixa, {}, 'D', 500}, {banco, {}, 'C', 500}},
         {"período encerrado"}},
        {"invalid date",
         "2024-02-30",
         {{caixa, {}, 'D', 500}, {banco, {}, 'C', 500}},
         {"Data do lançamento inválida"}},
        {"unknown branch",
         "2024-02-10",
         {{caixa, 77, 'D', 500}, {banco, {}, 'C', 500}},
         {"Filial 77 inexistente"}},
        {"zero amount",
         "2024-02-10",
         {{caixa, {}, 'D', 0}, {banco, {}, 'C', 0}},
         {"Valor do item inválido", "Valor do item inválido"}},
        {"bad side",
         "2024-02-10",
         {{caixa, {}, 'X', 500}, {banco, {}, 'C', 500}},
         {"Tipo do item inválido", "diferente do total"}},
        {"several problems at once",
         "2024-01-15",
         {{inativa, {}, 'D', 500}, {sintetica, {}, 'C', 400}},
         {"período encerrado", "inativa", "possui contas subordinadas", "diferente do total"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Written problems pile up in this table, so it is emptied to let the count below belong
        // to this case alone.
        c->exec("DELETE FROM VELOR_FIS_INCONSISTENCIA_CONTABILIZACAO");
        // Stays empty if the entry is accepted, and the check for CTB_ONLINE then fails.
        std::string err;
        try {
            post(k.day, k.items);
        } catch (const DbError& e) {
            err = e.what();
        }
        EXPECT_NE(err.find("CTB_ONLINE"), std::string::npos) << err;
        EXPECT_EQ(rows(), before);
        EXPECT_EQ(scalar(*c,
                         "SELECT group_concat(TOTAL_DEBITO || '/' || TOTAL_CREDITO) FROM "
                         "VELOR_FIS_SALDO_CONTA"),
                  saldo);

        // A refusal keeps its problems pending in the session, and this call writes them to the
        // table. An exact count also shows that those of the case before are not written a second
        // time.
        c->exec("SELECT VELOR_FIS_PKG_INCONSISTENCIA_CONTABIL_GRAVA_INCONSISTENCIA()");
        // Stops the test here on a wrong count, since the loop below steps through one row per
        // expected problem.
        ASSERT_EQ(count(*c, "SELECT COUNT(*) FROM VELOR_FIS_INCONSISTENCIA_CONTABILIZACAO"),
                  static_cast<std::int64_t>(k.problems.size()));
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(c->db(),
                           "SELECT DESCRICAO_ERRO, CODIGO_EMPRESA FROM "
                           "VELOR_FIS_INCONSISTENCIA_CONTABILIZACAO ORDER BY rowid",
                           -1, &st, nullptr);
        // Ordering by rowid gives the order of writing, so each row is matched with the problem at
        // the same place. The company is the one posted to, 1, even where the account belongs to
        // company 3.
        for (const std::string& p : k.problems) {
            ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
            const std::string text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            EXPECT_NE(text.find(p), std::string::npos) << text;
            EXPECT_EQ(sqlite3_column_int(st, 1), 1);
        }
        sqlite3_finalize(st);
    }
}

TEST_F(Posting, ZeraForgetsAndARefusalInsideATransactionKeepsTheCallersWork) {
    // The caller's own transaction stays open across both postings.
    c->exec(
        "BEGIN; INSERT INTO VELOR_FIS_EMPRESA(CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES(9, 'Antes');");
    post("2024-02-02", {{caixa, {}, 'D', 300}, {banco, {}, 'C', 300}});
    // The refusal must undo its own work and no more. If it rolled back the whole transaction,
    // company 9 and the entry before it would be lost and the COMMIT would find nothing to end.
    EXPECT_THROW(post("2024-02-02", {{caixa, {}, 'D', 300}, {inativa, {}, 'C', 300}}), DbError);
    c->exec("COMMIT");
    EXPECT_EQ(count(*c, "SELECT COUNT(*) FROM VELOR_FIS_EMPRESA WHERE CODIGO_EMPRESA = 9"), 1);
    EXPECT_EQ(count(*c, "SELECT COUNT(*) FROM VELOR_FIS_LANCAMENTO_CONTABIL"), 1);

    // Dropping the pending problems before writing them leaves the table empty, although the
    // refused entry above had one.
    c->exec(
        "SELECT VELOR_FIS_PKG_INCONSISTENCIA_CONTABIL_ZERA_INCONSISTENCIA();"
        "SELECT VELOR_FIS_PKG_INCONSISTENCIA_CONTABIL_GRAVA_INCONSISTENCIA();");
    EXPECT_EQ(count(*c, "SELECT COUNT(*) FROM VELOR_FIS_INCONSISTENCIA_CONTABILIZACAO"), 0);
}

TEST_F(Posting, CentsCancelExactlyInDayTotalsAndPreviousBalance) {
    // 0,10 + 0,20 debited and 0,30 credited to the same account on one day, and on three days.
    post("2024-02-05", {{caixa, {}, 'D', 10}, {banco, {}, 'C', 10}});
    post("2024-02-05", {{caixa, {}, 'D', 20}, {banco, {}, 'C', 20}});
    post("2024-02-05", {{banco, {}, 'D', 30}, {caixa, {}, 'C', 30}});
    // In binary floating point 0.1 + 0.2 is not 0.3, so sums kept as reals would leave a tiny
    // remainder. The comparison with 0 is done in SQL because rounding to two decimals would hide
    // it.
    EXPECT_EQ(scalar(*c,
                     "SELECT TOTAL_DEBITO - TOTAL_CREDITO = 0 FROM VELOR_FIS_SALDO_CONTA WHERE "
                     "CODIGO_CONTA_CONTABIL = " +
                         std::to_string(caixa)),
              "1");
    post("2024-02-06", {{caixa, 5, 'D', 10}, {banco, 5, 'C', 10}});
    post("2024-02-07", {{caixa, 5, 'D', 20}, {banco, 5, 'C', 20}});
    post("2024-02-08", {{banco, 5, 'D', 30}, {caixa, 5, 'C', 30}});
    // Argument 1 reads the head office, whose three entries share one day, and 6 reads branch 5,
    // whose entries lie on three days.
    for (int arg : {1, 6}) {
        EXPECT_EQ(scalar(*c, "SELECT VELOR_FIS_PKG_CONTA_CONTABIL_SALDO_ANTERIOR(" +
                                 std::to_string(caixa) + ", '2024-03-01 00:00:00', " +
                                 std::to_string(arg) + ", NULL, NULL, NULL) = 0"),
                  "1");
    }
    // The balance before the 8th has the debits of the 6th and 7th, 0.10 + 0.20, and not yet the
    // credit of the 8th itself.
    EXPECT_EQ(saldoAnterior(caixa, "2024-02-08", 6), "0.30");
}

TEST_F(Posting, DayTotalsAndRunningBalancesFollowEveryEntryInAnyOrder) {
    // Head office as no branch and as branch 0; branch 5; the 15th posted after later days.
    post("2024-02-10", {{caixa, {}, 'D', 10000}, {banco, {}, 'C', 10000}});
    // Branch 0 and no branch are both the head office: the day total has a null ID_FILIAL, shown
    // as M below, while branch 5 gets a row of its own for the same day.
    post("2024-02-20", {{caixa, 0, 'C', 2550}, {banco, 0, 'D', 2550}});
    post("2024-02-20", {{caixa, 5, 'D', 700}, {banco, 5, 'C', 700}});
    // Goes in after the entries of the 20th, so running balances already stored for later days
    // have to rise by 1.25. It also has no origin, and still counts.
    post("2024-02-15", {{caixa, {}, 'D', 125}, {banco, {}, 'C', 125}}, std::nullopt);
    // A second entry on the 10th adds to the same day total: 100.00 + 0.01 = 100.01.
    post("2024-02-10", {{caixa, {}, 'D', 1}, {banco, {}, 'C', 1}}, 9);

    // Day totals of the head office, both spellings of it on one row.
    EXPECT_EQ(scalar(*c,
                     "SELECT group_concat(substr(DATA, 1, 10) || ':' || ifnull(ID_FILIAL, 'M') || "
                     "':' || TOTAL_DEBITO || '/' || "
                     "TOTAL_CREDITO, ' ') FROM (SELECT * FROM VELOR_FIS_SALDO_CONTA WHERE "
                     "CODIGO_CONTA_CONTABIL = " +
                         std::to_string(caixa) + " ORDER BY DATA, ID_FILIAL)"),
              "2024-02-10:M:100.01/0 2024-02-15:M:1.25/0 2024-02-20:M:0/25.5 2024-02-20:5:7/0");

    struct Case {
        const char* day;
        int arg;
        const char* expected;
    };
    // For the head office, 100.01 on the 10th plus 1.25 on the 15th is 101.26. The 25.50 credited
    // on the 20th shows from the 21st on, leaving 75.76, which then holds for any later date.
    const Case cases[] = {
        {"2024-02-10", 1, "0.00"},  // the first day itself is not before it
        {"2024-02-11", 1, "100.01"},
        {"2024-02-16", 1, "101.26"},  // the entry posted out of order
                                      // counts
        {"2024-02-20", 1, "101.26"},
        {"2024-02-21", 1, "75.76"},
        {"2025-01-01", 1, "75.76"},
        {"2024-02-21", 6, "7.00"},  // branch 5 is argument 6
        {"2024-02-21", 2, "0.00"},  // no branch 1
        {"2024-01-01", 1, "0.00"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.day) + " arg " + std::to_string(k.arg));
        EXPECT_EQ(saldoAnterior(caixa, k.day, k.arg), k.expected);
    }
    // Each entry has Banco on the opposite side, so its balances are those of Caixa with the sign
    // turned.
    EXPECT_EQ(saldoAnterior(banco, "2024-02-21", 1), "-75.76");
    EXPECT_EQ(saldoAnterior(banco, "2024-02-21", 6), "-7.00");
}

// Amounts up to R$ 10.000.000.000.000,00 in one item, one day's debits or credits of an
// account, and an account's balance; an entry that passes any of them keeps nothing.
TEST_F(Posting, ExactAmountsRefusedBeyondTheLimit) {
    // Near 10^13 a double still has steps of about 0.002, finer than a cent, so amounts up to the
    // limit can be told apart by cents.
    const std::int64_t limit = 1'000'000'000'000'000;  // cents
    // Brings the item, the day's total and the balance exactly to the limit. It is accepted, so
    // the limit itself is allowed and one cent more is not.
    post("2024-02-10", {{caixa, {}, 'D', limit}, {banco, {}, 'C', limit}});
    EXPECT_EQ(saldoAnterior(caixa, "2024-02-11", 1), "10000000000000.00");
    const std::int64_t before = rows();
    struct Case {
        const char* name;
        std::string day;
        std::vector<PostingItem> items;
        std::vector<std::string> problems;
    };
    // In the first case the day totals would pass the limit too, but just the two item problems
    // are reported. The second adds a cent to both sides of each account, so the balances stay put
    // and only the day totals pass. In the third, Banco is refused at a negative balance, so the
    // size counts and not the sign. In the last, the balance on the 5th is just 1,00, but it would
    // push that of the 10th over the limit, so later days are checked as well.
    const std::vector<Case> cases = {
        {"one item",
         "2024-02-12",
         {{caixa, {}, 'C', limit + 1}, {banco, {}, 'D', limit + 1}},
         {"Valor do item acima do limite de 10000000000000,00: 10000000000000,01",
          "Valor do item acima do limite"}},
        {"a day's debits",
         "2024-02-10",
         {{banco, {}, 'D', 1}, {caixa, {}, 'C', 1}, {caixa, {}, 'D', 1}, {banco, {}, 'C', 1}},
         {"Total do dia da conta contábil 1.1.01 acima do limite",
          "Total do dia da conta contábil 1.1.02 acima do limite"}},
        {"a balance, from the next day on",
         "2024-02-11",
         {{caixa, {}, 'D', 1}, {banco, {}, 'C', 1}},
         {"Saldo da conta contábil 1.1.01 acima do limite",
          "Saldo da conta contábil 1.1.02 acima do limite"}},
        {"a balance, by a back-dated entry",
         "2024-02-05",
         {{caixa, {}, 'D', 100}, {banco, {}, 'C', 100}},
         {"Saldo da conta contábil 1.1.01 acima do limite",
          "Saldo da conta contábil 1.1.02 acima do limite"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        c->exec("DELETE FROM VELOR_FIS_INCONSISTENCIA_CONTABILIZACAO");
        std::string err;
        try {
            post(k.day, k.items);
        } catch (const DbError& e) {
            err = e.what();
        }
        EXPECT_NE(err.find("CTB_ONLINE"), std::string::npos) << err;
        EXPECT_EQ(rows(), before);
        c->exec("SELECT VELOR_FIS_PKG_INCONSISTENCIA_CONTABIL_GRAVA_INCONSISTENCIA()");
        // The first problem must open the joined text, so it is both the first written and
        // complete from its start. The others are then looked for anywhere in the text.
        EXPECT_EQ(scalar(*c,
                         "SELECT group_concat(DESCRICAO_ERRO, ' | ') FROM (SELECT DESCRICAO_ERRO "
                         "FROM VELOR_FIS_INCONSISTENCIA_CONTABILIZACAO ORDER BY rowid)")
                      .find(k.problems.front()),
                  0u);
        EXPECT_EQ(count(*c, "SELECT COUNT(*) FROM VELOR_FIS_INCONSISTENCIA_CONTABILIZACAO"),
                  static_cast<std::int64_t>(k.problems.size()));
        for (const std::string& p : k.problems)
            EXPECT_NE(scalar(*c,
                             "SELECT group_concat(DESCRICAO_ERRO, ' | ') FROM "
                             "VELOR_FIS_INCONSISTENCIA_CONTABILIZACAO")
                          .find(p),
                      std::string::npos)
                << p;
    }
    // The balance stays exact to the cent at the limit, and a credit brings it back.
    post("2024-02-12", {{banco, {}, 'D', 1}, {caixa, {}, 'C', 1}});
    // One cent below the limit: the credit of 0.01 is neither lost nor rounded away beside a
    // balance of 10^13.
    EXPECT_EQ(saldoAnterior(caixa, "2024-02-13", 1), "9999999999999.99");
}

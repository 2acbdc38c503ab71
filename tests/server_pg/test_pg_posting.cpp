// On-line posting on PostgreSQL: a refused entry keeps nothing and leaves the same
// inconsistencies as on the embedded engine; sessions posting at once to the same accounts
// and days keep SALDO_CONTA and the running balances equal to the journal.
#include <thread>

#include "tests/server_pg/BothEngines.h"

using pgtest::BothEngines;
using server::JournalEntry;
using server::PostingItem;

namespace {

// The helpers turn the state of the books and the recorded problems into plain values, so a test
// can take them before a refused entry and compare them after it. They read through the fixture's
// own connections, because the inconsistency tables are temporary and belong to one session.
class PgPosting : public BothEngines {
  protected:
    // One sum over the four tables that a posting writes: a row left behind in one of them changes
    // the number. Rows changed in place do not, which is why the tests pair this with pgTotals.
    std::int64_t pgRows() {
        return std::stoll(pg->scalar(
            "SELECT (SELECT count(*) FROM velor_fis.lancamento_contabil) + (SELECT count(*) FROM "
            "velor_fis.item_lancamento_contabil) + (SELECT count(*) FROM velor_fis.saldo_conta) + "
            "(SELECT count(*) FROM velor_fis.saldo_acumulado)"));
    }
    // Shows a day total that was updated in place by a refused entry, which the row count cannot
    // see.
    std::string pgTotals() {
        return pg->scalar(
            "SELECT string_agg(codigo_conta_contabil || '/' || total_debito || '/' || "
            "total_credito, ' ' ORDER BY 1) FROM velor_fis.saldo_conta");
    }
    // The recorded inconsistencies, one line each, after grava_inconsistencia.
    std::string recordedOnPg() {
        // The table is emptied first, because the function adds the session's problems to it and a
        // second call would otherwise repeat lines. The problems themselves outlast the call, so a
        // test may ask for them again.
        pg->exec("DELETE FROM pg_temp.inconsistencia_contabilizacao");
        pg->exec("SELECT velor_fis.pkg_inconsistencia_contabil_grava_inconsistencia()");
        // Null dates and keys become '-', since joining a null with || makes the whole line null
        // and string_agg would drop it. With no rows the result is null, which scalar returns as
        // the text "NULL".
        return pg->scalar(
            "SELECT string_agg(codigo_empresa || '|' || coalesce(to_char(data, 'YYYY-MM-DD'), "
            "'-') || '|' || coalesce(chave::text, '-') || '|' || especie || '|' || documento || "
            "'|' || descricao_erro, E'\\n' ORDER BY ctid) FROM "
            "pg_temp.inconsistencia_contabilizacao");
    }
    // Must build the same text as recordedOnPg, character for character: same column order, '-'
    // for nulls, a line feed between rows. The date is cut to ten characters to match the server's
    // YYYY-MM-DD.
    std::string recordedOnLite() {
        lite->exec("DELETE FROM temp.VELOR_FIS_INCONSISTENCIA_CONTABILIZACAO");
        servertest::scalar(*lite,
                           "SELECT VELOR_FIS_PKG_INCONSISTENCIA_CONTABIL_GRAVA_INCONSISTENCIA()");
        return servertest::scalar(
            *lite,
            "SELECT group_concat(r, char(10)) FROM (SELECT CODIGO_EMPRESA || '|' || "
            "IFNULL(substr(DATA, 1, 10), '-') || '|' || IFNULL(CHAVE, '-') || '|' || ESPECIE || "
            "'|' || DOCUMENTO || '|' || DESCRICAO_ERRO r FROM "
            "temp.VELOR_FIS_INCONSISTENCIA_CONTABILIZACAO ORDER BY rowid)");
    }
};

}  // namespace

TEST_F(PgPosting, RefusedEntriesKeepNothingAndLeaveTheSameInconsistencies) {
    // An accepted entry comes first, so the refused ones meet books with rows and totals that they
    // could spoil.
    ASSERT_EQ(
        postBoth({1, "2024-02-01", 1, "aceito", {{caixa, {}, 'D', 1000}, {banco, {}, 'C', 1000}}}),
        "");
    // Taken once, before the loop: a trace left by one case also fails the cases after it.
    const std::int64_t before = pgRows();
    const std::string totals = pgTotals();

    struct Case {
        const char* name;
        std::string day;
        std::vector<PostingItem> items;
    };
    // Apart from the cases that combine problems, an entry has one fault and is otherwise in
    // order, so the fault named is what gets it refused. In the first case the sides differ by a
    // single cent, 10.00 against 9.99. The good-and-bad case balances, 3.00 + 2.00 against 5.00,
    // and fails for its inactive account.
    const std::vector<Case> cases = {
        {"debits differ", "2024-02-10", {{caixa, {}, 'D', 1000}, {banco, {}, 'C', 999}}},
        {"no items", "2024-02-10", {}},
        {"unknown account", "2024-02-10", {{caixa, {}, 'D', 500}, {99999, {}, 'C', 500}}},
        {"inactive account", "2024-02-10", {{caixa, {}, 'D', 500}, {inativa, {}, 'C', 500}}},
        {"account with sub-accounts",
         "2024-02-10",
         {{sintetica, {}, 'D', 500}, {banco, {}, 'C', 500}}},
        {"other company's account", "2024-02-10", {{alheia, {}, 'D', 500}, {banco, {}, 'C', 500}}},
        {"closed period", "2023-12-31", {{caixa, {}, 'D', 500}, {banco, {}, 'C', 500}}},
        {"invalid date", "2024-02-30", {{caixa, {}, 'D', 500}, {banco, {}, 'C', 500}}},
        {"not a date", "10/02/2024", {{caixa, {}, 'D', 500}, {banco, {}, 'C', 500}}},
        {"unknown branch", "2024-02-10", {{caixa, 77, 'D', 500}, {banco, {}, 'C', 500}}},
        {"zero and negative amounts", "2024-02-10", {{caixa, {}, 'D', 0}, {banco, {}, 'C', -5}}},
        {"bad side", "2024-02-10", {{caixa, {}, 'X', 500}, {banco, {}, 'C', 500}}},
        {"one bad item among good ones",
         "2024-02-10",
         {{caixa, {}, 'D', 300}, {banco, {}, 'D', 200}, {inativa, 5, 'C', 500}}},
        {"several problems at once",
         "2023-11-15",
         {{inativa, {}, 'D', 500}, {sintetica, {}, 'C', 400}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The caller sees the same general error in each case; what was wrong is read from the
        // recorded problems below.
        EXPECT_EQ(postBoth({1, k.day, 1, std::string("doc ") + k.name, k.items}),
                  server::kCtbOnlineError);
        EXPECT_EQ(pgRows(), before);
        EXPECT_EQ(pgTotals(), totals);
        const std::string recorded = recordedOnPg();
        EXPECT_EQ(recorded, recordedOnLite());
        // Two engines that recorded nothing would also agree, so at least one problem line is
        // required.
        EXPECT_NE(recorded.find("|LANCAMENTO|"), std::string::npos);
    }

    // By hand, the last case: the entry's date, the whole-entry problems without a key, the
    // items' problems under their number.
    EXPECT_EQ(recordedOnPg(),
              "1|2023-11-15|-|LANCAMENTO|doc several problems at once|Data 15/11/2023 em período "
              "encerrado (encerrado até 31/12/2023)\n"
              "1|2023-11-15|1|LANCAMENTO|Conta " +
                  std::to_string(inativa) +
                  "|Conta contábil 1.1.03 inativa\n"
                  "1|2023-11-15|2|LANCAMENTO|Conta " +
                  std::to_string(sintetica) +
                  "|Conta contábil 1.2 possui contas subordinadas\n"
                  "1|2023-11-15|-|LANCAMENTO|doc several problems at once|Total de débitos "
                  "(5,00) diferente do total de créditos (4,00)");
}

// The same bound as the embedded engine's, R$ 10.000.000.000.000,00, for one item, one day's
// debits or credits of an account and an account's balance; a refused entry keeps nothing.
TEST_F(PgPosting, AmountsBeyondTheLimitAreRefusedLikeOnTheEmbeddedEngine) {
    // In cents, as items are posted: 10^15 cents are 10^13 reais, far inside the range of a 64-bit
    // integer.
    const std::int64_t limit = 1'000'000'000'000'000;  // cents
    ASSERT_EQ(
        postBoth(
            {1, "2024-02-10", 1, "no limite", {{caixa, {}, 'D', limit}, {banco, {}, 'C', limit}}}),
        "");
    // The previous balance leaves out the day asked for, so the 11th is the first day that shows
    // the entry of the 10th. The last argument is the branch id plus one, so 1 is the head office.
    EXPECT_EQ(onPg("velor_fis.pkg_conta_contabil_saldo_anterior",
                   std::to_string(caixa) + ", '2024-02-11', 1"),
              "10000000000000.00");
    // Taken with caixa at exactly the limit in debit and banco at the limit in credit; the cases
    // below start from there.
    const std::int64_t before = pgRows();
    const std::string totals = pgTotals();
    struct Case {
        const char* name;
        std::string day;
        std::vector<PostingItem> items;
        std::string problems;  // as recorded: the description of each, in order
    };
    const std::string caixaDoc = "Conta " + std::to_string(caixa),
                      bancoDoc = "Conta " + std::to_string(banco);
    // Each case is built to record one kind of problem. The first reverses the sides, so the
    // balances would end at -0.01 and 0.01 and the item alone is named. The second adds one cent
    // to both sides of each account, so balances stay put while caixa's debits of the day reach
    // limit + 1. The third exceeds the balance with a day total of one cent. The fourth leaves
    // 1.00 on the 5th but pushes the 10th to limit + 1.00, so later balances must be checked too.
    const std::vector<Case> cases = {
        {"one item",
         "2024-02-12",
         {{caixa, {}, 'C', limit + 1}, {banco, {}, 'D', limit + 1}},
         "1|2024-02-12|1|LANCAMENTO|" + caixaDoc +
             "|Valor do item acima do limite de 10000000000000,00: 10000000000000,01\n"
             "1|2024-02-12|2|LANCAMENTO|" +
             bancoDoc + "|Valor do item acima do limite de 10000000000000,00: 10000000000000,01"},
        {"a day's debits",
         "2024-02-10",
         {{banco, {}, 'D', 1}, {caixa, {}, 'C', 1}, {caixa, {}, 'D', 1}, {banco, {}, 'C', 1}},
         "1|2024-02-10|-|LANCAMENTO|" + caixaDoc +
             "|Total do dia da conta contábil 1.1.01 acima do limite de 10000000000000,00\n"
             "1|2024-02-10|-|LANCAMENTO|" +
             bancoDoc +
             "|Total do dia da conta contábil 1.1.02 acima do limite de 10000000000000,00"},
        {"a balance, from the next day on",
         "2024-02-11",
         {{caixa, {}, 'D', 1}, {banco, {}, 'C', 1}},
         "1|2024-02-11|-|LANCAMENTO|" + caixaDoc +
             "|Saldo da conta contábil 1.1.01 acima do limite de 10000000000000,00\n"
             "1|2024-02-11|-|LANCAMENTO|" +
             bancoDoc + "|Saldo da conta contábil 1.1.02 acima do limite de 10000000000000,00"},
        {"a balance, by a back-dated entry",
         "2024-02-05",
         {{caixa, {}, 'D', 100}, {banco, {}, 'C', 100}},
         "1|2024-02-05|-|LANCAMENTO|" + caixaDoc +
             "|Saldo da conta contábil 1.1.01 acima do limite de 10000000000000,00\n"
             "1|2024-02-05|-|LANCAMENTO|" +
             bancoDoc + "|Saldo da conta contábil 1.1.02 acima do limite de 10000000000000,00"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The cases share one database and rely on the earlier ones having changed nothing: a
        // posting that slipped through would move the balances off the limit.
        EXPECT_EQ(postBoth({1, k.day, 1, k.name, k.items}), server::kCtbOnlineError);
        EXPECT_EQ(pgRows(), before);
        EXPECT_EQ(pgTotals(), totals);
        const std::string recorded = recordedOnPg();
        // The server's text is compared with the one written by hand first, then with the embedded
        // engine's, so the same mistake on both engines would still show.
        EXPECT_EQ(recorded, k.problems);
        EXPECT_EQ(recorded, recordedOnLite());
    }
    // At the limit the balance is exact to the cent, and a credit brings it back.
    ASSERT_EQ(postBoth({1, "2024-02-12", 1, "volta", {{banco, {}, 'D', 1}, {caixa, {}, 'C', 1}}}),
              "");
    // One cent below the limit: 10000000000000.00 - 0.01. The credit is dated the 12th, so it
    // counts from the 13th on.
    EXPECT_EQ(onPg("velor_fis.pkg_conta_contabil_saldo_anterior",
                   std::to_string(caixa) + ", '2024-02-13', 1"),
              "9999999999999.99");
}

TEST_F(PgPosting, ProblemsStayPastAnAcceptedEntryUntilCleared) {
    EXPECT_EQ(postBoth({1, "2024-02-10", 1, "ruim", {{caixa, {}, 'D', 100}, {banco, {}, 'C', 90}}}),
              server::kCtbOnlineError);
    // The same accounts and day as before, now balanced, so the entry is accepted; it must not
    // wipe the problems of the refusal before it.
    EXPECT_EQ(postBoth({1, "2024-02-10", 1, "bom", {{caixa, {}, 'D', 100}, {banco, {}, 'C', 100}}}),
              "");
    // The amounts are those of the refused entry, 100 and 90 cents, which proves that the lines
    // come from it.
    EXPECT_NE(recordedOnPg().find("Total de débitos (1,00) diferente do total de créditos (0,90)"),
              std::string::npos);
    // Clears the session's list, not the table: recordedOnPg empties the table on its own, so
    // "NULL" below means that nothing was left to write.
    pg->exec("SELECT velor_fis.pkg_inconsistencia_contabil_zera_inconsistencia()");
    EXPECT_EQ(recordedOnPg(), "NULL");
    // A refusal replaces what an earlier one left.
    EXPECT_EQ(postBoth({1, "2024-02-10", 1, "um", {{caixa, {}, 'D', 100}}}),
              server::kCtbOnlineError);
    EXPECT_EQ(postBoth({1, "2024-02-10", 1, "dois", {}}), server::kCtbOnlineError);
    // An exact match, not a search: the one-sided entry "um" must have left no line behind.
    EXPECT_EQ(recordedOnPg(), "1|2024-02-10|-|LANCAMENTO|dois|Lançamento sem itens");
}

// Four sessions post at once, to the same accounts and days of both sites, some entries
// dated before days that already have movement; afterwards every entry is there and the
// day totals and running balances equal sums over the journal.
TEST_F(PgPosting, ConcurrentSessionsKeepTheTotalsEqualToTheJournal) {
    // The final count is checked as 4 x 100 = 400 entries, so the journal must be empty when the
    // test starts.
    constexpr int kSessions = 4, kEntries = 100;
    const std::vector<std::int64_t> debit = {caixa, banco, clientes};
    const std::vector<std::int64_t> credit = {fornecedores, caixa, banco};
    // Sized before the threads start; each writes its own element alone, and the main thread reads
    // them after the joins.
    std::vector<std::string> errors(kSessions);
    std::vector<std::thread> threads;
    for (int s = 0; s < kSessions; ++s) {
        threads.emplace_back([&, s] {
            try {
                // Each thread opens a session of its own, so the postings run in separate server
                // sessions and the fixture's connection stays free for the checks.
                auto c = pgtest::session(*db);
                for (int i = 0; i < kEntries; ++i) {
                    // About a third of the entries go to branch 5, the rest to no branch; adding s
                    // makes the sessions differ in which ones.
                    const std::optional<std::int64_t> site =
                        (i + s) % 3 == 0 ? std::optional<std::int64_t>(5) : std::nullopt;
                    // Between 1 and 100000 cents, so no amount is zero; i = 1 in session 0 gives 1
                    // + 104729 % 100000 = 4730, or 47.30.
                    const std::int64_t cents = 1 + (s * 7919 + i * 104729) % 100000;
                    // Days move backwards and forwards over the month.
                    const int day = 1 + (i * 7 + s * 11) % 28;
                    server::pg::post(
                        *c, {1,
                             "2024-02-" + std::string(day < 10 ? "0" : "") + std::to_string(day),
                             1,
                             "sessão " + std::to_string(s),
                             {{debit[static_cast<size_t>(i % 3)], site, 'D', cents},
                              {credit[static_cast<size_t>((i + 1) % 3)], site, 'C', cents}}});
                }
            } catch (const std::exception& e) {
                errors[static_cast<size_t>(s)] = e.what();
            }
        });
    }
    for (auto& t : threads) t.join();
    for (const auto& e : errors) EXPECT_EQ(e, "");

    EXPECT_EQ(pg->scalar("SELECT count(*) FROM velor_fis.lancamento_contabil"),
              std::to_string(kSessions * kEntries));
    // Day totals recomputed from the items per account, branch and date. nullif folds branch 0
    // into null, the form in which saldo_conta is expected to keep the head office.
    const std::string journal =
        "SELECT i.codigo_conta_contabil, nullif(i.id_filial, 0) AS filial, l.data, "
        "sum(CASE WHEN i.tipo = 'D' THEN i.valor ELSE 0 END) AS d, "
        "sum(CASE WHEN i.tipo = 'C' THEN i.valor ELSE 0 END) AS c "
        "FROM velor_fis.item_lancamento_contabil i JOIN velor_fis.lancamento_contabil l "
        "USING (id_lancamento_contabil) GROUP BY 1, 2, 3";
    const std::string totals =
        "SELECT codigo_conta_contabil, id_filial, data, total_debito, total_credito FROM "
        "velor_fis.saldo_conta";
    // Both directions are needed: this one finds totals of the journal that the table lacks or has
    // wrong, the next finds rows of the table that the journal does not support.
    EXPECT_EQ(pg->scalar("SELECT count(*) FROM ((" + journal + ") EXCEPT (" + totals + ")) x"),
              "0");
    EXPECT_EQ(pg->scalar("SELECT count(*) FROM ((" + totals + ") EXCEPT (" + journal + ")) x"),
              "0");
    // Each running balance is the sum of the day totals up to its day.
    EXPECT_EQ(
        pg->scalar("SELECT count(*) FROM velor_fis.saldo_acumulado a WHERE a.saldo <> (SELECT "
                   "coalesce(sum(s.total_debito - s.total_credito), 0) FROM velor_fis.saldo_conta "
                   "s WHERE s.codigo_conta_contabil = a.codigo_conta_contabil AND "
                   "coalesce(s.id_filial, 0) + 1 = a.filial AND s.data::date <= a.dia)"),
        "0");
    // A balance row is expected just for the days on which debits and credits differ. The
    // comparison above looks at existing rows alone, so this count is what shows a missing or a
    // surplus one.
    EXPECT_EQ(pg->scalar("SELECT count(*) FROM velor_fis.saldo_acumulado"),
              pg->scalar("SELECT count(*) FROM (SELECT DISTINCT codigo_conta_contabil, id_filial, "
                         "data FROM velor_fis.saldo_conta WHERE total_debito <> total_credito) x"));
    // And the previous balance after the last day is the journal's sum per account and site.
    EXPECT_EQ(
        pg->scalar("SELECT count(*) FROM (SELECT i.codigo_conta_contabil AS conta, "
                   "coalesce(i.id_filial, 0) + 1 AS arg, sum(CASE WHEN i.tipo = 'D' THEN i.valor "
                   "ELSE -i.valor END) AS total FROM velor_fis.item_lancamento_contabil i GROUP BY "
                   "1, 2) j WHERE velor_fis.pkg_conta_contabil_saldo_anterior(j.conta, "
                   "'2024-03-01', j.arg) <> j.total"),
        "0");
}

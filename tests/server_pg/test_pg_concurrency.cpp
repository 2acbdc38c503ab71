// Many sessions at once on one PostgreSQL demo: eight sessions run trial balances of March
// 2024 with different branch sets (the command line, one process and connection each) while
// two others post entries into April, some to the same accounts and days. Every trial
// balance equals the same run done alone; afterwards every posting is there and SALDO_CONTA
// and the running balances equal the journal.
#include <sys/wait.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "tests/server_pg/PgFixture.h"

using pgtest::TempPgDatabase;

namespace {

// A run that could not start or was ended by a signal has status -1, which is no normal exit code,
// so the checks for 0 fail for it too.
struct Output {
    int status = -1;
    std::string text;
};

// Runs `balancete trial-balance --csv` for March 2024 of company 1 on DB.
Output trialBalance(const std::string& url, const std::string& filiais, bool semEncerramento) {
    // The URL stands in single quotes for the shell; the branch lists passed here are digits and
    // commas and need none. Standard error joins the text, so a failed run shows its message in
    // the assertion.
    const std::string cmd = std::string("'") + VELOR_BALANCETE + "' trial-balance --db '" + url +
                            "' --empresa 1 --filiais " + filiais + " --mes 3 --ano 2024 --csv" +
                            (semEncerramento ? " --sem-encerramento" : "") + " 2>&1";
    Output out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.text.append(buf, n);
    // pclose waits for the process and returns a wait status, not the exit code, hence the two
    // macros.
    const int rc = pclose(p);
    out.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

}  // namespace

TEST(PgConcurrency, TrialBalancesStayExactWhileTwoSessionsPost) {
    // Declared before the connections and threads, so it is destroyed after them and the database
    // is dropped last.
    TempPgDatabase db("velor_demo");
    struct Run {
        const char* filiais;
        bool semEncerramento;
    };
    // The seven non-empty sets of branches 0, 1 and 2, then one with 3 added; the closing flag
    // alternates from run to run.
    const std::vector<Run> runs = {{"0", false},     {"1", true},      {"2", false},
                                   {"0,1", true},    {"0,2", false},   {"1,2", true},
                                   {"0,1,2", false}, {"0,1,2,3", true}};
    // Each run alone first.
    std::vector<std::string> alone;
    // These reference texts must be taken before the posting threads start. The line count keeps
    // an almost empty report from passing as a reference.
    for (const Run& r : runs) {
        const Output o = trialBalance(db.url(), r.filiais, r.semEncerramento);
        ASSERT_EQ(o.status, 0) << o.text;
        ASSERT_GT(std::count(o.text.begin(), o.text.end(), '\n'), 20) << o.text;
        alone.push_back(o.text);
    }

    auto admin = pgtest::session(db);
    // The demo already holds entries, so the final count is compared with this one plus the new
    // postings.
    const std::int64_t entriesBefore =
        std::stoll(admin->scalar("SELECT count(*) FROM velor_fis.lancamento_contabil"));
    std::vector<std::int64_t> accounts;
    for (const auto& row : admin->query(
             "SELECT codigo_conta_contabil FROM velor_fis.conta_contabil WHERE codigo_empresa = 1 "
             "AND ativa = 1 AND velor_fis.pkg_conta_contabil_possui_filhos(codigo_conta_contabil) "
             "= 0 ORDER BY classificacao LIMIT 5"))
        accounts.push_back(std::stoll(row[0]));
    // The posting loop indexes this list with i % 5, so fewer than five accounts would read past
    // its end.
    ASSERT_EQ(accounts.size(), 5u);
    const std::string branchIds = admin->scalar(
        "SELECT string_agg(id_filial::text, ',') FROM velor_fis.filial WHERE "
        "codigo_empresa = 1 AND codigo_filial IN (1, 2)");
    ASSERT_FALSE(branchIds.empty());
    const std::int64_t branch1 = std::stoll(branchIds.substr(0, branchIds.find(',')));

    // Two posting sessions, running until the trial balances are done (at least 25 entries
    // each); both post to the same accounts and days of April.
    std::atomic<bool> readersDone{false};
    // Both outer vectors get their size before the threads start, and each thread touches just its
    // own element s, so no lock is needed. The main thread reads them after the joins.
    std::vector<std::vector<std::int64_t>> posted(2);
    std::vector<std::int64_t> cents(2, 0);
    std::vector<std::string> postErrors(2);
    std::vector<std::thread> posters;
    for (int s = 0; s < 2; ++s) {
        posters.emplace_back([&, s] {
            try {
                auto c = pgtest::session(db);
                // At least 25 entries per session even if the readers finish early, which is where
                // the later minimum of 50 comes from.
                for (int i = 0; i < 25 || !readersDone; ++i) {
                    // Days stay within 1 to 10 and the sessions meet on them: i = 3 gives day 10
                    // for session 0 and day 1 for session 1, the day session 0 used at i = 0.
                    const int day = 1 + (i * 3 + s) % 10;
                    // Cents from 100 to 500099, so no amount is zero; i = 1 in session 1 gives 100
                    // + 7919 + 31 = 8050, or 80.50.
                    const std::int64_t v = 100 + (i * 7919 + s * 31) % 500000;
                    const std::optional<std::int64_t> site =
                        i % 3 == 0 ? std::optional<std::int64_t>(branch1) : std::nullopt;
                    // The id is stored once post has returned, so a posting that throws is not
                    // counted. Debit and credit accounts lie two places apart in a list of five
                    // and thus differ.
                    posted[static_cast<size_t>(s)].push_back(server::pg::post(
                        *c,
                        {1,
                         "2024-04-" + std::string(day < 10 ? "0" : "") + std::to_string(day),
                         1,
                         "Lançamento concorrente " + std::to_string(s) + "/" + std::to_string(i),
                         {{accounts[static_cast<size_t>(i % 5)], site, 'D', v},
                          {accounts[static_cast<size_t>((i + 2) % 5)], site, 'C', v}}}));
                    cents[static_cast<size_t>(s)] += v;
                }
            } catch (const std::exception& e) {
                // An exception leaving a thread function would end the whole process, so its text
                // is kept and checked after the joins.
                postErrors[static_cast<size_t>(s)] = e.what();
            }
        });
    }
    // Eight reading sessions, each running its trial balance three times.
    std::vector<std::vector<Output>> seen(runs.size());
    std::vector<std::thread> readers;
    for (size_t r = 0; r < runs.size(); ++r) {
        readers.emplace_back([&, r] {
            for (int k = 0; k < 3; ++k)
                seen[r].push_back(trialBalance(db.url(), runs[r].filiais, runs[r].semEncerramento));
        });
    }
    // The order matters: the posters loop until the flag is set, so joining them before setting it
    // would hang. No ASSERT may stand between starting and joining the threads, as its early
    // return would destroy joinable threads and terminate the program.
    for (auto& t : readers) t.join();
    readersDone = true;
    for (auto& t : posters) t.join();

    for (size_t r = 0; r < runs.size(); ++r) {
        ASSERT_EQ(seen[r].size(), 3u);
        for (const Output& o : seen[r]) {
            EXPECT_EQ(o.status, 0) << runs[r].filiais;
            EXPECT_EQ(o.text, alone[r]) << "branches " << runs[r].filiais;
        }
    }
    for (const auto& e : postErrors) EXPECT_EQ(e, "");

    // Every posting is there, with its amounts.
    std::int64_t count = 0, totalCents = 0;
    std::string ids;
    for (int s = 0; s < 2; ++s) {
        count += static_cast<std::int64_t>(posted[static_cast<size_t>(s)].size());
        // One side is enough, since debit and credit of an entry carry the same amount.
        totalCents += cents[static_cast<size_t>(s)];
        for (std::int64_t id : posted[static_cast<size_t>(s)])
            ids += (ids.empty() ? "" : ",") + std::to_string(id);
    }
    EXPECT_GE(count, 50);
    EXPECT_EQ(admin->scalar("SELECT count(*) FROM velor_fis.lancamento_contabil"),
              std::to_string(entriesBefore + count));
    // Each entry has one debit item, so the item count equals the entry count. Amounts have two
    // decimals and keep them when multiplied by 100: debits of 1.00 and 80.50 give "2/8150.00".
    EXPECT_EQ(admin->scalar("SELECT count(*) || '/' || sum(valor) * 100 FROM "
                            "velor_fis.item_lancamento_contabil WHERE tipo = 'D' AND "
                            "id_lancamento_contabil = ANY ('{" +
                            ids + "}'::bigint[])"),
              std::to_string(count) + "/" + std::to_string(totalCents) + ".00");
    // SALDO_CONTA equals the journal, and each running balance the day totals up to its day.
    const std::string journal =
        "SELECT i.codigo_conta_contabil, nullif(i.id_filial, 0), l.data, sum(CASE WHEN i.tipo = "
        "'D' THEN i.valor ELSE 0 END), sum(CASE WHEN i.tipo = 'C' THEN i.valor ELSE 0 END) FROM "
        "velor_fis.item_lancamento_contabil i JOIN velor_fis.lancamento_contabil l USING "
        "(id_lancamento_contabil) GROUP BY 1, 2, 3";
    const std::string totals =
        "SELECT codigo_conta_contabil, id_filial, data, total_debito, total_credito FROM "
        "velor_fis.saldo_conta";
    // EXCEPT is run in both directions, since one alone misses rows that exist just on the other
    // side. It treats nulls as equal, so head-office rows match once nullif has turned branch 0
    // into null.
    EXPECT_EQ(admin->scalar("SELECT count(*) FROM ((" + journal + ") EXCEPT (" + totals + ")) x"),
              "0");
    EXPECT_EQ(admin->scalar("SELECT count(*) FROM ((" + totals + ") EXCEPT (" + journal + ")) x"),
              "0");
    // saldo_acumulado numbers branches from 1: no branch is 1 and id 5 is 6. The window sum adds
    // the day totals per account and branch up to the row's date.
    EXPECT_EQ(
        admin->scalar("SELECT count(*) FROM (SELECT a.saldo, sum(s.total_debito - s.total_credito) "
                      "OVER (PARTITION BY s.codigo_conta_contabil, s.id_filial ORDER BY s.data) AS "
                      "acumulado FROM velor_fis.saldo_conta s JOIN velor_fis.saldo_acumulado a ON "
                      "a.codigo_conta_contabil = s.codigo_conta_contabil AND a.filial = "
                      "coalesce(s.id_filial, 0) + 1 AND a.dia = s.data::date WHERE "
                      "s.codigo_conta_contabil = ANY ('{" +
                      [&] {
                          std::string a;
                          for (std::int64_t x : accounts)
                              a += (a.empty() ? "" : ",") + std::to_string(x);
                          return a;
                      }() +
                      "}'::bigint[])) x WHERE saldo <> acumulado"),
        "0");
}

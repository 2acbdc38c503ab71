// One run, one state of the books: while another process posts entries, a run reads the
// books as they stood when it began, on a database file, on a server and on a hot standby
// of that server (the postings go to its primary and stream in while the run reads).
// The access layer's run is shown with one posting made between two readings of the same
// run; the command line's comparative and ECD with a process posting all the time.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "platform/db/DB.h"
#include "server/PgServer.h"
#include "server/Posting.h"
#include "server/Seed.h"
#include "tests/server_pg/PgFixture.h"
#include "tests/support/Cli.h"

namespace {

enum class Where { File, Server, Standby };

std::string standbyState(const char* file) {
    std::ifstream in(std::string(VELOR_PG_STANDBY_STATE_DIR) + "/" + file);
    std::string url;
    if (!in || !std::getline(in, url) || url.empty())
        throw std::runtime_error("no standby: run the test through ctest (fixture pg_standby)");
    return url;
}

std::string withDatabase(const std::string& url, const std::string& database) {
    return url.substr(0, url.rfind('/') + 1) + database;
}

// The demo books at one place: what a run reads (READ) and where postings go (WRITE: the
// same database, or the standby's primary).
class Books {
  public:
    explicit Books(Where where) : m_where(where) {
        if (where == Where::File) {
            m_file = m_dir.filePath(QStringLiteral("demo.db")).toStdString();
            server::seedFile(m_file);
            m_read = m_write = m_file;
        } else if (where == Where::Server) {
            m_server = std::make_unique<pgtest::TempPgDatabase>("velor_demo");
            m_read = m_write = m_server->url();
        } else {
            // A database of its own on the standby's primary, which streams to the standby.
            m_name = "one_state_" + std::to_string(::getpid());
            m_primaryAdmin = standbyState("url");
            server::pg::PgConnection admin(m_primaryAdmin);
            admin.exec("DROP DATABASE IF EXISTS " + m_name + " WITH (FORCE)");
            admin.exec("CREATE DATABASE " + m_name + " TEMPLATE velor_demo");
            m_write = withDatabase(m_primaryAdmin, m_name);
            m_read = withDatabase(standbyState("standby_url"), m_name);
            waitForStandby([this] {
                server::pg::PgConnection c(m_read);
                c.exec("SELECT velor.abre_sessao()");
                return true;
            });
        }
    }
    ~Books() {
        if (m_where != Where::Standby) return;
        try {
            server::pg::PgConnection admin(m_primaryAdmin);
            admin.exec("DROP DATABASE IF EXISTS " + m_name + " WITH (FORCE)");
        } catch (...) {
        }
    }
    const std::string& read() const { return m_read; }
    Where where() const { return m_where; }

    // Posts entries on the books from a process of its own (this program, running the
    // writer below) until stopWriter().
    void startWriter(std::int64_t debit, std::int64_t credit, int entries = 0) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VELOR_WRITER"),
                   QStringLiteral("%1 %2 %3 %4 %5")
                       .arg(m_where == Where::File ? "file" : "server")
                       .arg(debit)
                       .arg(credit)
                       .arg(entries)
                       .arg(QString::fromStdString(m_write)));
        m_writer = std::make_unique<QProcess>();
        m_writer->setProcessEnvironment(env);
        m_writer->start(QStringLiteral("/proc/self/exe"),
                        {QStringLiteral("--gtest_filter=Writer.PostsUntilItsInputEnds")});
        ASSERT_TRUE(m_writer->waitForStarted());
        // Its first entry is in before the run starts.
        ASSERT_TRUE(m_writer->waitForReadyRead(60000))
            << m_writer->readAllStandardError().toStdString();
    }
    // Stops the writer; true when it posted and ended without an error.
    bool stopWriter() {
        m_writer->closeWriteChannel();
        const bool ended = m_writer->waitForFinished(60000);
        const QByteArray out = m_writer->readAllStandardOutput();
        EXPECT_TRUE(ended && m_writer->exitStatus() == QProcess::NormalExit &&
                    m_writer->exitCode() == 0)
            << out.toStdString() << m_writer->readAllStandardError().toStdString();
        return ended && m_writer->exitCode() == 0 && out.contains("posted");
    }
    // Posts one entry from a process of its own and waits for it (and, on the standby, for
    // the standby to have it: SEEN says so).
    void postOnce(std::int64_t debit, std::int64_t credit, const std::function<bool()>& seen) {
        startWriter(debit, credit, 1);
        ASSERT_TRUE(stopWriter());
        if (m_where == Where::Standby) waitForStandby(seen);
    }

  private:
    void waitForStandby(const std::function<bool()>& seen) {
        for (int i = 0; i < 600; ++i) {
            try {
                if (seen()) return;
            } catch (const std::exception&) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        FAIL() << "the standby did not take the primary's changes in 60 s";
    }

    Where m_where;
    QTemporaryDir m_dir;
    std::string m_file, m_read, m_write, m_name, m_primaryAdmin;
    std::unique_ptr<pgtest::TempPgDatabase> m_server;
    std::unique_ptr<QProcess> m_writer;
};

const char* label(Where w) {
    return w == Where::File ? "file" : w == Where::Server ? "server" : "standby";
}

class OneState : public ::testing::TestWithParam<Where> {
  protected:
    void SetUp() override {
        books = std::make_unique<Books>(GetParam());
        database.DatabaseName = QStringLiteral("Data_Base");
        database.Params.Add(QStringLiteral("SERVER NAME=") + QString::fromStdString(books->read()));
        database.Open();
        TQuery q;
        q.SQL.Add(QStringLiteral(
            "SELECT CODIGO_CONTA_CONTABIL FROM VELOR_FIS.CONTA_CONTABIL WHERE CODIGO_EMPRESA = 1 "
            "AND CLASSIFICACAO IN ('1.1.1.01.0001', '1.1.1.01.0002') ORDER BY CLASSIFICACAO"));
        for (q.Open(); !q.Eof(); q.Next()) accounts.push_back(std::llround(q.Fields(0).AsFloat()));
        ASSERT_EQ(accounts.size(), 2u);
    }
    void TearDown() override { database.Close(); }

    // Entries in the journal and the cash account's previous balance on 01/07/2024 (the
    // running balance a month's opening reads), in cents.
    std::pair<long long, long long> state() {
        TQuery q;
        q.SQL.Add(QStringLiteral(
            "SELECT (SELECT COUNT(*) FROM VELOR_FIS.LANCAMENTO_CONTABIL) N, "
            "ROUND(VELOR_FIS.PKG_CONTA_CONTABIL.SALDO_ANTERIOR(:CONTA, TO_DATE('01/07/2024', "
            "'DD/MM/YYYY'), 1, NULL, NULL, NULL) * 100) S FROM DUAL"));
        q.ParamByName(QStringLiteral("CONTA")).SetAsFloat(static_cast<double>(accounts[0]));
        q.Open();
        return {std::llround(q.Fields(0).AsFloat()), std::llround(q.Fields(1).AsFloat())};
    }

    std::unique_ptr<Books> books;
    TDatabase database;
    std::vector<std::int64_t> accounts;
};

}  // namespace

// The writer process the tests start (this program again, with VELOR_WRITER set to
// "file|server DEBIT CREDIT ENTRIES TARGET"): one entry of R$ 10,00 at a time into April to
// June 2024 at the head office, each in its own transaction, until its input ends or it has
// posted ENTRIES (0: no limit); it prints a line after the first entry and "posted N" at the
// end.
TEST(Writer, PostsUntilItsInputEnds) {
    const char* spec = std::getenv("VELOR_WRITER");
    if (!spec) GTEST_SKIP() << "started by the tests below";
    std::istringstream in(spec);
    std::string kind, target;
    std::int64_t debit = 0, credit = 0;
    int entries = 0;
    in >> kind >> debit >> credit >> entries >> target;
    std::unique_ptr<server::Connection> file;
    std::unique_ptr<server::pg::PgConnection> pg;
    if (kind == "file") {
        file = server::Connection::open(target);
    } else {
        pg = std::make_unique<server::pg::PgConnection>(target);
        pg->exec("SELECT velor.abre_sessao()");
    }
    int n = 0;
    for (;;) {
        const server::JournalEntry e{
            1,
            "2024-0" + std::to_string(4 + n % 3) + "-1" + std::to_string(n % 10),
            1,
            "Lançamento durante a leitura",
            {{debit, std::nullopt, 'D', 1000}, {credit, std::nullopt, 'C', 1000}}};
        if (file)
            server::post(*file, e);
        else
            server::pg::post(*pg, e);
        if (++n == 1) std::printf("first entry in\n"), std::fflush(stdout);
        if (n == entries) break;
        pollfd p{0, POLLIN, 0};
        if (::poll(&p, 1, 0) > 0) break;  // the input ended
    }
    std::printf("posted %d\n", n);
}

// A posting committed by another process between two readings of one run is not seen by
// the second; once the run ends, the next reading sees it.
TEST_P(OneState, ARunDoesNotSeeWhatIsPostedWhileItReads) {
    const auto before = state();
    {
        TReadRun run;
        EXPECT_TRUE(run.Started());
        EXPECT_EQ(state(), before);
        books->postOnce(accounts[0], accounts[1], [&] {
            // Seen by a fresh session of the standby: the primary's posting arrived.
            TDatabase other;
            other.DatabaseName = QStringLiteral("Other");
            other.Params.Add(QStringLiteral("SERVER NAME=") +
                             QString::fromStdString(books->read()));
            other.Open();
            TQuery q;
            q.DatabaseName = QStringLiteral("Other");
            q.SQL.Add(QStringLiteral("SELECT COUNT(*) FROM VELOR_FIS.LANCAMENTO_CONTABIL"));
            q.Open();
            return std::llround(q.Fields(0).AsFloat()) == before.first + 1;
        });
        EXPECT_EQ(state(), before) << "the run saw a posting made after it began";
        {
            const TReadRun inner;  // part of the run: starts nothing, ends nothing
            EXPECT_FALSE(inner.Started());
        }
        EXPECT_EQ(state(), before);
    }
    EXPECT_EQ(state(), std::make_pair(before.first + 1, before.second + 1000));
}

// The comparative of January to June and the ECD of 2024 to November, run while a process
// posts into April to June without pause: every run's months chain and every block is
// written, checked by the validator's rules.
TEST_P(OneState, ComparativeAndEcdWhileAnotherProcessPosts) {
    database.Close();
    QTemporaryDir out;
    const QString db = QString::fromStdString(books->read());
    books->startWriter(accounts[0], accounts[1]);
    std::vector<testcli::Run> runs;
    for (int i = 0; i < 2; ++i)
        runs.push_back(
            testcli::balancete({"trial-balance", "--db", db, "--empresa", "1", "--filiais", "0,1,2",
                                "--de", "01/2024", "--ate", "06/2024", "--check", "--csv"}));
    runs.push_back(
        testcli::balancete({"ecd", "--db", db, "--empresa", "1", "--ano", "2024", "--ate", "11",
                            "--saida", out.filePath(QStringLiteral("ecd.txt"))}));
    EXPECT_TRUE(books->stopWriter());
    for (const testcli::Run& r : runs)
        EXPECT_EQ(r.exitCode, 0) << label(GetParam()) << "\n" << r.err.toStdString();
}

// The standby's cases run in a program of their own, beside the standby's fixture.
#ifdef VELOR_ONE_STATE_STANDBY
INSTANTIATE_TEST_SUITE_P(Engines, OneState, ::testing::Values(Where::Standby),
                         [](const auto& info) { return std::string(label(info.param)); });
#else
INSTANTIATE_TEST_SUITE_P(Engines, OneState, ::testing::Values(Where::File, Where::Server),
                         [](const auto& info) { return std::string(label(info.param)); });
#endif

// The command line on both engines: the demo made by `balancete seed` in a file and on the
// test cluster's server gives byte-identical `trial-balance --csv` output for every month
// of the demo and both closing modes, and `report --pdf` pages with the same text (the
// time of issue in the footer masked, as the two runs need not share a minute). A server
// that cannot be reached, or a database without the schema, ends with a Portuguese message
// that names the server and never shows its password.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <filesystem>

#include "tests/server_pg/Engines.h"
#include "tests/support/Cli.h"
#include "tests/support/Demo.h"
#include "tests/support/Pdf.h"
#include "tests/trial_balance/Ledger.h"

namespace {

using Output = testcli::Run;

Output balancete(const QStringList& args) { return testcli::balancete(args); }

// The text of PDF with the time of issue masked, in the same width.
QString pdfText(const QString& pdf) {
    QString text = testsupport::pdfText(pdf);
    static const QRegularExpression issued(
        QStringLiteral("Emissão: \\d{2}/\\d{2}/\\d{4} \\d{2}:\\d{2}"));
    EXPECT_TRUE(text.contains(issued)) << text.left(2000).toStdString();
    return text.replace(issued, QStringLiteral("Emissão: DD/MM/AAAA hh:mm"));
}

class BothEnginesCommand : public ::testing::Test {
  protected:
    const QString file = QString::fromStdString(testsupport::demoFile());
};

QStringList request(const QString& db, int month, int year, bool closing) {
    QStringList a{"--db",      db,
                  "--empresa", "1",
                  "--filiais", "0,1,2",
                  "--mes",     QString::number(month),
                  "--ano",     QString::number(year)};
    if (!closing) a << "--sem-encerramento";
    return a;
}

TEST_F(BothEnginesCommand, CsvIsByteIdenticalForEveryMonthAndBothClosingModes) {
    pgtest::TempPgDatabase server("velor_demo");
    const QString url = QString::fromStdString(server.url());
    int compared = 0;
    for (int year = 2023; year <= 2025; ++year)
        for (int month = 1; month <= 12 && (year < 2025 || month == 1); ++month)
            for (bool closing : {true, false}) {
                SCOPED_TRACE(std::to_string(month) + "/" + std::to_string(year) +
                             (closing ? "" : " sem encerramento"));
                QStringList lite = request(file, month, year, closing),
                            pg = request(url, month, year, closing);
                lite.prepend("trial-balance");
                pg.prepend("trial-balance");
                lite << "--csv";
                pg << "--csv";
                const Output a = balancete(lite), b = balancete(pg);
                ASSERT_EQ(a.exitCode, 0) << a.err.toStdString();
                ASSERT_EQ(b.exitCode, 0) << b.err.toStdString();
                EXPECT_GT(a.bytes.count('\n'), 50);
                EXPECT_EQ(a.bytes.toStdString(), b.bytes.toStdString());
                ++compared;
            }
    EXPECT_EQ(compared, 50);
}

TEST_F(BothEnginesCommand, ReportPdfShowsTheSameText) {
    pgtest::TempPgDatabase server("velor_demo");
    const QString url = QString::fromStdString(server.url());
    QTemporaryDir out;
    for (const auto& [month, closing] : {std::pair{3, true}, {3, false}, {12, true}, {1, false}}) {
        SCOPED_TRACE(std::to_string(month) + (closing ? "" : " sem encerramento"));
        const QString a = out.filePath("sqlite.pdf"), b = out.filePath("pg.pdf");
        QStringList lite = request(file, month, 2024, closing),
                    pg = request(url, month, 2024, closing);
        lite.prepend("report");
        pg.prepend("report");
        lite << "--pdf" << a;
        pg << "--pdf" << b;
        const Output ra = balancete(lite), rb = balancete(pg);
        ASSERT_EQ(ra.exitCode, 0) << ra.err.toStdString();
        ASSERT_EQ(rb.exitCode, 0) << rb.err.toStdString();
        const QString ta = pdfText(a), tb = pdfText(b);
        EXPECT_TRUE(ta.contains(QStringLiteral("Balancete")) ||
                    ta.contains(QStringLiteral("BALANCETE")));
        // The user line names the connected user: VELOR on both.
        EXPECT_EQ(ta.toStdString(), tb.toStdString());
    }
}

namespace {

// A port that takes connections and never answers them: the system completes them in the
// listen queue, and nothing ever reads.
class SilentServer {
  public:
    SilentServer() {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        EXPECT_EQ(::listen(m_fd, 16), 0);
        socklen_t len = sizeof addr;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
    }
    ~SilentServer() { ::close(m_fd); }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;
    int port() const { return m_port; }

  private:
    int m_fd = -1;
    int m_port = 0;
};

}  // namespace

TEST_F(BothEnginesCommand, WrongServersGiveAPortugueseMessageNamingTheServer) {
    pgtest::TempPgDatabase empty;  // the schema's template has no rows and no user
    SilentServer silent;
    const std::string admin = pgtest::adminUrl();
    const std::string port =
        admin.substr(admin.rfind(':') + 1, admin.rfind('/') - admin.rfind(':') - 1);
    struct Case {
        QString db;
        QString says;   // part of the message
        QString names;  // the server as the message names it
    } cases[] = {
        // nothing listens there
        {"postgresql://velor:s3gr3d0@127.0.0.1:1/velor", "Não foi possível conectar",
         "velor@127.0.0.1:1/velor"},
        // a database that does not exist
        {QString::fromStdString("host=127.0.0.1 port=" + port +
                                " dbname=nao_existe user=velor password=s3gr3d0"),
         "Não foi possível conectar",
         "velor@127.0.0.1:" + QString::fromStdString(port) + "/nao_existe"},
        // a database without this system's schema
        {QString::fromStdString(pgtest::urlFor("postgres")),
         "não é um banco de dados deste sistema", "/postgres"},
        // a server that accepts the connection and never answers: the address's wait
        {QStringLiteral("postgresql://velor:s3gr3d0@127.0.0.1:%1/velor?connect_timeout=2")
             .arg(silent.port()),
         "não respondeu em 2 segundos",
         QStringLiteral("velor@127.0.0.1:%1/velor").arg(silent.port())},
        // ... and the default wait when the address sets none
        {QStringLiteral("host=127.0.0.1 port=%1 dbname=velor user=velor password=s3gr3d0")
             .arg(silent.port()),
         QStringLiteral("não respondeu em %1 segundos")
             .arg(server::pg::PgConnection::kDefaultConnectTimeout),
         QStringLiteral("velor@127.0.0.1:%1/velor").arg(silent.port())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.db.toStdString());
        const Output r = balancete({"trial-balance", "--db", c.db, "--empresa", "1", "--filiais",
                                    "0", "--mes", "3", "--ano", "2024"});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains(c.says)) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.names)) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains("s3gr3d0")) << r.err.toStdString();
        EXPECT_TRUE(r.bytes.isEmpty());
    }
}

// A wait of 0, which alone would be no limit, is bounded: here by PGCONNECT_TIMEOUT.
TEST_F(BothEnginesCommand, AConnectTimeoutOfZeroIsBounded) {
    SilentServer silent;
    qputenv("PGCONNECT_TIMEOUT", "2");
    const Output r =
        balancete({"trial-balance", "--db",
                   QStringLiteral("postgresql://velor@127.0.0.1:%1/velor?connect_timeout=0")
                       .arg(silent.port()),
                   "--empresa", "1", "--filiais", "0", "--mes", "3", "--ano", "2024"});
    qunsetenv("PGCONNECT_TIMEOUT");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("não respondeu em 2 segundos")) << r.err.toStdString();
}

// An address that cannot be read never shows its password, in any command.
TEST_F(BothEnginesCommand, AnUnreadableAddressIsShownWithoutItsPassword) {
    const QString targets[] = {
        QStringLiteral("postgresql://velor:s3gr3d0@[::1:5432/x"),
        QStringLiteral("postgresql://velor:s3gr%zz3d0@127.0.0.1:5432/x"),
        QStringLiteral("postgresql://velor@127.0.0.1:5432/x?password=s3gr3d0&port=[x"),
        QStringLiteral("host=127.0.0.1 password=s3gr3d0 dbname='x"),
    };
    for (const QString& target : targets)
        for (const QStringList& args :
             {QStringList{"seed", target}, QStringList{"balances", "--db", target},
              QStringList{"trial-balance", "--db", target, "--empresa", "1", "--filiais", "0",
                          "--mes", "3", "--ano", "2024"},
              QStringList{"ecd", "--db", target, "--empresa", "1", "--ano", "2023", "--saida",
                          "/dev/null/x"}}) {
            SCOPED_TRACE((args.first() + " " + target).toStdString());
            const Output r = balancete(args);
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_FALSE(r.err.isEmpty());
            EXPECT_FALSE(r.err.contains("s3gr")) << r.err.toStdString();
            EXPECT_FALSE(r.err.contains("3d0")) << r.err.toStdString();
        }
}

}  // namespace

namespace {

// The account balances of the demo on both engines: the same table for the latest month,
// a month of each year and a branch of its own.
TEST_F(BothEnginesCommand, BalancesPrintTheSameOnBothEngines) {
    pgtest::TempPgDatabase server("velor_demo");
    const QString url = QString::fromStdString(server.url());
    const QStringList cases[] = {
        {}, {"--mes", "3", "--ano", "2024"}, {"--mes", "7", "--ano", "2023"}, {"--empresa", "2"}};
    for (const QStringList& extra : cases) {
        SCOPED_TRACE(extra.join(' ').toStdString());
        const Output a = balancete(QStringList{"balances", "--db", file} + extra);
        const Output b = balancete(QStringList{"balances", "--db", url} + extra);
        ASSERT_EQ(a.exitCode, 0) << a.err.toStdString();
        ASSERT_EQ(b.exitCode, 0) << b.err.toStdString();
        EXPECT_GT(a.bytes.count('\n'), 40);
        EXPECT_EQ(a.bytes.toStdString(), b.bytes.toStdString());
    }
    // On a server the user is the login of the connection.
    const Output u = balancete({"balances", "--db", url, "--usuario", "ANA"});
    EXPECT_EQ(u.exitCode, 2);
    EXPECT_TRUE(u.err.contains("--usuario")) << u.err.toStdString();
}

// The ledger of the statement tests on the server: level 1 of March 2024 over every branch
// sums the two groups of accounts worked out by hand there (1.550,50 + 300,00 before,
// 1.414,80 + 40,00 of debits, 700,30 of credits).
TEST(BalancesOnTheServer, LedgerAmountsByHand) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("ledger.db").toStdString();
    std::unique_ptr<pgtest::ServerCopy> copy;
    {
        server::OpenOptions o;
        o.create = true;
        o.user = "CONTADOR";
        auto conn = server::Connection::open(path, o);
        tbtest::buildLedger(*conn);
        copy = std::make_unique<pgtest::ServerCopy>(*conn, "contador");
    }
    const Output r = balancete({"balances", "--db", QString::fromStdString(copy->url()),
                                "--empresa", "1", "--mes", "3", "--ano", "2024"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList lines = QString::fromUtf8(r.bytes).split('\n');
    const QStringList level1 = lines.filter(QRegularExpression("^1 "));
    ASSERT_EQ(level1.size(), 1) << r.bytes.toStdString();
    EXPECT_EQ(level1[0].simplified(), "1 ATIVO 1.850,50 D 1.454,80 700,30 2.605,00 D");
    const Output lite = balancete({"balances", "--db", QString::fromStdString(path), "--usuario",
                                   "CONTADOR", "--empresa", "1", "--mes", "3", "--ano", "2024"});
    EXPECT_EQ(lite.bytes.toStdString(), r.bytes.toStdString());
}

}  // namespace

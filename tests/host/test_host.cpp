// The host program: its options, the settings rows it leaves, the module loaded into
// this process with dlopen, and velor-host --smoke run as a program.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QTest>
#include <filesystem>

#include "host/Host.h"
#include "host/HostWindow.h"
#include "host/Session.h"
#include "platform/db/SqliteEngine.h"
#include "server/Builder.h"
#include "server/Connection.h"
#include "tests/support/Fixture.h"

namespace {

class TempDir : public testsupport::TempDir {
  public:
    TempDir() : testsupport::TempDir("velor-host") {}
    QString file(const char* name) const {
        return QString::fromStdString(testsupport::TempDir::file(name));
    }
};

// A database file with two companies, as a deployment of the suite holds them.
void makeDatabase(const QString& path) {
    server::OpenOptions options;
    options.create = true;
    auto c = server::Connection::open(path.toStdString(), options);
    server::Builder b(*c);
    b.addCompany(1, "EMPRESA UM LTDA");
    b.addCompany(7, "EMPRESA SETE S.A.");
    b.grant("VELOR", 1);
    b.grant("VELOR", 7);
}

struct OptionCase {
    const char* name;
    QStringList args;
    bool ok;
    QString db;
    int language;
    long long company;
    bool smoke;
};

class Options : public ::testing::TestWithParam<OptionCase> {};

TEST_P(Options, AreReadOrRefused) {
    qunsetenv("VELOR_DB");
    host::HostOptions o;
    QString error;
    const auto& c = GetParam();
    ASSERT_EQ(host::parseOptions(c.args, o, error), c.ok) << error.toStdString();
    if (!c.ok) {
        EXPECT_FALSE(error.isEmpty());
        return;
    }
    EXPECT_EQ(o.dbPath, c.db);
    EXPECT_EQ(o.language, c.language);
    EXPECT_EQ(o.company, c.company);
    EXPECT_EQ(o.smoke, c.smoke);
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, Options,
    ::testing::Values(
        OptionCase{"Defaults", {}, true, "out/demo.db", 1, 1, false},
        OptionCase{"All",
                   {"--db", "x.db", "--language", "3", "--company", "7", "--smoke"},
                   true,
                   "x.db",
                   3,
                   7,
                   true},
        OptionCase{"Unknown", {"--banco", "x.db"}, false, {}, 0, 0, false},
        OptionCase{"MissingValue", {"--db"}, false, {}, 0, 0, false},
        OptionCase{"LanguageNotANumber", {"--language", "inglês"}, false, {}, 0, 0, false},
        OptionCase{"LanguageNotOneOfThree", {"--language", "9"}, false, {}, 0, 0, false},
        OptionCase{"LanguageZero", {"--language", "0"}, false, {}, 0, 0, false},
        OptionCase{"CompanyNotANumber", {"--company", "7a"}, false, {}, 0, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Options, DatabaseFromTheEnvironment) {
    qputenv("VELOR_DB", "/srv/velor.db");
    host::HostOptions o;
    QString error;
    ASSERT_TRUE(host::parseOptions({}, o, error));
    EXPECT_EQ(o.dbPath, QStringLiteral("/srv/velor.db"));
    ASSERT_TRUE(host::parseOptions({"--db", "b.db"}, o, error));
    EXPECT_EQ(o.dbPath, QStringLiteral("b.db"));
    qunsetenv("VELOR_DB");
}

// The host window names its database; a server's password never shows.
TEST(HostWindowLabel, NamesTheDatabaseWithoutAPassword) {
    const struct {
        const char* target;
        const char* shown;
    } cases[] = {
        {"/dados/empresa.db", "/dados/empresa.db"},
        {"postgresql://velor:segredo@127.0.0.1:5433/velor", "velor@127.0.0.1:5433/velor"},
        {"host=db.escritorio port=5432 dbname=livros user=ana password=segredo",
         "ana@db.escritorio:5432/livros"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        host::HostOptions options;
        options.dbPath = QString::fromUtf8(c.target);
        host::Host h(options);
        host::HostWindow window(h);
        auto* label = window.findChild<QLabel*>(QStringLiteral("BancoDeDados"));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), QStringLiteral("Banco de dados: %1").arg(c.shown));
        EXPECT_FALSE(label->text().contains(QStringLiteral("segredo")));
    }
}

TEST(Session, SettingsRowsAreWrittenInOrderWithTheMarker) {
    server::OpenOptions options;
    options.create = true;
    db::SqliteConnection c(server::Connection::open(":memory:", options));
    host::writeModuleSettings(c, {{"LANGUAGE", "3"}, {"DEFAULT COMPANY", "7"}, {"PASSWORD", ""}});
    EXPECT_EQ(host::countModuleSettings(c), 3);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(
                  c.sqlite()->db(),
                  "SELECT NAME, ifnull(C_VALUE, 'NULL') FROM VELOR_VELOR_SESSION ORDER BY N_VALUE",
                  -1, &st, nullptr),
              SQLITE_OK);
    QStringList rows;
    while (sqlite3_step(st) == SQLITE_ROW)
        rows << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) + "=" +
                    QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
    sqlite3_finalize(st);
    EXPECT_EQ(rows,
              (QStringList{"*BDE*LANGUAGE=3", "*BDE*DEFAULT COMPANY=7", "*BDE*PASSWORD=NULL"}));

    EXPECT_EQ(host::currentCompany(c), std::nullopt);
    host::setCurrentCompany(c, 7);
    EXPECT_EQ(host::currentCompany(c), 7);
}

QWidget* visibleWindow(const QString& title) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == title) return w;
    return nullptr;
}

TEST(LoadedModule, RunsOnTheHostsConnectionAndLeavesItUsable) {
    TempDir dir;
    makeDatabase(dir.file("velor.db"));
    host::HostOptions o;
    o.dbPath = dir.file("velor.db");
    o.company = 7;
    o.language = 3;
    o.modulePath = QStringLiteral(BALANCETE_MODULE);
    host::Host h(o);

    h.start();
    EXPECT_TRUE(h.moduleLoaded());
    EXPECT_EQ(host::countModuleSettings(h.connection()), 0);  // consumed by DBSync
    EXPECT_EQ(host::currentCompany(h.connection()), 7);

    h.openBalancete(false);
    QPointer<QWidget> window = visibleWindow(QStringLiteral("Balancete"));
    ASSERT_TRUE(window);
    window->close();  // the frame's close button
    EXPECT_TRUE(window.isNull() || !window->isVisible());

    h.stop();
    EXPECT_FALSE(h.moduleLoaded());
    EXPECT_EQ(host::currentCompany(h.connection()), 7);
    // The Oracle functions the module put on the host's connection still run after the
    // module is unloaded: their code stays loaded with the host.
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(h.connection().sqlite()->db(),
                                 "SELECT SUM(v), UPPER('ação') FROM (SELECT 0.10 v UNION ALL "
                                 "SELECT 0.20 UNION ALL SELECT -0.30)",
                                 -1, &st, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_double(st, 0), 0.0);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)), "AÇÃO");
    sqlite3_finalize(st);
    host::setCurrentCompany(h.connection(), 1);
    EXPECT_EQ(host::currentCompany(h.connection()), 1);

    // The host may load the module again on the same connection; a window left open
    // goes with the module.
    h.start();
    EXPECT_EQ(host::countModuleSettings(h.connection()), 0);
    h.openBalancete(false);
    QPointer<QWidget> left = visibleWindow(QStringLiteral("Balancete"));
    EXPECT_TRUE(left);
    h.stop();
    EXPECT_TRUE(left.isNull());
    EXPECT_EQ(host::currentCompany(h.connection()), 7);
}

TEST(LoadedModule, AMissingLibraryIsAClearError) {
    TempDir dir;
    makeDatabase(dir.file("velor.db"));
    host::HostOptions o;
    o.dbPath = dir.file("velor.db");
    o.modulePath = dir.file("libnada.so");
    host::Host h(o);
    try {
        h.start();
        FAIL() << "started without the module";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("libnada.so"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(h.moduleLoaded());
}

struct HostRun {
    int exitCode;
    QString err;
    QString out;
};

// The display the host starts on: the offscreen platform, or a machine without any
// graphical display (no platform chosen, no X or Wayland display), or an X display
// named that does not answer.
enum class Display { Offscreen, None, Unreachable };

HostRun runHost(const QStringList& args, Display display = Display::Offscreen) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("VELOR_DB"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    if (display == Display::Offscreen)
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (display == Display::Unreachable)
        env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":97"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(VELOR_HOST), args);
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return {-1, QStringLiteral("timeout"), QString()};
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2,
            QString::fromUtf8(p.readAllStandardError()),
            QString::fromUtf8(p.readAllStandardOutput())};
}

TEST(HostProgram, SmokeRunOpensAndClosesTheModuleAndExitsCleanly) {
    TempDir dir;
    makeDatabase(dir.file("velor.db"));
    for (const char* language : {"1", "3"}) {
        const HostRun r = runHost(
            {"--smoke", "--db", dir.file("velor.db"), "--language", language, "--company", "7"});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains(QStringLiteral("velor-host"))) << r.err.toStdString();
    }
}

TEST(HostProgram, FailsWithAMessageOnABadDatabaseOrOption) {
    TempDir dir;
    HostRun r = runHost({"--smoke", "--db", dir.file("nao-existe.db")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("nao-existe.db"))) << r.err.toStdString();

    r = runHost({"--smoke", "--idioma", "3"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains(QStringLiteral("--idioma"))) << r.err.toStdString();
}

// --help answers on any machine, with or without a display; without one, starting the
// host says in Portuguese that it needs a graphical display, and opens nothing.
TEST(HostProgram, HelpOnAnyMachineAndAClearMessageWithoutADisplay) {
    for (Display display : {Display::Offscreen, Display::None, Display::Unreachable}) {
        SCOPED_TRACE(static_cast<int>(display));
        for (const char* help : {"--help", "-h"}) {
            const HostRun r = runHost({help}, display);
            EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
            EXPECT_TRUE(r.out.startsWith(QStringLiteral("uso: velor-host"))) << r.out.toStdString();
            EXPECT_TRUE(r.out.contains(QStringLiteral("--company N"))) << r.out.toStdString();
            EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
        }
        // A bad option is named, with the usage, before any display is needed.
        const HostRun bad = runHost({"--idioma", "3"}, display);
        EXPECT_EQ(bad.exitCode, 2);
        EXPECT_TRUE(bad.err.contains(QStringLiteral("--idioma"))) << bad.err.toStdString();
    }
    TempDir dir;
    makeDatabase(dir.file("velor.db"));
    for (Display display : {Display::None, Display::Unreachable}) {
        SCOPED_TRACE(static_cast<int>(display));
        const HostRun r = runHost({"--db", dir.file("velor.db")}, display);
        EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
        EXPECT_TRUE(
            r.err.startsWith(QStringLiteral("velor-host: é necessário um ambiente "
                                            "gráfico")))
            << r.err.toStdString();
        EXPECT_FALSE(r.err.contains(QStringLiteral("xcb"))) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains(QStringLiteral("This application"))) << r.err.toStdString();
    }
}

}  // namespace

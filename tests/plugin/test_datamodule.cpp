// The shared data module on its own: the session set-up when Database1 opens a
// connection of its own, the role password setting, and SetEmpresa on the host's
// connection.
#include <gtest/gtest.h>

#include <QFile>

#include "datamodule/U_Datamodule_Library.h"
#include "module/Balancete.h"
#include "platform/db/DB.h"
#include "platform/db/SqliteEngine.h"
#include "server/Internal.h"
#include "tests/plugin/Fixture.h"

using namespace plugintest;

namespace {

const char* const kPassword = "Q7ZK2M9XW4RT8NB3VJ6HC1PL5DGSA";  // 29 capitals and digits

// Sets or clears an environment variable for one test.
class EnvVar {
  public:
    // The old value is read before it is changed, so the destructor can put it back. A null
    // QByteArray removes the variable, while an empty one that is not null sets it to empty.
    EnvVar(const char* name, const QByteArray& value)
        : m_name(name), m_old(qgetenv(name)), m_had(qEnvironmentVariableIsSet(name)) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~EnvVar() {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

  private:
    // Kept as a pointer, so the name has to outlive the object; the tests pass string literals.
    const char* m_name;
    QByteArray m_old;
    bool m_had;
};

// Fixture for the module without a host. The database is a file because Database1 opens a second
// connection to it, and a plain memory database would belong to one connection alone. The folder
// goes with the fixture, after TearDown has freed the module.
class DataModule : public ::testing::Test {
  protected:
    void SetUp() override {
        path = dir.file("velor.db");
        makeDatabase(path);
        InitializeLibrary();
    }
    // Also runs after a test that has called LibExit, so a second release must do no harm.
    void TearDown() override { FinalizeLibrary(); }
    TDatabase& database() const { return DataModule_Library->Database1; }

    // Opens Database1 on its own connection to the test's file.
    void openOwnConnection(const QString& defaultCompany) {
        QStringList lines{QStringLiteral("SERVER NAME=") + QString::fromStdString(path),
                          QStringLiteral("USER NAME=VELOR")};
        // A null string leaves the line out, an empty one writes DEFAULT COMPANY= with no value;
        // the cases Missing and Empty depend on this difference.
        if (!defaultCompany.isNull()) lines << QStringLiteral("DEFAULT COMPANY=") + defaultCompany;
        database().Params.Assign(lines);
        database().Open();
    }

    double currentCompany() {
        TQuery q;
        // A session with no company gives -1, which no test case expects, rather than a NULL.
        q.SQL.Add(
            QStringLiteral("select nvl(VELOR.PKG_VELOR.GET_EMPRESA, -1) as EMPRESA from dual"));
        q.Open();
        return q.FieldByName(QStringLiteral("EMPRESA")).AsFloat();
    }

    TempDir dir;
    std::string path;
};

struct CompanyCase {
    const char* name;
    const char* setting;  // nullptr: no DEFAULT COMPANY line
    double company;
};

class DefaultCompany : public DataModule, public ::testing::WithParamInterface<CompanyCase> {};

// Only a usable number in DEFAULT COMPANY is taken; a missing, empty or non-numeric value falls
// back to company 1.
TEST_P(DefaultCompany, OwnConnectionEnablesTheRoleTheNationalSettingsAndTheCompany) {
    EnvVar password("VELOR_ROLE_PASSWORD", kPassword);
    openOwnConnection(GetParam().setting ? QString::fromUtf8(GetParam().setting) : QString());
    ASSERT_TRUE(database().Connected());
    EXPECT_TRUE(database().Connection()->sqlite()->impl().roleEnabled);
    EXPECT_TRUE(database().Connection()->sqlite()->impl().nlsSet);
    EXPECT_EQ(currentCompany(), GetParam().company);
}

INSTANTIATE_TEST_SUITE_P(Settings, DefaultCompany,
                         ::testing::Values(CompanyCase{"Given", "7", 7},
                                           CompanyCase{"Missing", nullptr, 1},
                                           CompanyCase{"NotANumber", "sete", 1},
                                           CompanyCase{"Empty", "", 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DataModule, RolePasswordComesFromTheFileSettingToo) {
    EnvVar env("VELOR_ROLE_PASSWORD", QByteArray());
    const std::string file = dir.file("role.txt");
    QFile f(QString::fromStdString(file));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file ends with a line break, as text files usually do; the setting must come back
    // without it.
    f.write(QByteArray(kPassword) + "\n");
    f.close();
    EnvVar fileEnv("VELOR_ROLE_PASSWORD_FILE", QByteArray::fromStdString(file));

    EXPECT_EQ(RolePasswordSetting(), QString::fromLatin1(kPassword));
    openOwnConnection(QStringLiteral("7"));
    EXPECT_TRUE(database().Connection()->sqlite()->impl().roleEnabled);
    EXPECT_EQ(currentCompany(), 7);
}

TEST_F(DataModule, BadRolePasswordSettingsFailClearlyWithoutShowingThePassword) {
    // Cleared for the first two attempts, so that the file cannot supply a password in place of
    // the variable.
    EnvVar fileEnv("VELOR_ROLE_PASSWORD_FILE", QByteArray());
    {
        EnvVar env("VELOR_ROLE_PASSWORD", QByteArray());
        try {
            openOwnConnection(QStringLiteral("7"));
            FAIL() << "opened without a role password";
        } catch (const Exception& e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("VELOR_ROLE_PASSWORD"))) << e.what();
        }
    }
    {
        // It goes into the statement: anything but letters, digits and underscores is refused.
        const QByteArray injected = "X; DROP TABLE VELOR_EMPRESA";
        EnvVar env("VELOR_ROLE_PASSWORD", injected);
        database().Close();
        try {
            openOwnConnection(QStringLiteral("7"));
            FAIL() << "opened with an invalid role password";
        } catch (const Exception& e) {
            // The message may name the setting but must not repeat its value, in whole or in part.
            EXPECT_FALSE(e.Message().contains(QString::fromLatin1(injected))) << e.what();
            EXPECT_FALSE(e.Message().contains(QStringLiteral("DROP"))) << e.what();
        }
    }
    EnvVar fileMissing("VELOR_ROLE_PASSWORD_FILE",
                       QByteArray::fromStdString(dir.file("missing.txt")));
    EXPECT_THROW(RolePasswordSetting(), Exception);
}

TEST_F(DataModule, SetEmpresaChangesTheCompanyOfTheAdoptedConnection) {
    auto host = server::Connection::open(path);
    db::SqliteConnection hostEngine(*host);
    // The host's engine travels as a plain integer, so the compiler cannot check its type and the
    // object must live until LibExit.
    DBSync(0, reinterpret_cast<std::uintptr_t>(&hostEngine), 0);
    DataModule_Library->SetEmpresa(7);
    EXPECT_EQ(scalar(*host, "SELECT VELOR_PKG_VELOR_GET_EMPRESA()"), "7");
    EXPECT_EQ(currentCompany(), 7);
    LibExit(0, 0, 0);
    // Leaving does not reset the company: 7 was set on the host's own session and stays there.
    EXPECT_EQ(scalar(*host, "SELECT VELOR_PKG_VELOR_GET_EMPRESA()"), "7");
}

}  // namespace

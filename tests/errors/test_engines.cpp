// The error path on both engines, on the demo: an entry the server refuses leaves its
// inconsistencies in the session, and the error reaching the application lists them and
// clears them; a server error reaches the error window in the words of the messages table.
#include <QLabel>

#include "platform/db/PgEngine.h"
#include "platform/ui/DBGrid.h"
#include "server/Posting.h"
#include "tests/errors/Fixture.h"
#include "tests/server_pg/Engines.h"
#include "tests/support/Demo.h"

using namespace errtest;

namespace {

// The parameter picks the engine, so each test below runs once on SQLite and once on PostgreSQL.
// On PostgreSQL `conn` stays null, because adopt() fills just `engine` and `db`; code that uses
// `conn` belongs behind a check of onServer().
class ErrorsOnEngine : public ErrorFixture, public ::testing::WithParamInterface<pgtest::Engine> {
  protected:
    void SetUp() override {
        ErrorFixture::SetUp();
        if (onServer()) {
            serverDb = std::make_unique<pgtest::TempPgDatabase>("velor_demo");
            // open() would not do here: it traces statements through the SQLite API. As a result
            // `statements` stays empty on PostgreSQL and these tests cannot look into it.
            adopt(db::PgConnection::open(QString::fromStdString(serverDb->url())));
        } else {
            open(server::Connection::open(testsupport::demoFile()));
        }
        // Needs the connection made above. It selects company 1, the company both posting branches
        // use.
        exec(QStringLiteral("BEGIN VELOR.PKG_VELOR.SET_EMPRESA(1); END;"));
    }
    // The base class closes the module's connection first, so this test's session is gone from the
    // server database before serverDb is destroyed.
    void TearDown() override {
        ErrorFixture::TearDown();
        serverDb.reset();
    }
    bool onServer() const { return GetParam() == pgtest::Engine::PostgreSQL; }

    // Posts, on the module's own session, an entry of 100,00 against 99,99 on a day that
    // does not exist; returns the error the server raised.
    std::string postUnbalancedEntry() {
        TQuery accounts;
        // Picks accounts with nothing below them: "1.1" is left out when the same company also has
        // "1.1.01", because that one matches "1.1" followed by ".%". The first two in order become
        // debit and credit, so the demo needs at least two such accounts.
        accounts.SQL.SetText(QStringLiteral(
            "select c.codigo_conta_contabil from velor_fis.conta_contabil c where "
            "c.codigo_empresa = 1 and not exists (select 1 from velor_fis.conta_contabil f "
            "where f.codigo_empresa = c.codigo_empresa and f.classificacao like "
            "c.classificacao || '.%') order by c.classificacao"));
        accounts.Open();
        const std::int64_t debit = accounts.Fields(0).AsInteger();
        accounts.Next();
        const std::int64_t credit = accounts.Fields(0).AsInteger();
        accounts.Close();
        try {
            if (onServer()) {
                // The cast holds because SetUp adopted a PgConnection in this case. The arrays are
                // read by position: the first item is the debit of 100.00, the second the credit
                // of 99.99.
                static_cast<db::PgConnection&>(*engine).exec(
                    QStringLiteral("CALL velor_fis.pkg_contabilizacao_contabiliza(1, "
                                   "'31/02/2024', NULL, 'Venda 123', '{%1,%2}'::bigint[], "
                                   "'{NULL,NULL}'::bigint[], '{D,C}'::text[], "
                                   "'{100.00,99.99}'::numeric[], NULL)")
                        .arg(debit)
                        .arg(credit));
            } else {
                // Amounts are whole cents here, 10000 against 9999. `conn` is the connection the
                // module's engine wraps, so both see the same recorded rows.
                server::post(*conn, {1,
                                     "31/02/2024",
                                     std::nullopt,
                                     "Venda 123",
                                     {{debit, std::nullopt, 'D', 10000},
                                      {credit, std::nullopt, 'C', 9999}}});
            }
        } catch (const std::exception& e) {
            // The expected way out. If the posting succeeds, the test is marked as failed and gets
            // an empty text, which cannot contain the marker checked by the caller.
            return e.what();
        }
        ADD_FAILURE() << "the entry was posted";
        return {};
    }

    int recorded() {
        return count(
            QStringLiteral("select count(*) from velor_fis.inconsistencia_contabilizacao"));
    }

    std::unique_ptr<pgtest::TempPgDatabase> serverDb;
};

TEST_P(ErrorsOnEngine, ARefusedPostingListsItsInconsistenciesAndClearsThem) {
    QStringList descriptions;
    QString footer;
    // Runs while the list is on screen. Footer and descriptions are copied out because the window
    // is closed before the checks below run.
    react = [&](QWidget* w) {
        auto* list = qobject_cast<TF_ProcessarContabilizacaoInconsistencia*>(w);
        ASSERT_NE(list, nullptr);
        TDBGrid* grid = list->cxGrid1;
        footer = list->cxGrid1Footer->text();
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            descriptions << grid->model()->data(grid->model()->index(r, 5)).toString();
    };
    const std::string error = postUnbalancedEntry();
    EXPECT_NE(error.find("CTB_ONLINE"), std::string::npos) << error;
    EXPECT_EQ(count(QStringLiteral("select count(*) from velor_fis.lancamento_contabil where "
                                   "historico = 'Venda 123'")),
              0);
    // Just the text of the server's error is thrown again, so the path to the list is chosen from
    // the message and not from the exception's type.
    handlerWindow.click([&] { throw Exception(QString::fromStdString(error)); });

    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].window, QStringLiteral("F_ProcessarContabilizacaoInconsistencia"));
    EXPECT_EQ(footer, QStringLiteral("Total:2"));
    // Sorting frees the checks from the order of the rows: "Data..." comes before "Total...".
    descriptions.sort();
    ASSERT_EQ(descriptions.size(), 2);
    EXPECT_TRUE(descriptions[0].startsWith(QStringLiteral("Data do lançamento inválida")))
        << descriptions[0].toStdString();
    EXPECT_EQ(descriptions[1],
              QStringLiteral("Total de débitos (100,00) diferente do total de créditos (99,99)"));
    EXPECT_EQ(recorded(), 0);
    EXPECT_TRUE(F_Erro->MensagemTecnica().isEmpty());
}

TEST_P(ErrorsOnEngine, AServerErrorReachesTheErrorWindowInWords) {
    // The same statement goes to both engines, and both must report it under the Oracle code
    // ORA-01722.
    handlerWindow.click([] {
        TQuery q;
        q.SQL.SetText(QStringLiteral("select to_number('abc') x from dual"));
        q.Open();
    });
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].window, QStringLiteral("F_Erro"));
    EXPECT_EQ(shown[0].text, QStringLiteral("Número inválido."));
    EXPECT_TRUE(F_Erro->MensagemTecnica().startsWith(QStringLiteral("ORA-01722")))
        << F_Erro->MensagemTecnica().toStdString();
    // The session goes on after the error.
    EXPECT_EQ(count(QStringLiteral("select count(*) from velor_fis.empresa where "
                                   "codigo_empresa = 1")),
              1);
}

INSTANTIATE_TEST_SUITE_P(Engines, ErrorsOnEngine,
                         ::testing::Values(pgtest::Engine::SQLite, pgtest::Engine::PostgreSQL),
                         pgtest::engineName);

}  // namespace

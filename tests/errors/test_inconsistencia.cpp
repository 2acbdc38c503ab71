// The on-line posting error path on the demo database: the inconsistencies the server
// recorded are listed (grid, footer count, printed report) and cleared afterwards; with
// none nothing is shown; failures still clear; errors during the list wait for it.
#include <QHeaderView>
#include <QLabel>
#include <QTemporaryDir>
#include <algorithm>

#include "platform/core/Exception.h"
#include "platform/report/Report.h"
#include "platform/ui/DBGrid.h"
#include "server/Posting.h"
#include "tests/errors/Fixture.h"
#include "tests/support/Demo.h"

using namespace errtest;

namespace {

// 11 characters plus 280 make 291. There is no 31 February, and the refused date becomes part of
// the recorded description, which pushes that description past the 250 characters the grid shows.
const std::string kLongDate = "31/02/2024 " + std::string(280, 'x');

// These tests run on the demo database over SQLite, so `conn` and the statement trace can be used
// in each of them. The inconsistencies belong to the session, so entries must be posted through
// `conn`, the connection the module's engine wraps.
class Inconsistencia : public ErrorFixture {
  protected:
    void SetUp() override {
        ErrorFixture::SetUp();
        open(server::Connection::open(testsupport::demoFile()));
        // Stops the server's clock at 17 May 2024, 09:30 UTC. The period "17/05/2024 a 17/05/2024"
        // expected in the header texts depends on it.
        conn->setClock(
            [] { return QDateTime(QDate(2024, 5, 17), QTime(9, 30), Qt::UTC).toSecsSinceEpoch(); });
        exec(QStringLiteral("BEGIN VELOR.PKG_VELOR.SET_EMPRESA(1); END;"));
        // Drops the setup's statements, so the order checks in the tests start from an empty
        // trace.
        takeStatements();
    }

    // Posts an unbalanced entry whose date is not a date: two inconsistencies, one of them
    // with a description longer than 250 characters. Returns the error the server raised.
    std::string postUnbalancedEntry() {
        TQuery accounts;
        // An account counts when no other account of the company continues its classification:
        // "2.1" drops out if "2.1.05" exists. The first two that remain take the debit and the
        // credit.
        accounts.SQL.SetText(QStringLiteral(
            "select c.codigo_conta_contabil from velor_fis.conta_contabil c where c.codigo_empresa "
            "= 1 "
            "and not exists (select 1 from velor_fis.conta_contabil f where f.codigo_empresa = "
            "c.codigo_empresa "
            "and f.classificacao like c.classificacao || '.%') order by c.classificacao"));
        accounts.Open();
        const std::int64_t debit = accounts.Fields(0).AsInteger();
        accounts.Next();
        const std::int64_t credit = accounts.Fields(0).AsInteger();
        server::JournalEntry entry;
        entry.company = 1;
        entry.date = kLongDate;
        entry.history = "Venda 123";
        // Amounts in cents: 100,00 on the debit side against 99,99 on the credit side, one cent
        // apart, which gives the second inconsistency next to the bad date.
        entry.items = {{debit, std::nullopt, 'D', 10000}, {credit, std::nullopt, 'C', 9999}};
        try {
            // Just a server::DbError counts as the expected refusal; an exception of another type
            // leaves the method and fails the test.
            server::post(*conn, entry);
        } catch (const server::DbError& e) {
            return e.what();
        }
        ADD_FAILURE() << "the entry was posted";
        return {};
    }

    int recorded() {
        return count(
            QStringLiteral("select count(*) from velor_fis.inconsistencia_contabilizacao"));
    }
};

// Reads what the grid displays, which can be shorter than the value held by the query's field.
QString cell(TDBGrid* grid, int row, int column) {
    return grid->model()->data(grid->model()->index(row, column), Qt::DisplayRole).toString();
}

TEST_F(Inconsistencia, PostingErrorListsPrintsAndClears) {
    // Holds the printed PDF and deletes it with the directory at the end of the test, so the file
    // must be checked before then.
    QTemporaryDir out;
    const QString pdf = out.path() + QStringLiteral("/inconsistencias.pdf");
    int printDialogs = 0;
    // Accepts the print dialog without showing it and counts the calls. The responder refers to a
    // local variable and outlives the test if left in place, hence the reset on the last line.
    TppReport::SetPrintDialogResponder([&](QPrinter&, int) {
        ++printDialogs;
        return true;
    });
    // Turns null by itself when the list is destroyed, which lets the test prove the release
    // without touching a dead window.
    QPointer<TF_ProcessarContabilizacaoInconsistencia> listed;
    QString longDescription;
    // These point into the report document owned by the list. After the click the window may be
    // gone, so just the number of company cells is read then, not the items.
    std::vector<const DrawItem*> memoLines, companyCells;
    QStringList headerTexts;
    react = [&](QWidget* w) {
        auto* list = qobject_cast<TF_ProcessarContabilizacaoInconsistencia*>(w);
        // A failed ASSERT inside this lambda leaves the lambda and not the test; onModal() then
        // goes on and closes the window.
        ASSERT_NE(list, nullptr);
        listed = list;
        EXPECT_EQ(list->Caption(), QStringLiteral("Inconsistências Contábeis"));
        TDBGrid* grid = list->cxGrid1;
        ASSERT_EQ(grid->model()->rowCount(), 2);
        QStringList headers;
        for (int c = 0; c < grid->model()->columnCount(); ++c)
            headers << grid->model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        EXPECT_EQ(headers,
                  QStringList({"Empresa", "Data", "Chave", "Espécie", "Documento", "Descrição"}));
        EXPECT_EQ(grid->horizontalHeader()->defaultAlignment(), Qt::AlignCenter);
        EXPECT_EQ(grid->columnWidth(0), 76);
        EXPECT_EQ(list->cxGrid1Footer->text(), QStringLiteral("Total:2"));

        // The grid shows the first 250 characters; the report prints the whole text.
        int longRow = -1;
        // Looks the long row up instead of assuming its place. If no row matches, -1 remains and
        // the ASSERT below stops before it is used as an index.
        for (int r = 0; r < 2; ++r)
            if (cell(grid, r, 5).startsWith(QStringLiteral("Data do lançamento inválida")))
                longRow = r;
        ASSERT_GE(longRow, 0);
        // Record numbers start at 1 and grid rows at 0, so row 0 is record 1.
        list->Q_Inconsistencia.SetRecNo(longRow + 1);
        longDescription =
            list->Q_Inconsistencia.FieldByName(QStringLiteral("DESCRICAO_ERRO")).AsString();
        EXPECT_GT(longDescription.size(), 250);
        EXPECT_EQ(cell(grid, longRow, 5), longDescription.left(250));
        EXPECT_EQ(
            cell(grid, 1 - longRow, 5),
            QStringLiteral("Total de débitos (100,00) diferente do total de créditos (99,99)"));

        // The target must be set before the click, since the click prints at once.
        list->Relatorio.PrinterSetup.OutputFileName = pdf;
        QTest::mouseClick(list->B_Imprime, Qt::LeftButton);
        EXPECT_TRUE(list->isVisible());
        const ReportDocument& doc = list->Relatorio.Document();
        ASSERT_EQ(doc.PageCount(), 1);
        headerTexts = doc.PageTexts(1);
        // A description that wraps gives one item for each printed line, so the long text comes
        // back in pieces.
        memoLines = doc.ItemsNamed(1, QStringLiteral("ppDBMemo1"));
        companyCells = doc.ItemsNamed(1, QStringLiteral("ppDBText1"));
        // The document stays with the window; copy what is checked below.
        QString printed;
        const DrawItem* first = nullptr;
        const DrawItem* last = nullptr;
        // Joins the printed lines of the long description, whichever row comes first. Lines are
        // skipped until one starts with "Data do"; from there they are appended until one starts
        // with "Total de". If the totals row is printed first, it falls under the skipping.
        for (const DrawItem* item : memoLines) {
            if (!item->text.startsWith(QStringLiteral("Data do")) && printed.isEmpty()) continue;
            if (!first) first = item;
            if (!printed.isEmpty() && item->text.startsWith(QStringLiteral("Total de"))) break;
            printed += item->text;
            last = item;
        }
        ASSERT_TRUE(first && last);
        QString whole = longDescription;
        // Wrapping may drop or move the blanks at line ends, so both sides are compared without
        // spaces. remove() changes the string it is called on, hence the copy in `whole`.
        EXPECT_EQ(printed.remove(QLatin1Char(' ')), whole.remove(QLatin1Char(' ')));
        // The detail line grows: no other row starts beside the wrapped description.
        EXPECT_GT(last->box.bottom() - first->box.top(), 3.704);
        // Each detail row has one company cell, so its top marks where a row starts. None may lie
        // between the top of the first wrapped line and the bottom of the last; the 0.01 keeps the
        // row's own cell and a row that follows directly from counting as overlaps.
        for (const DrawItem* c : companyCells)
            EXPECT_FALSE(c->box.top() > first->box.top() + 0.01 &&
                         c->box.top() < last->box.bottom() - 0.01);
    };

    std::string error = postUnbalancedEntry();
    EXPECT_NE(error.find("CTB_ONLINE"), std::string::npos);
    // Thrown as the server's own error type here, while other tests throw a plain Exception with
    // the same marker; both must reach the list.
    handlerWindow.click([&] { throw server::DbError(error); });

    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].window, QStringLiteral("F_ProcessarContabilizacaoInconsistencia"));
    EXPECT_EQ(printDialogs, 1);
    EXPECT_TRUE(QFileInfo::exists(pdf));
    EXPECT_TRUE(headerTexts.contains(QStringLiteral("Relação Inconsistências Contabilização")));
    EXPECT_TRUE(headerTexts.contains(QStringLiteral("17/05/2024 a 17/05/2024")));
    EXPECT_EQ(companyCells.size(), 2u);

    const auto ran = takeStatements();
    const int grava = find(ran, "GRAVA_INCONSISTENCIA"), zera = find(ran, "ZERA_INCONSISTENCIA");
    // find() returns -1 for a missing statement, so the comparison alone would pass with -1 and 0.
    // This check makes sure the recording block really ran before the clearing one.
    EXPECT_GE(grava, 0);
    EXPECT_GT(zera, grava);
    EXPECT_EQ(recorded(), 0);
    // The error window is not used, its technical message untouched.
    EXPECT_TRUE(F_Erro->MensagemTecnica().isEmpty());
    // The list is released once the pending events are handled.
    QApplication::processEvents();
    EXPECT_TRUE(listed.isNull());
    TppReport::SetPrintDialogResponder(nullptr);
}

// Nothing to list: the list stays closed, the table is still cleared, and the error is
// shown in words by the error window instead of vanishing.
TEST_F(Inconsistencia, NothingRecordedShowsTheMessageAndStillClears) {
    // The error is thrown without posting anything, so this session has no recorded rows.
    handlerWindow.click([] { throw Exception(QString::fromUtf8(server::kCtbOnlineError)); });
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].window, QStringLiteral("F_Erro"));
    EXPECT_EQ(shown[0].text,
              QStringLiteral("Lançamento contábil inconsistente: o lançamento não foi gravado."));
    EXPECT_EQ(F_Erro->MensagemTecnica(), QString::fromUtf8(server::kCtbOnlineError));
    EXPECT_TRUE(DialogSeam::Messages().empty());
    const auto ran = takeStatements();
    const int grava = find(ran, "GRAVA_INCONSISTENCIA"), zera = find(ran, "ZERA_INCONSISTENCIA");
    EXPECT_GE(grava, 0);
    EXPECT_GT(zera, grava);
    // find() gives the first match, so this also shows that nothing was deleted before the
    // clearing block began.
    EXPECT_GT(find(ran, "DELETE"), zera);
    // The text is looked up after the clearing, so the table is already empty when the error
    // window opens.
    EXPECT_GT(find(ran, "MENSAGEM_ERRO"), zera);
    EXPECT_EQ(recorded(), 0);
}

// Recording fails: nothing is listed or cleared. The list fails: it is released and the
// table still cleared. Either way the error leaves the handler and the framework shows it.
TEST_F(Inconsistencia, FailuresOfTheRecordingAndOfTheList) {
    struct Case {
        const char* name;
        bool dropTable;   // the server cannot record: its table is gone
        bool listThrows;  // the list fails while it is showing
        bool cleared;     // the clearing block runs
    } cases[] = {{"recording fails", true, false, false}, {"list fails", false, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new connection for each case, because the first case drops a table that the second one
        // needs.
        open(server::Connection::open(testsupport::demoFile()));
        DialogSeam::ClearMessages();
        shown.clear();
        postUnbalancedEntry();
        if (c.dropTable) {
            // The "temp" schema belongs to one SQLite connection, so the drop affects this session
            // and leaves the demo file alone.
            ASSERT_EQ(
                sqlite3_exec(conn->db(), "DROP TABLE temp.VELOR_FIS_INCONSISTENCIA_CONTABILIZACAO",
                             nullptr, nullptr, nullptr),
                SQLITE_OK);
        }
        react = [&](QWidget*) {
            if (c.listThrows) throw Exception(QStringLiteral("Falha da lista"));
        };
        // Emptied after the posting, so the search for the clearing block covers just what the
        // handler runs.
        takeStatements();
        // Taken before the click; an equal count at the end shows that a list which failed was
        // still released.
        const int formsBefore = Application().FormCount();
        handlerWindow.click([] { throw Exception(QString::fromUtf8(server::kCtbOnlineError)); });
        // onModal() records a window before it calls `react`, so the list counts even though it
        // fails while showing.
        EXPECT_EQ(shown.size(), c.listThrows ? 1u : 0u);
        EXPECT_EQ(find(takeStatements(), "ZERA_INCONSISTENCIA") >= 0, c.cleared);
        if (c.cleared) {
            // Asked just where the clearing ran: in the other case the table no longer exists and
            // the query itself would fail.
            EXPECT_EQ(recorded(), 0);
        }
        // The failure goes to a message box and not to the error window, so it is found among the
        // seam's messages.
        ASSERT_EQ(DialogSeam::Messages().size(), 1u);
        EXPECT_EQ(DialogSeam::Messages()[0].type, mtError);
        if (c.listThrows) {
            EXPECT_EQ(DialogSeam::Messages()[0].text, QStringLiteral("Falha da lista"));
        }
        // The form is released through pending events, so they must run before the count is
        // compared.
        QApplication::processEvents();
        EXPECT_EQ(Application().FormCount(), formsBefore);
    }
}

TEST_F(Inconsistencia, ErrorDuringTheListIsShownAfterIt) {
    postUnbalancedEntry();
    react = [](QWidget* w) {
        // `react` is also called for the error window that follows. Without this return it would
        // raise a further error there, and another for the next window, without end.
        if (!qobject_cast<TF_ProcessarContabilizacaoInconsistencia*>(w)) return;
        Guard([] { throw Exception(QStringLiteral("ORA-01722: número inválido")); });
    };
    handlerWindow.click([] { throw Exception(QString::fromUtf8(server::kCtbOnlineError)); });
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].window, QStringLiteral("F_ProcessarContabilizacaoInconsistencia"));
    EXPECT_EQ(shown[1].window, QStringLiteral("F_Erro"));
    // The error raised during the list waited until the list had closed; opened on top of it, the
    // window would have depth 2.
    EXPECT_EQ(shown[1].depth, 1);
    EXPECT_EQ(F_Erro->MensagemTecnica(), QStringLiteral("ORA-01722: número inválido"));
    const auto ran = takeStatements();
    EXPECT_LT(find(ran, "ZERA_INCONSISTENCIA"), find(ran, "MENSAGEM_ERRO"));
}

TEST_F(Inconsistencia, FooterCountsWithThousandsSeparator) {
    // The recursive part adds 1 while i is below 1234, so it yields the rows 1 to 1234, enough to
    // need one separator in the footer.
    exec(QStringLiteral(
        "insert into velor_fis.inconsistencia_contabilizacao (codigo_empresa, chave, especie, "
        "documento, descricao_erro) "
        "with recursive n(i) as (select 1 union all select i + 1 from n where i < 1234) "
        "select 1, i, 'LANCAMENTO', 'Doc ' || i, 'Problema ' || i from n"));
    // Created directly, without an error or a modal window. The rows must be in place first,
    // because the footer is read straight after the creation.
    auto* list = Application().CreateForm<TF_ProcessarContabilizacaoInconsistencia>();
    EXPECT_EQ(list->cxGrid1Footer->text(), QStringLiteral("Total:1.234"));
    EXPECT_EQ(list->cxGrid1->model()->rowCount(), 1234);
    exec(QStringLiteral("delete velor_fis.inconsistencia_contabilizacao"));
    // Closing and opening runs the query again; the footer has to follow the new result, down to
    // zero.
    list->Q_Inconsistencia.Close();
    list->Q_Inconsistencia.Open();
    EXPECT_EQ(list->cxGrid1Footer->text(), QStringLiteral("Total:0"));
    Application().ReleaseForm(list);

    // 999 is the last number without a separator, 1000 the first with one, and 1234567 needs two.
    const std::pair<int, const char*> cases[] = {
        {999, "Total:999"}, {1000, "Total:1.000"}, {1234567, "Total:1.234.567"}};
    for (const auto& [n, text] : cases)
        EXPECT_EQ(TF_ProcessarContabilizacaoInconsistencia::FooterText(n), QString::fromUtf8(text));
}

TEST_F(Inconsistencia, HeaderTextsFromTheCurrentCompanyAndServerDay) {
    auto* list = Application().CreateForm<TF_ProcessarContabilizacaoInconsistencia>();
    TQuery name;
    name.SQL.SetText(
        QStringLiteral("select razao_social from velor_fis.empresa where codigo_empresa = 1"));
    name.Open();
    QString upper = name.Fields(0).AsString();
    // The header raises just the plain letters a to z, and the expected value is built the same
    // way: "São" becomes "SãO", with the accented letter unchanged. A full toUpper() on the name
    // would not match.
    for (QChar& ch : upper)
        if (ch >= QLatin1Char('a') && ch <= QLatin1Char('z')) ch = ch.toUpper();
    EXPECT_EQ(list->sEmpresaContabil, upper);
    EXPECT_EQ(list->sPeriodoContabil, QStringLiteral("17/05/2024 a 17/05/2024"));
    Application().ReleaseForm(list);

    // Company 0 stands for all companies. The form is created anew after the change so that it
    // picks up the new selection.
    exec(QStringLiteral("BEGIN VELOR.PKG_VELOR.SET_EMPRESA(0); END;"));
    list = Application().CreateForm<TF_ProcessarContabilizacaoInconsistencia>();
    EXPECT_EQ(list->sEmpresaContabil, QStringLiteral("<Todas>"));
    // Generates the pages without printing them, which is enough to see that the header text
    // reaches the report.
    list->Relatorio.Generate();
    EXPECT_TRUE(list->Relatorio.Document().PageTexts(1).contains(QStringLiteral("<Todas>")));
    Application().ReleaseForm(list);
}

}  // namespace

// Oracle's NULL order: ascending by date, the rows without a date come last.
TEST_F(Inconsistencia, OracleNullOrderListsRowsWithoutADateLast) {
    // Left to itself, SQLite puts NULL first in ascending order, so "sem data" would lead the
    // list. Company, key and kind are equal in all three rows, which leaves the date to decide:
    // February, March, then the row without one.
    conn->exec(
        "INSERT INTO VELOR_FIS_INCONSISTENCIA_CONTABILIZACAO(CODIGO_EMPRESA, DATA, CHAVE, ESPECIE, "
        "DOCUMENTO, DESCRICAO_ERRO) VALUES (1, NULL, 1, 'LANCAMENTO', 'a', 'sem data'), "
        "(1, '2024-03-05 00:00:00', 1, 'LANCAMENTO', 'b', 'março'), "
        "(1, '2024-02-01 00:00:00', 1, 'LANCAMENTO', 'c', 'fevereiro')");
    auto* list = Application().CreateForm<TF_ProcessarContabilizacaoInconsistencia>();
    list->Q_Inconsistencia.Close();
    list->Q_Inconsistencia.Open();
    QStringList order;
    // Walks the query itself and not the grid, so the order checked is the one the query delivers.
    for (list->Q_Inconsistencia.First(); !list->Q_Inconsistencia.Eof();
         list->Q_Inconsistencia.Next())
        order << list->Q_Inconsistencia.FieldByName(QStringLiteral("DESCRICAO_ERRO")).AsString();
    list->Q_Inconsistencia.Close();
    Application().ReleaseForm(list);
    EXPECT_EQ(order, QStringList({"fevereiro", QStringLiteral("março"), "sem data"}));
}

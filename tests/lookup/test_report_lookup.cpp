// The multi-select lookup for reports: ticks by mouse, the tick buttons, a search clearing
// the ticks, the active filter and its message, row colours, single-hit acceptance, the
// returned list in query order, and errors inside Open.
#include <QCheckBox>
#include <QComboBox>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>

#include "LookupFixture.h"
#include "lookup/C_PesquisaGlobal5Report.h"

namespace {

// SEL is a constant 0 that the dialog uses as the tick column, and ATIVO feeds the active filter.
// SEL is at position 0, so CODIGO is at position 1 for Column and for ResultField.
const QString kClients =
    QStringLiteral("SELECT 0 SEL, CODIGO, NOME, ATIVO FROM CLIENTE ORDER BY CODIGO");

// Ten clients and one dialog for each test. Several tests open that dialog more than once, which
// also shows what one Open leaves behind for the next.
struct ReportLookupTest : LookupTest {
    TF_PesquisaGlobal5Report* dlg = nullptr;

    void SetUp() override {
        LookupTest::SetUp();
        // Clients 4 and 9 are inactive.
        exec(
            "CREATE TABLE CLIENTE(CODIGO NUMBER, NOME VARCHAR2, ATIVO NUMBER, CIDADE VARCHAR2, UF "
            "VARCHAR2);"
            "INSERT INTO CLIENTE VALUES (1, 'Cliente 01', 1, 'Curitiba', 'PR'), (2, 'Cliente 02', "
            "1, 'Londrina', 'PR'),"
            "(3, 'Cliente 03', 1, 'Santos', 'SP'), (4, 'Cliente 04', 0, 'Campinas', 'SP'), (5, "
            "'Cliente 05', 1, 'Recife', 'PE'),"
            "(6, 'Cliente 06', 1, 'Natal', 'RN'), (7, 'Cliente 07', 1, 'Belém', 'PA'), (8, "
            "'Cliente 08', 1, 'Macapá', 'AP'),"
            "(9, 'Cliente 09', 0, 'Palmas', 'TO'), (10, 'Cliente 10', 1, 'Goiânia', 'GO');");
        dlg = Application().CreateForm<TF_PesquisaGlobal5Report>();
    }

    // Prepares a multi-select Open that returns CODIGO. Open resets the parameters on its way out,
    // so this has to be called again before the next multi-select Open.
    void Multiple(const QString& sql = kClients) {
        dlg->parametrosPesquisa.Sql = sql;
        dlg->parametrosPesquisa.ResultField = 1;
        dlg->parametrosPesquisa.utilizaMultiplasSelecao = true;
    }

    // Clicks the check box of a row's tick column.
    void Tick(int row) {
        // initStyleOption is protected in the delegate; the using declaration makes it callable
        // from here.
        struct Options : QStyledItemDelegate {
            using QStyledItemDelegate::initStyleOption;
        } options;
        // The row is a position in the list as shown, counted from 0, and not a client code: with
        // the inactive clients filtered out, row 5 is client 7.
        QTableView* grid = dlg->cxGrid1;
        const QModelIndex index = grid->model()->index(row, 0);
        QStyleOptionViewItem opt;
        opt.initFrom(grid->viewport());
        opt.rect = grid->visualRect(index);
        opt.widget = grid;
        // This takes the check state over from the model. Without it the style would reserve no
        // room for a check box and the rectangle below would be empty.
        options.initStyleOption(&opt, index);
        const QRect check =
            grid->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, grid);
        // visualRect answers in viewport coordinates, so the click has to go to the viewport and
        // not to the grid itself.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, check.center());
    }

    // Holds only for statements that start with SEL; without a tick column the code is column 0.
    QStringList Codes() { return Column(*dlg->Query, 1); }
    QStringList Ticks() { return Column(*dlg->Query, 0); }
    // Pairs ticks and codes by row position, so both lists must come from the same state of the
    // query.
    QStringList TickedCodes() {
        QStringList codes;
        const QStringList ticks = Ticks(), all = Codes();
        for (int i = 0; i < ticks.size(); ++i)
            if (ticks[i] == QLatin1String("1")) codes << all[i];
        return codes;
    }
};

// Open returns the ticked codes in the order of the statement, whatever the order of the clicks.
TEST_F(ReportLookupTest, TickedRowsComeBackInQueryOrder) {
    Multiple();
    OnModal([&](QWidget*) {
        ASSERT_EQ(Focused(), dlg->Word_Search);
        // Only active clients are listed at first.
        EXPECT_EQ(Codes(), QStringList({"1", "2", "3", "5", "6", "7", "8", "10"}));
        EXPECT_FALSE(dlg->cxGrid1->isColumnHidden(0));
        EXPECT_TRUE(dlg->cxGrid1->model()->headerData(0, Qt::Horizontal).toString().isEmpty());
        // With clients 4 and 9 filtered out, rows 5, 0 and 2 are clients 7, 1 and 3. Row 4, client
        // 6, is ticked and unticked again, so the answer is 1, 3, 7.
        Tick(5);
        Tick(0);
        Tick(2);
        Tick(4);
        Tick(4);  // a second click unticks
        EXPECT_EQ(TickedCodes(), QStringList({"1", "3", "7"}));
        // The query's value and the box drawn in the grid are separate readings of a tick, so the
        // model is asked as well.
        EXPECT_EQ(dlg->cxGrid1->model()
                      ->data(dlg->cxGrid1->model()->index(5, 0), Qt::CheckStateRole)
                      .toInt(),
                  Qt::Checked);
        QTest::mouseClick(dlg->B_OK, Qt::LeftButton);
    });
    const std::optional<QStringList> codes = dlg->Open();
    ASSERT_TRUE(codes.has_value());
    EXPECT_EQ(*codes, QStringList({"1", "3", "7"}));
    EXPECT_TRUE(errors.empty()) << errors.front().toStdString();
    // The parameters are reset for the next caller.
    EXPECT_TRUE(dlg->parametrosPesquisa.Sql.isEmpty());
    EXPECT_FALSE(dlg->parametrosPesquisa.utilizaMultiplasSelecao);
    EXPECT_EQ(dlg->parametrosPesquisa.DefaultOperator.toInt(), 3);
}

TEST_F(ReportLookupTest, TickButtonsSearchAndDoubleClick) {
    Multiple();
    OnModal([&](QWidget* window) {
        QTest::mouseClick(dlg->b_SelecionarTodos, Qt::LeftButton);
        EXPECT_EQ(Ticks(), QStringList(8, QStringLiteral("1")));
        // Row 1 was ticked by the button before, so this click unticks client 2, and inverting
        // leaves client 2 as the only one ticked.
        Tick(1);
        QTest::mouseClick(dlg->b_InverterSelecao, Qt::LeftButton);
        EXPECT_EQ(TickedCodes(), QStringList({"2"}));
        QTest::mouseClick(dlg->b_DesmarcarTodos, Qt::LeftButton);
        EXPECT_TRUE(TickedCodes().isEmpty());

        // A search rebuilds the statement and clears the ticks.
        Tick(0);
        Tick(3);
        EXPECT_EQ(TickedCodes(), QStringList({"1", "5"}));
        Type(dlg->Word_Search, QStringLiteral("cliente"));
        Key(dlg->Word_Search, Qt::Key_Return);
        // All eight active names contain the text. A search with a single match would have
        // accepted and closed the window.
        ASSERT_TRUE(window->isVisible());
        EXPECT_TRUE(TickedCodes().isEmpty());
        EXPECT_EQ(Codes().size(), 8);

        // A double click ticks its row too and accepts.
        Tick(7);
        // Row 7 is client 10 and the double click adds client 3. Clients 1 and 5, ticked before
        // the search, must not come back.
        ClickCell(dlg->cxGrid1, 2, 2, true);
    });
    const std::optional<QStringList> codes = dlg->Open();
    ASSERT_TRUE(codes.has_value());
    EXPECT_EQ(*codes, QStringList({"3", "10"}));
    EXPECT_TRUE(errors.empty()) << errors.front().toStdString();
}

// The two boxes choose which clients are listed: both give all ten, "Ativos" alone eight and
// "Inativos" alone two. At least one has to stay chosen.
TEST_F(ReportLookupTest, ActiveFilterAndItsMessage) {
    Multiple();
    OnModal([&](QWidget*) {
        ASSERT_TRUE(dlg->pnlAtivo->isVisible());
        EXPECT_TRUE(dlg->chkAtivos->isChecked());
        EXPECT_FALSE(dlg->chkInativos->isChecked());
        QTest::mouseClick(dlg->chkInativos, Qt::LeftButton);
        EXPECT_EQ(Codes().size(), 10);
        QTest::mouseClick(dlg->chkAtivos, Qt::LeftButton);
        EXPECT_EQ(Codes(), QStringList({"4", "9"}));
        EXPECT_EQ(dlg->CellTextColor(0, false), QColor(Qt::red));
        EXPECT_EQ(dlg->CellTextColor(0, true), QColor(Qt::white));
        // This would leave neither box chosen, so the dialog shows its message and does not run
        // the query again.
        QTest::mouseClick(dlg->chkInativos, Qt::LeftButton);
        ASSERT_EQ(DialogSeam::Messages().size(), 1u);
        EXPECT_EQ(DialogSeam::Messages().front().text,
                  QStringLiteral("Informe uma das situações, \"Ativo\" ou \"Inativo\" !"));
        EXPECT_EQ(DialogSeam::Messages().front().type, mtInformation);
        EXPECT_EQ(Codes(), QStringList({"4", "9"}));  // the list keeps its rows
        Key(dlg->Word_Search, Qt::Key_Escape);
    });
    EXPECT_FALSE(dlg->Open().has_value());
    EXPECT_TRUE(dlg->parametrosPesquisa.Sql.isEmpty());

    // Showing again offers active rows only; a statement without an active flag has no
    // filter and paints every row black.
    dlg->parametrosPesquisa.Sql =
        QStringLiteral("SELECT CODIGO, NOME FROM CLIENTE WHERE CODIGO IN (4, 9)");
    // The parameters were reset by the Open before, so this is a plain list without a tick column.
    // Clients 4 and 9 are both inactive and are still listed, because the statement has no ATIVO
    // to filter by.
    OnModal([&](QWidget* window) {
        EXPECT_FALSE(dlg->pnlAtivo->isVisible());
        EXPECT_TRUE(dlg->chkAtivos->isChecked());
        EXPECT_FALSE(dlg->chkInativos->isChecked());
        EXPECT_EQ(Column(*dlg->Query, 0), QStringList({"4", "9"}));
        EXPECT_EQ(dlg->CellTextColor(0, false), QColor(Qt::black));
        window->close();
    });
    EXPECT_FALSE(dlg->Open().has_value());
    EXPECT_TRUE(errors.empty());
}

// A single row closes the dialog only after a search, not on opening, and Enter in the empty
// search field counts as a search.
TEST_F(ReportLookupTest, SingleHitAtOpeningStaysButEnterAccepts) {
    dlg->parametrosPesquisa.Sql =
        QStringLiteral("SELECT CODIGO, NOME FROM CLIENTE WHERE CODIGO = 7");
    dlg->parametrosPesquisa.ResultField = 2;
    bool stayed = false;
    OnModal([&](QWidget* window) {
        // Lets events queued by the opening run first; a window that closes itself a moment later
        // would otherwise pass as still open.
        QApplication::processEvents();
        stayed = window->isVisible();
        EXPECT_TRUE(dlg->cxGrid1->isColumnHidden(0));
        Key(dlg->Word_Search, Qt::Key_Return);
    });
    std::optional<QStringList> names = dlg->Open();
    EXPECT_TRUE(stayed);
    ASSERT_TRUE(names.has_value());
    EXPECT_EQ(*names, QStringList({"Cliente 07"}));

    // In a longer list a typed text with one match closes at once.
    dlg->parametrosPesquisa.Sql = QStringLiteral("SELECT CODIGO, NOME, CIDADE FROM CLIENTE");
    OnModal([&](QWidget*) {
        // The same dialog is opened a second time, so any text left in the field is selected and
        // typing replaces it.
        dlg->Word_Search->selectAll();
        Type(dlg->Word_Search, QStringLiteral("belém"));
        // Entry 2, counted from 0, is CIDADE, the column that holds 'Belém'. ResultField was reset
        // from 2 to 1 by the first Open, so the code 7 comes back and not the name.
        dlg->ComboBox1->setCurrentIndex(2);
        Key(dlg->Word_Search, Qt::Key_Return);
    });
    names = dlg->Open();
    ASSERT_TRUE(names.has_value());
    EXPECT_EQ(*names, QStringList({"7"}));
    EXPECT_TRUE(errors.empty()) << errors.front().toStdString();
}

// Callers have to tell two answers apart: an empty list means accepted with nothing to return,
// while no value means cancelled. A lone row needs no tick to be returned.
TEST_F(ReportLookupTest, OneRowIsReturnedUntickedAndAnEmptyListIsNotNull) {
    Multiple(QStringLiteral("SELECT 0 SEL, CODIGO, NOME FROM CLIENTE WHERE CODIGO = 2"));
    OnModal([&](QWidget*) { QTest::mouseClick(dlg->B_OK, Qt::LeftButton); });
    std::optional<QStringList> codes = dlg->Open();
    ASSERT_TRUE(codes.has_value());
    EXPECT_EQ(*codes, QStringList({"2"}));

    Multiple(QStringLiteral("SELECT 0 SEL, CODIGO, NOME FROM CLIENTE WHERE CODIGO < 0"));
    OnModal([&](QWidget*) { QTest::mouseClick(dlg->B_OK, Qt::LeftButton); });
    codes = dlg->Open();
    ASSERT_TRUE(codes.has_value());
    EXPECT_TRUE(codes->isEmpty());
}

// A failure inside Open does not reach the caller as an exception or as a logged error. Before the
// window is shown it gives no value; after the user has accepted it gives the codes gathered up to
// then.
TEST_F(ReportLookupTest, ErrorsInsideOpenAreSwallowedAndResetTheParameters) {
    bool shown = false;
    OnModal([&](QWidget* window) {
        shown = true;
        window->close();
    });
    dlg->parametrosPesquisa.Sql = QStringLiteral("SELECT * FROM NAO_EXISTE");
    dlg->parametrosPesquisa.ResultField = 5;
    EXPECT_FALSE(dlg->Open().has_value());
    EXPECT_FALSE(shown);
    // The reset to 1 also happens when the statement cannot be opened, so a failed call does not
    // pass its 5 on to the next caller.
    EXPECT_EQ(dlg->parametrosPesquisa.ResultField.toInt(), 1);

    // A result column outside the row: the list built so far.
    Multiple();
    // Reading column 9 already fails for the first ticked row, so the list is still empty, but it
    // is a list and not a missing value.
    dlg->parametrosPesquisa.ResultField = 9;
    OnModal([&](QWidget*) {
        Tick(0);
        QTest::mouseClick(dlg->B_OK, Qt::LeftButton);
    });
    const std::optional<QStringList> codes = dlg->Open();
    ASSERT_TRUE(codes.has_value());
    EXPECT_TRUE(codes->isEmpty());
    EXPECT_TRUE(dlg->parametrosPesquisa.Sql.isEmpty());
    EXPECT_TRUE(errors.empty());
}

// SEL and ATIVO serve the dialog itself, so they are neither counted as data columns nor offered
// in the chooser. The third case selects six columns: four remain, which is more than three, so
// the columns are sized to their content instead of stretched.
TEST_F(ReportLookupTest, ColumnsShownAndSized) {
    struct Case {
        QString sql;
        bool multiple;
        int shownData;      // data columns shown
        bool contentSized;  // more than three chooser entries
    };
    const Case cases[] = {
        {QStringLiteral("SELECT CODIGO, NOME FROM CLIENTE"), false, 2, false},
        {QStringLiteral("SELECT 0 SEL, CODIGO, NOME, ATIVO FROM CLIENTE"), true, 2, false},
        {QStringLiteral("SELECT 0 SEL, CODIGO, NOME, CIDADE, UF, ATIVO FROM CLIENTE"), true, 4,
         true},
        {QStringLiteral("SELECT CODIGO, NOME, CIDADE, UF FROM CLIENTE"), false, 4, true},
    };
    for (const Case& c : cases) {
        dlg->parametrosPesquisa.Sql = c.sql;
        dlg->parametrosPesquisa.utilizaMultiplasSelecao = c.multiple;
        OnModal([&](QWidget* window) {
            int shown = 0;
            // Starts at 1 because column 0 holds the ticks and is checked on its own below. The
            // grid has a fixed number of columns, and those a statement does not fill must be
            // hidden.
            for (int col = 1; col < TF_PesquisaGlobal5Report::ViewColumns; ++col)
                shown += dlg->cxGrid1->isColumnHidden(col) ? 0 : 1;
            EXPECT_EQ(shown, c.shownData) << c.sql.toStdString();
            EXPECT_EQ(dlg->cxGrid1->isColumnHidden(0), !c.multiple) << c.sql.toStdString();
            // Section 1 is the first data column and stands for the sizing of the whole grid.
            const bool stretched =
                dlg->cxGrid1->horizontalHeader()->sectionResizeMode(1) == QHeaderView::Stretch;
            EXPECT_EQ(stretched, !c.contentSized) << c.sql.toStdString();
            for (int i = 0; i < dlg->ComboBox1->count(); ++i) {
                EXPECT_NE(dlg->ComboBox1->itemText(i), QStringLiteral("SEL"));
                EXPECT_NE(dlg->ComboBox1->itemText(i), QStringLiteral("ATIVO"));
            }
            window->close();
        });
        dlg->Open();
    }
    EXPECT_TRUE(errors.empty()) << errors.front().toStdString();
}

}  // namespace

// Tab and Shift+Tab in the result grid of the lookup dialogs move between its cells, row
// after row, and Enter still accepts the row the cursor stands on.
#include "LookupFixture.h"
#include "lookup/C_PesquisaGlobal.h"
#include "lookup/C_PesquisaGlobal2.h"
#include "lookup/C_PesquisaGlobal5.h"

namespace {

const QString kCompanies = QStringLiteral(
    "SELECT CODIGO_EMPRESA, RAZAO_SOCIAL FROM VELOR_FIS.EMPRESA ORDER BY CODIGO_EMPRESA");

struct GridKeysTest : LookupTest, ::testing::WithParamInterface<const char*> {
    void SetUp() override {
        LookupTest::SetUp();
        exec(
            "INSERT INTO VELOR_FIS_EMPRESA(CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES"
            "(1, 'Primeira Ltda'), (2, 'Segunda Ltda'), (3, 'Terceira Ltda');");
    }

    // Opens the dialog named by the test's parameter as a plain list and runs SCRIPT on
    // its grid; returns what Open returned.
    QVariant openWithGrid(const std::function<void(QAbstractItemView*)>& script) {
        OnModal([&](QWidget* window) {
            auto* grid = window->findChild<QAbstractItemView*>(QStringLiteral("DBGrid1"));
            ASSERT_NE(grid, nullptr);
            ASSERT_EQ(Focused(), grid);
            script(grid);
        });
        const QString kind = QString::fromLatin1(GetParam());
        if (kind == QLatin1String("F_PesquisaGlobal")) {
            auto* dlg = Application().CreateForm<TF_PesquisaGlobal>();
            dlg->Query->SQL.Add(kCompanies);
            dlg->ResultField = 1;
            dlg->WordSearch = false;
            return dlg->Open();
        }
        if (kind == QLatin1String("F_PesquisaGlobal2")) {
            auto* dlg = Application().CreateForm<TF_PesquisaGlobal2>();
            return dlg->Open(kCompanies, 1, 2, 1, pgSingle);
        }
        auto* dlg = Application().CreateForm<TF_PesquisaGlobal5>();
        return dlg->Open(kCompanies, 1, 2, 3, pgSingle, QString());
    }
};

}  // namespace

TEST_P(GridKeysTest, TabMovesBetweenCellsAndEnterAccepts) {
    const QVariant chosen = openWithGrid([](QAbstractItemView* grid) {
        const auto cell = [grid] {
            const QModelIndex i = grid->currentIndex();
            return std::pair<int, int>(i.row(), i.column());
        };
        EXPECT_EQ(cell(), std::make_pair(0, 0));
        Key(grid, Qt::Key_Tab);
        EXPECT_EQ(cell(), std::make_pair(0, 1));
        EXPECT_EQ(Focused(), grid) << "Tab stays in the grid";
        Key(grid, Qt::Key_Tab);  // from the last column to the first of the next row
        EXPECT_EQ(cell(), std::make_pair(1, 0));
        Key(grid, Qt::Key_Tab);
        QTest::keyClick(grid, Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(cell(), std::make_pair(1, 0));
        EXPECT_EQ(Focused(), grid);
        Key(grid, Qt::Key_Return);
    });
    EXPECT_TRUE(errors.empty()) << errors.front().toStdString();
    EXPECT_EQ(chosen.toInt(), 2) << "the row the cursor stood on";
}

INSTANTIATE_TEST_SUITE_P(Lookups, GridKeysTest,
                         ::testing::Values("F_PesquisaGlobal", "F_PesquisaGlobal2",
                                           "F_PesquisaGlobal5"));

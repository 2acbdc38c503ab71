// The second-generation word-search dialog: its operator order, no single-hit acceptance,
// the ROWID column shown and offered, and Enter anywhere in the search panel.
#include <QComboBox>
#include <QRadioButton>
#include <QToolButton>

#include "LookupFixture.h"
#include "lookup/C_PesquisaGlobal2.h"
#include "lookup/C_PesquisaGlobal5.h"

namespace {

// The code is aliased ROWID so that the dialog meets a column of that name. The rows come in name
// order, where 'Água Branca Ltda' stands last because its accented capital sorts behind the plain
// letters.
const QString kCompanies = QStringLiteral(
    "SELECT CODIGO_EMPRESA \"ROWID\", RAZAO_SOCIAL \"Nome\" FROM VELOR_FIS.EMPRESA ORDER BY "
    "RAZAO_SOCIAL");

// Open does not return until its window closes, so a test hands its script to OnModal before
// calling Open. Open's first argument picks the result column counted from 1: 1 gives the code, 2
// the name.
struct Lookup2Test : LookupTest {
    TF_PesquisaGlobal2* dlg = nullptr;

    void SetUp() override {
        LookupTest::SetUp();
        exec(
            "INSERT INTO VELOR_FIS_EMPRESA(CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES"
            "(3, 'Alfa Ltda'), (1, 'Beta Ltda'), (2, 'Gama S.A.'), (4, 'Água Branca Ltda');");
        dlg = Application().CreateForm<TF_PesquisaGlobal2>();
    }
    // Column counts from 0, so 1 is the name here, while 1 as Open's result column is the code.
    QStringList Names() { return Column(*dlg->Query, 1); }
};

// Both dialogs get operator position 1, which selects "Iniciado" in one and "Contendo" in the
// other, so a caller cannot carry a position over from one dialog to the other.
TEST_F(Lookup2Test, OperatorPositionsDifferFromTheWordSearchDialog) {
    auto* first = Application().CreateForm<TF_PesquisaGlobal5>();
    OnModal([&](QWidget* window) { window->close(); });
    first->Open(kCompanies, 1, 2, 1, pgWordSearch, QString());
    EXPECT_EQ(first->ComboBox2->currentText(), QStringLiteral("Iniciado"));
    OnModal([&](QWidget* window) {
        EXPECT_EQ(dlg->ComboBox2->currentText(), QStringLiteral("Contendo"));
        window->close();
    });
    dlg->Open(kCompanies, 1, 2, 1, pgWordSearch);
    QStringList items;
    for (int i = 0; i < dlg->ComboBox2->count(); ++i) items << dlg->ComboBox2->itemText(i);
    EXPECT_EQ(items, lookup::OperatorItems2());
}

TEST_F(Lookup2Test, ASingleHitStaysOpenAndRowidIsOffered) {
    OnModal([&](QWidget* window) {
        QStringList offered;
        for (int i = 0; i < dlg->ComboBox1->count(); ++i) offered << dlg->ComboBox1->itemText(i);
        EXPECT_EQ(offered, QStringList({QStringLiteral("ROWID"), QStringLiteral("Nome")}));
        EXPECT_EQ(dlg->ComboBox1->currentText(), QStringLiteral("Nome"));
        for (int i = 0; i < dlg->DBGrid1->ColumnCount(); ++i)
            EXPECT_FALSE(dlg->DBGrid1->isColumnHidden(i));
        ASSERT_EQ(Focused(), dlg->Word_Search);
        // The lower-case text finds the capitalised name because the search ignores case unless
        // the exact mode is chosen.
        Type(dlg->Word_Search, QStringLiteral("água"));
        Key(dlg->Word_Search, Qt::Key_Return);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(Names(), QStringList({QStringLiteral("Água Branca Ltda")}));
        ASSERT_EQ(Focused(), dlg->DBGrid1);
        // The lone hit is accepted only by this second Enter, and Open then returns its code, 4.
        Key(dlg->DBGrid1, Qt::Key_Return);
    });
    EXPECT_EQ(dlg->Open(kCompanies, 1, 2, 1, pgWordSearch).toInt(), 4);
    EXPECT_TRUE(errors.empty());
}

TEST_F(Lookup2Test, EnterOnARadioButtonSearchesAndTheOrderSurvives) {
    OnModal([&](QWidget* window) {
        ClickTitle(dlg->DBGrid1, dlg->DBGrid1->horizontalHeader(), 0);  // by ROWID
        Type(dlg->Word_Search, QStringLiteral("LTDA"));
        // A radio button takes clicks only on its indicator and label. The default click goes to
        // the centre, which may miss both on a wide control, so this one aims near the left edge.
        QTest::mouseClick(dlg->RadioIdentico, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        dlg->RadioIdentico->setFocus();
        Key(dlg->RadioIdentico, Qt::Key_Return);
        EXPECT_TRUE(Names().isEmpty());  // exact case: nothing is in capitals
        EXPECT_EQ(Focused(), dlg->DBGrid1);
        QTest::mouseClick(dlg->RadioMinuscula, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        dlg->RadioMinuscula->setFocus();
        Key(dlg->RadioMinuscula, Qt::Key_Return);
        // In code order (1, 3, 4), which is not the statement's name order.
        EXPECT_EQ(Names(), QStringList({QStringLiteral("Beta Ltda"), QStringLiteral("Alfa Ltda"),
                                        QStringLiteral("Água Branca Ltda")}));
        // Two searches have run by now; the second condition must replace the first, not join it.
        EXPECT_EQ(LinesStartingWith(dlg->Query->SQL, QStringLiteral("WHERE ")), 1);
        Key(dlg->DBGrid1, Qt::Key_Escape);
        EXPECT_FALSE(window->isVisible());
    });
    EXPECT_FALSE(dlg->Open(kCompanies, 2, 2, 1, pgWordSearch).isValid());
    EXPECT_TRUE(errors.empty());
}

TEST_F(Lookup2Test, PlainListHidesTheSearch) {
    OnModal([&](QWidget*) {
        EXPECT_FALSE(dlg->Panel1->isVisible());
        EXPECT_FALSE(dlg->Pesquisar1->isEnabled());
        ASSERT_EQ(Focused(), dlg->DBGrid1);
        // Ctrl+End moves to the last row, so the name returned proves that the cursor's row is
        // used and not the first.
        QTest::keyClick(dlg->DBGrid1, Qt::Key_End, Qt::ControlModifier);
        Key(dlg->DBGrid1, Qt::Key_Return);
    });
    EXPECT_EQ(dlg->Open(kCompanies, 2, 1, 1, pgSingle).toString(),
              QStringLiteral("Água Branca Ltda"));
}

}  // namespace

// The basic lookup dialog: the WordSearch pattern, searching with real keys, the title
// sort that toggles its direction, parameters kept through a sort, a failing sort, and
// the row values kept for GetResults.
#include <QLabel>
#include <QRadioButton>
#include <QToolButton>

#include "LookupFixture.h"
#include "lookup/C_PesquisaGlobal.h"

namespace {

struct BasicLookupTest : LookupTest {
    TF_PesquisaGlobal* dlg = nullptr;

    void SetUp() override {
        LookupTest::SetUp();
        exec(
            "CREATE TABLE PRODUTO(CODIGO NUMBER, NOME VARCHAR2, GRUPO NUMBER);"
            "INSERT INTO PRODUTO VALUES (1, 'Arroz', 1), (2, 'Feijão', 2), (3, 'Banana', 2), (4, "
            "'Abacaxi', 2),"
            "(5, 'Maçã', 2), (6, NULL, 2);");
        dlg = Application().CreateForm<TF_PesquisaGlobal>();
    }

    // The caller's statement, with WHERE in capitals on a line of its own.
    void Prepare(int minimum) {
        dlg->Query->SQL.Assign(
            {QStringLiteral("SELECT CODIGO, NOME, GRUPO FROM PRODUTO"), QStringLiteral("WHERE"),
             QStringLiteral("UPPER(NOME) LIKE :WordSearch AND GRUPO >= :MINIMO")});
        dlg->Query->ParamByName(QStringLiteral("MINIMO")).SetAsInteger(minimum);
        dlg->ResultField = 1;
        dlg->WordSearch = true;
    }
    QStringList Names() { return Column(*dlg->Query, 1); }
};

TEST_F(BasicLookupTest, PatternFollowsTheModeAndCapitalisesOnlyPlainLetters) {
    struct Case {
        QRadioButton* TF_PesquisaGlobal::*mode;
        QString typed;
        QString pattern;
    };
    const Case cases[] = {
        {&TF_PesquisaGlobal::RadioButton1, QString(), QStringLiteral("%%")},
        {&TF_PesquisaGlobal::RadioButton1, QStringLiteral("  feijão \t"),
         QStringLiteral("%FEIJãO%")},
        {&TF_PesquisaGlobal::RadioButton2, QStringLiteral("ab"), QStringLiteral("AB%")},
        {&TF_PesquisaGlobal::RadioButton3, QStringLiteral(" ab "), QStringLiteral("%AB")},
        {&TF_PesquisaGlobal::RadioButton2, QStringLiteral("o'b"), QStringLiteral("O'B%")},
    };
    for (const Case& c : cases) {
        (dlg->*c.mode)->setChecked(true);
        EXPECT_EQ(dlg->Pattern(c.typed), c.pattern) << c.typed.toStdString();
    }
}

TEST_F(BasicLookupTest, SearchFillsTheParameterAndAcceptKeepsTheRow) {
    Prepare(2);
    OnModal([&](QWidget*) {
        ASSERT_EQ(Focused(), dlg->Word_Search);
        // An empty box matches every non-null name; MINIMO keeps Arroz out.
        EXPECT_EQ(Names(), QStringList({QStringLiteral("Feijão"), QStringLiteral("Banana"),
                                        QStringLiteral("Abacaxi"), QStringLiteral("Maçã")}));
        QTest::mouseClick(dlg->RadioButton2, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        dlg->Word_Search->setFocus();
        Type(dlg->Word_Search, QStringLiteral("ab"));
        Key(dlg->Word_Search, Qt::Key_Return);
        EXPECT_EQ(dlg->Query->ParamByName(QStringLiteral("WordSearch")).AsString(),
                  QStringLiteral("AB%"));
        EXPECT_EQ(Names(), QStringList({QStringLiteral("Abacaxi")}));
        ASSERT_EQ(Focused(), dlg->DBGrid1);
        Key(dlg->DBGrid1, Qt::Key_Return);
    });
    EXPECT_EQ(dlg->Open().toInt(), 4);
    EXPECT_EQ(dlg->GetResults(2).toString(), QStringLiteral("Abacaxi"));
    EXPECT_EQ(dlg->GetResults(3).toInt(), 2);
    EXPECT_THROW(dlg->GetResults(4), Exception);

    // A cancelled call keeps the last accepted row; the next call starts with an empty box.
    OnModal([&](QWidget*) {
        EXPECT_TRUE(dlg->Word_Search->text().isEmpty());
        dlg->DBGrid1->setFocus();
        Key(dlg->DBGrid1, Qt::Key_Escape);
    });
    EXPECT_FALSE(dlg->Open().isValid());
    EXPECT_EQ(dlg->GetResults(2).toString(), QStringLiteral("Abacaxi"));
    EXPECT_TRUE(errors.empty());
}

TEST_F(BasicLookupTest, TitleClicksToggleTheOrderAndKeepTheParameters) {
    Prepare(2);
    OnModal([&](QWidget*) {
        QHeaderView* header = dlg->DBGrid1->horizontalHeader();
        const QStringList ascending = {QStringLiteral("Abacaxi"), QStringLiteral("Banana"),
                                       QStringLiteral("Feijão"), QStringLiteral("Maçã")};
        QStringList descending = ascending;
        std::reverse(descending.begin(), descending.end());
        const QStringList expected[] = {ascending, descending, ascending};
        for (const QStringList& names : expected) {
            ClickTitle(dlg->DBGrid1, header, 1);
            EXPECT_EQ(Names(), names);
            EXPECT_EQ(dlg->Query->SQL.Text().count(QStringLiteral(" order by ")), 1);
            EXPECT_EQ(dlg->Query->ParamByName(QStringLiteral("MINIMO")).Value().toInt(), 2);
        }
        // Another title sorts ascending by that column; the condition still holds.
        ClickTitle(dlg->DBGrid1, header, 0);
        EXPECT_EQ(Column(*dlg->Query, 0), QStringList({QStringLiteral("2"), QStringLiteral("3"),
                                                       QStringLiteral("4"), QStringLiteral("5")}));
        // The search still works on the rewritten statement.
        Type(dlg->Word_Search, QStringLiteral("an"));
        Key(dlg->Word_Search, Qt::Key_Return);
        EXPECT_EQ(Names(), QStringList({QStringLiteral("Banana")}));
        Key(dlg->DBGrid1, Qt::Key_Return);
    });
    EXPECT_EQ(dlg->Open().toInt(), 3);
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(DialogSeam::Messages().empty());
}

TEST_F(BasicLookupTest, AFailingSortPutsTheStatementBack) {
    // "where" inside a column alias splits the statement in the wrong place.
    const QString sql = QStringLiteral(
        "SELECT CODIGO, NOME NOWHERE_X FROM PRODUTO WHERE UPPER(NOME) LIKE :WordSearch\n");
    dlg->Query->SQL.SetText(sql);
    dlg->WordSearch = true;
    OnModal([&](QWidget* window) {
        ClickTitle(dlg->DBGrid1, dlg->DBGrid1->horizontalHeader(), 0);
        ASSERT_EQ(DialogSeam::Messages().size(), 1u);
        EXPECT_EQ(DialogSeam::Messages().front().text, QStringLiteral("Erro no filtro!"));
        EXPECT_EQ(DialogSeam::Messages().front().type, mtError);
        EXPECT_EQ(dlg->Query->SQL.Text(), sql);
        EXPECT_TRUE(dlg->Query->Active());
        EXPECT_EQ(Column(*dlg->Query, 1).size(), 5);
        EXPECT_TRUE(window->isVisible());
        window->close();
    });
    EXPECT_FALSE(dlg->Open().isValid());
    EXPECT_TRUE(errors.empty());
}

TEST_F(BasicLookupTest, WithoutWordSearchTheStatementRunsUnchanged) {
    dlg->Query->SQL.Assign(
        {QStringLiteral("SELECT CODIGO, NOME FROM PRODUTO ORDER BY CODIGO DESC")});
    dlg->WordSearch = false;
    dlg->ResultField = 2;
    OnModal([&](QWidget*) {
        EXPECT_FALSE(dlg->Panel1->isVisible());
        ASSERT_EQ(Focused(), dlg->DBGrid1);
        Key(dlg->DBGrid1, Qt::Key_F3);
        EXPECT_EQ(dlg->Query->SQL.Count(), 1);
        Key(dlg->DBGrid1, Qt::Key_Down);
        Key(dlg->DBGrid1, Qt::Key_Return);
    });
    EXPECT_EQ(dlg->Open().toString(), QStringLiteral("Maçã"));
    EXPECT_TRUE(errors.empty());
}

TEST_F(BasicLookupTest, AStatementFailingAtShowIsReportedAndTheDialogOpensEmpty) {
    dlg->Query->SQL.Assign(
        {QStringLiteral("SELECT * FROM NAO_EXISTE WHERE NOME LIKE :WordSearch")});
    dlg->WordSearch = true;
    bool shown = false;
    OnModal([&](QWidget*) {
        shown = true;
        EXPECT_FALSE(dlg->Query->Active());
        dlg->DBGrid1->setFocus();
        QTest::mouseClick(dlg->B_OK, Qt::LeftButton);
    });
    EXPECT_FALSE(dlg->Open().isValid());
    EXPECT_TRUE(shown);
    EXPECT_EQ(errors.size(), 1u);
}

}  // namespace

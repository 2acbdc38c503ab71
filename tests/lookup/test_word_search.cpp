// The word-search lookup dialog, driven with real keys and clicks: the trial balance's
// branch lookup, single-hit acceptance, condition and order lines, cancelling, the ROWID
// column, typed values that look like SQL, and failing searches.
#include <QComboBox>
#include <QRadioButton>
#include <QToolButton>

#include "LookupFixture.h"
#include "lookup/C_PesquisaGlobal5.h"

namespace {

// The branch statement of the trial balance dialog, for company 1.
const QString kBranches = QStringLiteral(
    "SELECT /*PRG # 8364*/ * FROM( SELECT F.CODIGO_FILIAL \"Código\", E.RAZAO_SOCIAL \"Razão "
    "Social\" "
    "FROM VELOR_FIS.FILIAL F, VELOR_FIS.EMPRESA E "
    "WHERE F.CODIGO_EMPRESA_FILIAL = E.CODIGO_EMPRESA AND F.ATIVO = 1 AND F.COLIGADA = 0 "
    "AND F.CODIGO_EMPRESA = DECODE(1, 0, F.CODIGO_EMPRESA, 1) "
    "UNION ALL SELECT 0 \"Código\", '<Matriz>' \"Razão Social\" FROM DUAL ) ORDER BY \"Código\"");

// Fixture that fills the two tables behind the lookup and holds one dialog for the whole test. A
// test queues its script with OnModal and then calls Open, which blocks until the dialog closes,
// so the script has to be in place first. The dialog is reused by later calls, and text typed
// during one Open is still there in the next.
struct WordSearchTest : LookupTest {
    TF_PesquisaGlobal5* dlg = nullptr;

    void SetUp() override {
        LookupTest::SetUp();
        // Company 1 gets eight branches, of which the statement offers codes 1 to 6: code 7 has
        // ATIVO 0 and code 8 has COLIGADA 1. With the Matriz row, code 0, that makes seven rows in
        // the order 0 to 6. The names carry accents, a quote, a percent sign and an underscore for
        // the literal searches; changing one can shift the hit counts expected below.
        exec(
            "INSERT INTO VELOR_FIS_EMPRESA(CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES"
            "(1, 'Velor Matriz S.A.'), (11, 'Comércio Paraná Ltda'), (12, 'São João "
            "Distribuidora'),"
            "(13, 'D''Ávila & Filhos'), (14, 'Desconto 50% Ltda'), (15, 'Casa_Nova Ltda'),"
            "(16, 'Casa Velha Ltda'), (17, 'Paraná Inativa Ltda'), (18, 'Paraná Coligada Ltda');"
            "INSERT INTO VELOR_FIS_FILIAL(ID_FILIAL, CODIGO_EMPRESA, CODIGO_EMPRESA_FILIAL, "
            "CODIGO_FILIAL, ATIVO, COLIGADA) VALUES"
            "(101, 1, 11, 1, 1, 0), (102, 1, 12, 2, 1, 0), (103, 1, 13, 3, 1, 0), (104, 1, 14, 4, "
            "1, 0),"
            "(105, 1, 15, 5, 1, 0), (106, 1, 16, 6, 1, 0), (107, 1, 17, 7, 0, 0), (108, 1, 18, 8, "
            "1, 1);");
        dlg = Application().CreateForm<TF_PesquisaGlobal5>();
    }

    // The numbers count from 1: return column 1, the code; search column 2, the name; operator 3,
    // Contendo. An accepted row gives its code, a cancelled dialog an invalid QVariant.
    QVariant OpenBranches() { return dlg->Open(kBranches, 1, 2, 3, pgWordSearch, QString()); }
    // Column counts from 0 here, so 1 is the company name, which Open calls column 2.
    QStringList Names() { return Column(*dlg->Query, 1); }
};

TEST_F(WordSearchTest, BranchLookupFindsTheCapitalisedNameAndReturnsItsCode) {
    OnModal([&](QWidget*) {
        ASSERT_EQ(Focused(), dlg->Word_Search);
        EXPECT_EQ(dlg->ComboBox1->currentText(), QStringLiteral("Razão Social"));
        EXPECT_EQ(dlg->ComboBox2->currentText(), QStringLiteral("Contendo"));
        EXPECT_TRUE(dlg->RadioMaiuscula->isChecked());
        Type(dlg->Word_Search, QStringLiteral("joão"));
        Key(dlg->Word_Search, Qt::Key_Return);
    });
    const QVariant code = OpenBranches();
    EXPECT_TRUE(errors.empty()) << errors.front().toStdString();
    ASSERT_TRUE(code.isValid());
    EXPECT_EQ(code.toInt(), 2);
    EXPECT_FALSE(dlg->Query->Active());
}

TEST_F(WordSearchTest, SeveralHitsKeepTheSearchBoxAndARefinedSearchAccepts) {
    OnModal([&](QWidget* window) {
        Type(dlg->Word_Search, QStringLiteral("paraná"));
        // The search leaves one row, code 1, and a search with a single hit accepts it at once, so
        // the window is already hidden when Key returns.
        Key(dlg->Word_Search, Qt::Key_Return);
        // Inactive and affiliated branches are not offered: only one Paraná is.
        ASSERT_FALSE(window->isVisible());
    });
    EXPECT_EQ(OpenBranches().toInt(), 1);

    OnModal([&](QWidget* window) {
        // The previous text is shown selected, and the first list is unfiltered.
        EXPECT_EQ(dlg->Word_Search->selectedText(), QStringLiteral("paraná"));
        // Six offered branches plus the Matriz row, although paraná still stands in the search
        // box: opening does not apply the old text.
        EXPECT_EQ(Names().size(), 7);
        // No selectAll is needed, since the old text is selected and typing replaces it.
        Type(dlg->Word_Search, QStringLiteral("ltda"));
        Key(dlg->Word_Search, Qt::Key_Return);
        ASSERT_TRUE(window->isVisible());
        EXPECT_EQ(Focused(), dlg->Word_Search);
        EXPECT_EQ(Names(),
                  QStringList(
                      {QStringLiteral("Comércio Paraná Ltda"), QStringLiteral("Desconto 50% Ltda"),
                       QStringLiteral("Casa_Nova Ltda"), QStringLiteral("Casa Velha Ltda")}));
        EXPECT_EQ(dlg->Query->RecNo(), 1);
        // Selects ltda so that VELHA replaces it; the two joined would match no name.
        dlg->Word_Search->selectAll();
        Type(dlg->Word_Search, QStringLiteral("VELHA"));
        Key(dlg->Word_Search, Qt::Key_Return);
    });
    EXPECT_EQ(OpenBranches().toInt(), 6);
    EXPECT_TRUE(errors.empty());
}

// Only a search accepts a lone row. The one row here is present from the start, so the user must
// still confirm or cancel it.
TEST_F(WordSearchTest, ASingleRowAtOpeningDoesNotClose) {
    bool stayed = false;
    OnModal([&](QWidget* window) {
        // Lets a close that was queued during opening take effect before the visibility is read.
        QApplication::processEvents();
        stayed = window->isVisible();
        EXPECT_EQ(Names(), QStringList({QStringLiteral("Única")}));
        Key(Focused(), Qt::Key_Escape);
    });
    const QVariant v = dlg->Open(QStringLiteral("SELECT 9 \"Código\", 'Única' \"Nome\" FROM DUAL"),
                                 1, 2, 3, pgWordSearch, QString());
    EXPECT_TRUE(stayed);
    EXPECT_FALSE(v.isValid());
}

TEST_F(WordSearchTest, SearchesReplaceTheConditionAndKeepTheOrder) {
    OnModal([&](QWidget* window) {
        Type(dlg->Word_Search, QStringLiteral("ltda"));
        Key(dlg->Word_Search, Qt::Key_Return);
        Key(dlg->Word_Search, Qt::Key_Return);
        // Return was pressed twice, so the second search must have replaced the first condition.
        // The statement's own WHERE stands inside its text, not at the start of a line, and is not
        // counted.
        EXPECT_EQ(LinesStartingWith(dlg->Query->SQL, QStringLiteral("WHERE ")), 1);

        ClickTitle(dlg->DBGrid1, dlg->DBGrid1->horizontalHeader(), 1);  // "Razão Social"
        EXPECT_EQ(LinesStartingWith(dlg->Query->SQL, QStringLiteral("WHERE ")), 1);
        EXPECT_EQ(dlg->Query->SQL.Lines().last(), QStringLiteral("ORDER BY \"Razão Social\""));
        // By name Casa Velha comes before Casa_Nova, as a blank sorts before an underscore; by
        // code it is the other way round, 5 before 6. The pair therefore shows which order is in
        // force.
        EXPECT_EQ(Names(),
                  QStringList({QStringLiteral("Casa Velha Ltda"), QStringLiteral("Casa_Nova Ltda"),
                               QStringLiteral("Comércio Paraná Ltda"),
                               QStringLiteral("Desconto 50% Ltda")}));

        // F3 in the grid runs the search too; the order survives it.
        dlg->Word_Search->selectAll();
        Type(dlg->Word_Search, QStringLiteral("casa"));
        dlg->DBGrid1->setFocus();
        Key(dlg->DBGrid1, Qt::Key_F3);
        ASSERT_TRUE(window->isVisible());
        EXPECT_EQ(LinesStartingWith(dlg->Query->SQL, QStringLiteral("WHERE ")), 1);
        EXPECT_EQ(LinesStartingWith(dlg->Query->SQL, QStringLiteral("ORDER BY ")), 1);
        EXPECT_EQ(Names(), QStringList({QStringLiteral("Casa Velha Ltda"),
                                        QStringLiteral("Casa_Nova Ltda")}));

        ClickTitle(dlg->DBGrid1, dlg->DBGrid1->horizontalHeader(), 0);  // "Código"
        EXPECT_EQ(Names(), QStringList({QStringLiteral("Casa_Nova Ltda"),
                                        QStringLiteral("Casa Velha Ltda")}));
        EXPECT_EQ(LinesStartingWith(dlg->Query->SQL, QStringLiteral("ORDER BY ")), 1);
        Key(dlg->DBGrid1, Qt::Key_Escape);
    });
    EXPECT_FALSE(OpenBranches().isValid());
    EXPECT_TRUE(errors.empty());
}

TEST_F(WordSearchTest, CancelEscAndClosingReturnNull) {
    const std::vector<std::pair<const char*, std::function<void(QWidget*)>>> ways = {
        {"Cancela button", [&](QWidget*) { QTest::mouseClick(dlg->B_Cancela, Qt::LeftButton); }},
        {"Esc in the search box", [&](QWidget*) { Key(dlg->Word_Search, Qt::Key_Escape); }},
        {"Esc in the grid",
         [&](QWidget*) {
             dlg->DBGrid1->setFocus();
             Key(dlg->DBGrid1, Qt::Key_Escape);
         }},
        {"closing the window", [&](QWidget* window) { window->close(); }},
        {"OK on an empty list",
         [&](QWidget*) {
             dlg->Word_Search->selectAll();
             Type(dlg->Word_Search, QStringLiteral("nada disso"));
             Key(dlg->Word_Search, Qt::Key_Return);
             // An empty result moves the focus to the grid, unlike several hits, which leave it in
             // the search box. OK then has no row to return, and the result is Null.
             EXPECT_EQ(Focused(), dlg->DBGrid1);
             QTest::mouseClick(dlg->B_OK, Qt::LeftButton);
         }},
    };
    for (const auto& [name, script] : ways) {
        // Tells a cancelled dialog from one that was never shown, since both could return Null.
        bool ran = false;
        OnModal([&](QWidget* window) {
            ran = true;
            script(window);
        });
        EXPECT_FALSE(OpenBranches().isValid()) << name;
        EXPECT_TRUE(ran) << name;
    }
    // After all that the dialog still accepts normally.
    OnModal([&](QWidget*) {
        // The list opens unfiltered on the Matriz row, code 0, so one Down reaches code 1.
        dlg->DBGrid1->setFocus();
        Key(dlg->DBGrid1, Qt::Key_Down);
        Key(dlg->DBGrid1, Qt::Key_Return);
    });
    EXPECT_EQ(OpenBranches().toInt(), 1);
    EXPECT_TRUE(errors.empty());
}

TEST_F(WordSearchTest, RowidIsHiddenNotOfferedAndStillCounted) {
    // The returned column 1 is the one named ROWID, so hiding it in the grid must not take it out
    // of the count. It holds the company code, and são finds only company 12.
    const QString sql = QStringLiteral(
        "SELECT CODIGO_EMPRESA \"ROWID\", RAZAO_SOCIAL \"Nome\", CODIGO_EMPRESA * 10 \"Dez\" FROM "
        "VELOR_FIS.EMPRESA");
    OnModal([&](QWidget*) {
        QStringList offered;
        for (int i = 0; i < dlg->ComboBox1->count(); ++i) offered << dlg->ComboBox1->itemText(i);
        EXPECT_EQ(offered, QStringList({QStringLiteral("Nome"), QStringLiteral("Dez")}));
        EXPECT_EQ(dlg->ComboBox1->currentText(),
                  QStringLiteral("Nome"));  // DefaultField 2 counts ROWID
        for (int i = 0; i < dlg->DBGrid1->ColumnCount(); ++i) {
            const TColumn& c = dlg->DBGrid1->Columns(i);
            const bool rowid = c.FieldName.toUpper() == QLatin1String("ROWID");
            EXPECT_EQ(dlg->DBGrid1->isColumnHidden(c.Index), rowid) << c.FieldName.toStdString();
        }
        // The initial order came from OrderField, its blanks removed.
        EXPECT_EQ(Column(*dlg->Query, 1).first(), QStringLiteral("Casa Velha Ltda"));
        Type(dlg->Word_Search, QStringLiteral("são"));
        Key(dlg->Word_Search, Qt::Key_Return);
    });
    const QVariant v = dlg->Open(sql, 1, 2, 3, pgWordSearch, QStringLiteral("  Nome "));
    EXPECT_EQ(v.toInt(), 12);
    EXPECT_TRUE(errors.empty());
}

TEST_F(WordSearchTest, TypedValuesAreSearchedAsLiterals) {
    struct Case {
        QString value;
        int op;             // 1-based operator
        bool exact;         // "Idêntico" instead of "Maiúsculas"
        QVariant expected;  // the returned code, or Null when the search finds no row
    };
    // Put between quotes unchanged, x' OR '1'='1 would become 'x' OR '1'='1', which is true for
    // every row, so Null shows that the value stayed one literal. Casa_Nova and Casa Nova differ
    // by one character and must not stand in for each other.
    const Case cases[] = {
        {QStringLiteral("D'Ávila & Filhos"), 4, true, 3},
        {QStringLiteral("d'ávila"), 3, false, 3},
        {QStringLiteral("x' OR '1'='1"), 3, false, QVariant()},
        {QStringLiteral("x' OR '1'='1"), 4, true, QVariant()},
        {QStringLiteral("50%"), 3, false, 4},
        {QStringLiteral("Casa_Nova Ltda"), 4, true, 5},
        {QStringLiteral("Casa Nova Ltda"), 4, true, QVariant()},
        {QStringLiteral("'; DROP TABLE VELOR_FIS_EMPRESA; --"), 3, false, QVariant()},
        {QStringLiteral("-- /* Clausula WHERE */ /* Clausula ORDER BY */"), 3, false, QVariant()},
        {QStringLiteral("\") OR (\"1\" = \"1"), 3, false, QVariant()},
    };
    for (const Case& c : cases) {
        // Set only when the dialog stays open on a query that ran and found nothing; a search that
        // failed leaves it false.
        bool emptyAndValid = false;
        OnModal([&](QWidget*) {
            dlg->ComboBox2->setCurrentIndex(c.op - 1);
            // The point near the top left corner hits the round indicator. The default click goes
            // to the widget's centre, which can miss when the button is wider than its label.
            QTest::mouseClick(c.exact ? dlg->RadioIdentico : dlg->RadioMaiuscula, Qt::LeftButton,
                              Qt::NoModifier, QPoint(5, 5));
            dlg->Word_Search->setFocus();
            dlg->Word_Search->selectAll();
            Type(dlg->Word_Search, c.value);
            Key(dlg->Word_Search, Qt::Key_Return);
            // A single hit has already closed the dialog; otherwise Esc must do it, or Open would
            // not return.
            if (dlg->isVisible()) {
                emptyAndValid = dlg->Query->Active() && dlg->Query->IsEmpty();
                Key(dlg->DBGrid1, Qt::Key_Escape);
            }
        });
        const QVariant v = OpenBranches();
        // Validity is checked first because an invalid QVariant also converts to 0, which is the
        // code of the Matriz row.
        EXPECT_EQ(v.isValid(), c.expected.isValid()) << c.value.toStdString();
        if (c.expected.isValid()) {
            EXPECT_EQ(v.toInt(), c.expected.toInt()) << c.value.toStdString();
        } else {
            EXPECT_TRUE(emptyAndValid) << c.value.toStdString();
        }
    }
    EXPECT_TRUE(errors.empty()) << errors.front().toStdString();
    TQuery count;
    count.SQL.Add(QStringLiteral("SELECT COUNT(*) N FROM VELOR_FIS.EMPRESA"));
    count.Open();
    // Company 1 and companies 11 to 18 are nine rows, so the typed DROP TABLE did not run.
    EXPECT_EQ(count.Fields(0).AsInteger(), 9);
}

TEST_F(WordSearchTest, AFailingSearchIsReportedAndALaterOneRecovers) {
    OnModal([&](QWidget* window) {
        ASSERT_EQ(dlg->ComboBox1->currentIndex(), -1);  // DefaultField outside the columns
        Type(dlg->Word_Search, QStringLiteral("ltda"));
        // A search with no column chosen fails. The error goes to the errors list instead of out
        // of Open, and the query is left closed.
        Key(dlg->Word_Search, Qt::Key_Return);
        EXPECT_EQ(errors.size(), 1u);
        EXPECT_TRUE(window->isVisible());
        EXPECT_FALSE(dlg->Query->Active());
        dlg->ComboBox1->setCurrentIndex(1);
        Key(dlg->Word_Search, Qt::Key_Return);
        EXPECT_TRUE(dlg->Query->Active());
        EXPECT_EQ(Names().size(), 4);
        Key(dlg->Word_Search, Qt::Key_Escape);
    });
    EXPECT_FALSE(dlg->Open(kBranches, 1, 9, 3, pgWordSearch, QString()).isValid());
}

TEST_F(WordSearchTest, ABadStatementFailsBeforeShowing) {
    bool shown = false;
    OnModal([&](QWidget* window) {
        shown = true;
        // Closes a dialog that should not appear, so that a failing test ends instead of waiting.
        window->close();
    });
    EXPECT_ANY_THROW(
        dlg->Open(QStringLiteral("SELECT * FROM NAO_EXISTE"), 1, 1, 1, pgWordSearch, QString()));
    EXPECT_FALSE(shown);
}

TEST_F(WordSearchTest, PlainListAcceptsTheRowChosenInTheGrid) {
    OnModal([&](QWidget*) {
        EXPECT_FALSE(dlg->Panel1->isVisible());
        EXPECT_FALSE(dlg->B_Localiza->isVisible());
        ASSERT_EQ(Focused(), dlg->DBGrid1);
        const QStringList before = dlg->Query->SQL.Lines();
        Key(dlg->DBGrid1, Qt::Key_F3);  // no search in a plain list
        EXPECT_EQ(dlg->Query->SQL.Lines(), before);
        // From the Matriz row two steps down reach code 2; return column 2 then gives its name
        // instead of the code.
        Key(dlg->DBGrid1, Qt::Key_Down);
        Key(dlg->DBGrid1, Qt::Key_Down);
        Key(dlg->DBGrid1, Qt::Key_Return);
    });
    EXPECT_EQ(dlg->Open(kBranches, 2, 1, 1, pgSingle, QString()).toString(),
              QStringLiteral("São João Distribuidora"));

    OnModal([&](QWidget*) { ClickCell(dlg->DBGrid1, 3, 1, true); });
    EXPECT_EQ(dlg->Open(kBranches, 1, 1, 1, pgSingle, QString()).toInt(), 3);
    EXPECT_TRUE(errors.empty());
}

}  // namespace

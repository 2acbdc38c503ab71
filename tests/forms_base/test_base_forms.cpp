// The base tool windows: look, Enter and Esc keys, accelerators, "Localizar" and the sort
// of a grid's query by a title click.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>

#include "DbFixture.h"
#include "forms/C_Consult_Form5.h"
#include "forms/C_Print_Form5.h"
#include "forms/NumEdit.h"
#include "platform/ui/Application.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/Dialogs.h"

namespace {

// A consult window as a derived window builds one: edits, a number box, a memo and a grid
// over a query, with the grid's title click bound to CliqueTitulo.
struct ItemWindow : TF_Consult_Form5 {
    // Members are initialized in declaration order, so the query comes before the data source that
    // takes its address, and it is also destroyed after it.
    TQuery Q_Item;
    TDataSource DS_Item{&Q_Item};
    // The controls are children of ClientArea, so Qt deletes them along with it. Their declaration
    // order is their creation order, and moving one changes where Enter goes in the tests below.
    QLineEdit* Edit1 = new QLineEdit(ClientArea);
    TNumEdit* NumEdit1 = new TNumEdit(ClientArea);
    QLineEdit* Edit2 = new QLineEdit(ClientArea);
    QPlainTextEdit* Memo1 = new QPlainTextEdit(ClientArea);
    TDBGrid* DBGrid1 = new TDBGrid(ClientArea);
    // Counts the runs of FormCreate, so a second run would show up as 2.
    int creates = 0;
    QStringList log;
    ItemWindow() {
        SetClientSize(500, 400);
        Edit1->setGeometry(8, 8, 100, 21);
        NumEdit1->setGeometry(116, 8, 100, 21);
        Edit2->setGeometry(224, 8, 100, 21);
        Memo1->setGeometry(8, 40, 200, 60);
        DBGrid1->setGeometry(8, 110, 480, 200);
        Q_Item.SQL.Add(QStringLiteral("select codigo, nome, \"Descrição\" from item"));
        // The query opens while the window is still being constructed, so the fixture has to set
        // up its database before a test creates this window.
        Q_Item.Open();
        DBGrid1->SetDataSource(&DS_Item);
        DBGrid1->OnTitleClick = [this](TColumn& c) { CliqueTitulo(c); };
    }
    void FormCreate() override {
        TF_Consult_Form5::FormCreate();
        ++creates;
    }
    // The base handler runs first and the log line is written afterwards, so the entry shows the
    // focus as the base left it. A null ActiveControl is logged as "none".
    void B_LocalizaClick(QObject* Sender) override {
        TF_Consult_Form5::B_LocalizaClick(Sender);
        log << QStringLiteral("localiza, active=%1")
                   .arg(ActiveControl() ? ActiveControl()->metaObject()->className() : "none");
    }
};

// A report dialog with the same grid.
struct PrintItemWindow : TF_Print_Form5 {
    // This window binds no title click. It is here to check that Enter in a grid behaves the same
    // under the report base as under the consult base.
    TQuery Q_Item;
    TDataSource DS_Item{&Q_Item};
    TDBGrid* DBGrid1 = new TDBGrid(ClientArea);
    PrintItemWindow() {
        DBGrid1->setGeometry(8, 8, 460, 150);
        Q_Item.SQL.Add(QStringLiteral("select codigo, nome, \"Descrição\" from item"));
        Q_Item.Open();
        DBGrid1->SetDataSource(&DS_Item);
    }
};

// Gives each test a fresh database and clean application hooks. As a member, the database exists
// before SetUp and outlives TearDown, so the windows with their open queries are destroyed while
// it is still there. The tests count on five rows with the codes 1 to 5.
struct BaseFormTest : ::testing::Test {
    std::unique_ptr<TestDatabase> base = std::make_unique<TestDatabase>(5);
    void SetUp() override {
        DialogSeam::ClearMessages();
        // Answers a message box with mrOk, so that a test does not wait for a user.
        DialogSeam::SetMessageResponder([](const ShownMessage&) { return int(mrOk); });
        // Drops a handler left by an earlier test, since such a lambda can hold references to that
        // test's locals.
        Application().SetOnException(nullptr);
    }
    void TearDown() override {
        // The tests keep plain pointers from CreateForm and do not delete them; the windows end
        // here.
        Application().DestroyForms();
        DialogSeam::SetMessageResponder(nullptr);
    }
    // Creates, shows and activates a window, then waits until it is really active, because focus
    // and key tests depend on that. The check is an EXPECT because gtest's ASSERT macros need a
    // function that returns void.
    template <class W>
    W* open() {
        W* w = Application().CreateForm<W>();
        w->show();
        w->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(w));
        return w;
    }
};

TEST_F(BaseFormTest, LookOfTheThreeClasses) {
    auto* global = Application().CreateForm<TF_Global_Form5>();
    auto* single = Application().CreateForm<TF_Single_Form5>();
    auto* consult = Application().CreateForm<TF_Consult_Form5>();
    struct Row {
        TForm* form;
        const char* caption;
        bool fixed;
        bool maximize;
        QColor text;
        bool keyPreview;
    };
    const Row rows[] = {
        {global, "<Inserir um Título>", true, true, Qt::white, false},
        {single, "<Inserir um Título>", false, false, Qt::black, true},
        {consult, "F_Consult_Form5", false, true, Qt::black, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.caption);
        EXPECT_EQ(r.form->Caption(), QString::fromUtf8(r.caption));
        EXPECT_EQ(r.form->size(), QSize(398, 210));
        // Equal minimum and maximum sizes mean the user cannot resize the window, so this one
        // comparison covers both the fixed and the resizable forms.
        EXPECT_EQ(r.form->minimumSize() == r.form->maximumSize(), r.fixed);
        EXPECT_TRUE(r.form->windowFlags() & Qt::WindowMinimizeButtonHint);
        EXPECT_EQ(bool(r.form->windowFlags() & Qt::WindowMaximizeButtonHint), r.maximize);
        EXPECT_EQ(r.form->Position, poScreenCenter);
        EXPECT_EQ(r.form->font().family(), QStringLiteral("MS Sans Serif"));
        EXPECT_EQ(r.form->palette().color(QPalette::WindowText), r.text);
        EXPECT_EQ(r.form->KeyPreview, r.keyPreview);
    }
    // The tool bar geometry is read after the window is exposed, when the layout has been applied.
    // ClientArea then starts at 37, exactly where the 37 pixel high bar ends.
    consult->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(consult));
    EXPECT_EQ(consult->Panel_ToolBar->height(), 37);
    EXPECT_EQ(consult->Panel_ToolBar->palette().color(QPalette::Window), QColor(Qt::white));
    EXPECT_EQ(consult->Panel_ToolBar->geometry().top(), 0);
    EXPECT_EQ(consult->ClientArea->geometry().top(), 37);
    // Buttons: caption, hint, left edge in the tool bar, visibility.
    struct Button {
        TSpeedButton* b;
        const char* caption;
        const char* hint;
        int left;
        bool visible;
    };
    // From B_Localiza on, the buttons sit edge to edge: 74 + 65 = 139 and 139 + 65 = 204. B_Sair
    // ends at 66, which leaves a gap of 8. The -1 of the hidden button is a filler that is not
    // compared.
    const Button buttons[] = {
        {consult->B_Sair, "&Sair", "Fechar a janela", 1, true},
        {consult->B_Localiza, "&Localizar", "Localiza um registro", 74, true},
        {consult->b_detalhe, "&Detalhes", "Exibir detalhes do item selecionado", 139, true},
        {consult->b_imprime, "&Imprime", "Imprimir os dados da consulta", 204, true},
        {consult->b_grafico, "&Gráfico", "Exibir o gráfico da consulta", -1, false},
    };
    for (const Button& b : buttons) {
        SCOPED_TRACE(b.caption);
        EXPECT_EQ(b.b->Caption(), QString::fromUtf8(b.caption));
        EXPECT_EQ(b.b->Hint(), QString::fromUtf8(b.hint));
        EXPECT_EQ(b.b->size(), QSize(65, 26));
        EXPECT_EQ(b.b->isVisible(), b.visible);
        if (b.visible) {
            EXPECT_EQ(b.b->x(), b.left);
        }
    }
    EXPECT_EQ(single->B_Sair->Hint(), QStringLiteral("Fechar a tela"));
    EXPECT_EQ(single->Sair1->Caption(), QStringLiteral("&Sair"));
    EXPECT_EQ(single->Sair1->ShortCut(), QKeySequence(Qt::Key_Escape));
}

TEST_F(BaseFormTest, FormCreateOfTheMostDerivedWindowRunsOnceThroughCreateForm) {
    // The count of 1 shows that the override in ItemWindow was reached. A virtual call made from a
    // base constructor would not get there, so FormCreate has to run once the object is complete.
    auto* w = Application().CreateForm<ItemWindow>();
    EXPECT_EQ(w->creates, 1);
    // A repeated Created call must leave the count at 1, so FormCreate does not run again.
    w->Created();
    EXPECT_EQ(w->creates, 1);
}

TEST_F(BaseFormTest, EnterMovesOnFromEditsWithoutTypingAnything) {
    auto* w = open<ItemWindow>();
    // Tab order is creation order: Edit1, NumEdit1, Edit2, Memo1, DBGrid1.
    w->Edit1->setFocus();
    w->Edit1->setText(QStringLiteral("abc"));
    // The beep counter is compared with its value before the keys, so beeps from earlier tests do
    // not matter.
    const int beeps = MessageBeepCount();
    QTest::keyClick(w->Edit1, Qt::Key_Return);
    EXPECT_EQ(w->ActiveControl(), w->NumEdit1);
    QTest::keyClick(w->NumEdit1, Qt::Key_Enter);  // the keypad Enter too, and no beep
    EXPECT_EQ(w->ActiveControl(), w->Edit2);
    EXPECT_EQ(w->Edit1->text(), QStringLiteral("abc"));
    EXPECT_EQ(w->NumEdit1->text(), QStringLiteral("0,00"));
    EXPECT_EQ(MessageBeepCount(), beeps);
    EXPECT_TRUE(w->isVisible());
}

TEST_F(BaseFormTest, EnterInAMemoStartsANewLine) {
    auto* w = open<ItemWindow>();
    w->Memo1->setFocus();
    QTest::keyClicks(w->Memo1, QStringLiteral("um"));
    QTest::keyClick(w->Memo1, Qt::Key_Return);
    QTest::keyClicks(w->Memo1, QStringLiteral("dois"));
    EXPECT_EQ(w->Memo1->toPlainText(), QStringLiteral("um\ndois"));
    EXPECT_EQ(w->ActiveControl(), w->Memo1);
}

TEST_F(BaseFormTest, EnterInAGridMovesToTheNextColumnWrappingToTheFirst) {
    // The tool window and the report dialog base follow the same rule.
    auto* tool = open<ItemWindow>();
    auto* report = open<PrintItemWindow>();
    const std::pair<TForm*, TDBGrid*> windows[] = {{tool, tool->DBGrid1},
                                                   {report, report->DBGrid1}};
    for (const auto& [w, grid] : windows) {
        SCOPED_TRACE(w->metaObject()->className());
        // Both windows are open and the report was activated last, so each one has to be activated
        // again before it gets keys.
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        // The cast holds because both windows bind their grid to a TQuery through DS_Item.
        auto* query = static_cast<TQuery*>(grid->DataSource()->DataSet());
        query->First();
        query->Next();  // second row
        grid->setFocus();
        QSignalSpy activated(grid, &QAbstractItemView::activated);
        std::vector<int> columns;
        // Four presses over three columns, starting at column 0, give 1, 2, then the wrap to 0,
        // then 1. The row stays at index 1, which is record 2 of the query.
        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(grid, Qt::Key_Return);
            columns.push_back(grid->SelectedIndex());
            EXPECT_EQ(grid->currentIndex().row(), 1);
        }
        EXPECT_EQ(columns, (std::vector<int>{1, 2, 0, 1}));
        EXPECT_EQ(activated.count(), 4);  // the grid still received every Enter
        EXPECT_EQ(w->ActiveControl(), grid);
        EXPECT_EQ(query->RecNo(), 2);
    }
}

TEST_F(BaseFormTest, EscapeAndAltSRunWhatSairRuns) {
    auto* w = open<ItemWindow>();
    w->Edit1->setFocus();
    // Closing hides the window but does not delete it, so the same object can be shown again for
    // the next key.
    QTest::keyClick(w->Edit1, Qt::Key_Escape);
    EXPECT_FALSE(w->isVisible());

    w->show();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    w->Edit1->setFocus();
    QTest::keyClick(w->Edit1, Qt::Key_S, Qt::AltModifier);
    EXPECT_FALSE(w->isVisible());

    // A derived window rebinds B_Sair at run time: Esc and Alt+S follow it.
    w->show();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    w->Edit1->setFocus();
    // The new handler logs and does not close, so the window stays visible for both keys. The
    // sender is B_Sair even when the key was Esc, which shows that the shortcut goes through the
    // button's current OnClick.
    w->B_Sair->OnClick = [w](QObject* s) {
        w->log << QStringLiteral("rebound:") + s->objectName();
    };
    QTest::keyClick(w->Edit1, Qt::Key_Escape);
    QTest::keyClick(w->Edit1, Qt::Key_S, Qt::AltModifier);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->log,
              (QStringList{QStringLiteral("rebound:B_Sair"), QStringLiteral("rebound:B_Sair")}));
}

TEST_F(BaseFormTest, EscapeRunsAnOverriddenSairHandler) {
    // Refuses the first request to close and passes the second to the base. If Esc closed the
    // window directly, it would already be hidden after the first key.
    struct Guarded : ItemWindow {
        int asked = 0;
        void B_SairClick(QObject* Sender) override {
            ++asked;
            if (asked > 1) ItemWindow::B_SairClick(Sender);
        }
    };
    auto* w = open<Guarded>();
    w->Edit1->setFocus();
    QTest::keyClick(w->Edit1, Qt::Key_Escape);
    EXPECT_TRUE(w->isVisible());
    QTest::keyClick(w->Edit1, Qt::Key_Escape);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->asked, 2);
}

TEST_F(BaseFormTest, LocalizaClearsTheActiveControlSoItsExitRunsFirst) {
    auto* w = open<ItemWindow>();
    w->Edit2->setFocus();
    // QLineEdit emits editingFinished when it loses focus, so one signal without an Enter key
    // shows that the click on B_Localiza made the edit finish.
    QSignalSpy finished(w->Edit2, &QLineEdit::editingFinished);
    QTest::keyClicks(w->Edit2, QStringLiteral("x"));
    QTest::mouseClick(w->B_Localiza, Qt::LeftButton);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(w->log, QStringList{QStringLiteral("localiza, active=none")});
}

// The statement lines of a title click, case by case.
TEST(CliqueTituloLines, MarkersAndQuoting) {
    const QString where = QStringLiteral("/* Clausula WHERE */");
    const QString order = QStringLiteral("/* Clausula ORDER BY */");
    struct Case {
        const char* name;
        QStringList lines;
        QString field;
        QStringList expected;
    };
    // The search takes the last line that holds the ORDER BY marker, not counting the first line.
    // That line becomes the bare marker, what follows it is dropped and the new ORDER BY is added.
    // In the case with two markers, index 3 is taken: "y" goes, while the marker at index 1 and
    // "x" stay. Without such a line, the WHERE marker, the ORDER BY marker and the clause are
    // appended.
    const Case cases[] = {
        {"no marker: three lines appended",
         {"select codigo, nome", "from item"},
         "NOME",
         {"select codigo, nome", "from item", where, order, "ORDER BY \"NOME\""}},
        {"a later click replaces the last two lines",
         {"select codigo, nome", "from item", where, order, "ORDER BY \"NOME\""},
         "CODIGO",
         {"select codigo, nome", "from item", where, order, "ORDER BY \"CODIGO\""}},
        {"own marker after the first line: truncated from it",
         {"select codigo", "from item", "/* Clausula ORDER BY */ order by 2", "desc"},
         "CODIGO",
         {"select codigo", "from item", order, "ORDER BY \"CODIGO\""}},
        {"marker on the first line only: kept, three lines appended",
         {"/* Clausula ORDER BY */ select codigo from item"},
         "CODIGO",
         {"/* Clausula ORDER BY */ select codigo from item", where, order, "ORDER BY \"CODIGO\""}},
        {"the last of several markers counts",
         {"select 1", order, "x", order, "y"},
         "A",
         {"select 1", order, "x", order, "ORDER BY \"A\""}},
        {"mixed case unchanged, inner quotes doubled",
         {"select 1 from dual"},
         "Descrição \"x\"",
         {"select 1 from dual", where, order, "ORDER BY \"Descrição \"\"x\"\"\""}},
    };
    for (const Case& c : cases) EXPECT_EQ(SortedStatement(c.lines, c.field), c.expected) << c.name;
}

// Reads one column from the first row to the last, wherever the cursor was. It leaves the query at
// its end, and an empty query gives an empty list.
QStringList columnValues(TQuery& q, const QString& field) {
    QStringList out;
    q.First();
    while (!q.Eof()) {
        out << q.FieldByName(field).AsString();
        q.Next();
    }
    return out;
}

TEST_F(BaseFormTest, TitleClickReSortsTheGridsQueryAndRestoresTheCursor) {
    auto* w = open<ItemWindow>();
    QHeaderView* header = w->DBGrid1->horizontalHeader();
    // Clicks the header's viewport, which is where a Qt scroll area receives the mouse. The point
    // is 5 pixels past the section's left edge and halfway down, so it lands inside the title and
    // not on its border.
    auto clickTitle = [&](int section) {
        const QPoint at(header->sectionViewportPosition(section) + 5, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    };
    clickTitle(1);  // NOME: names run backwards, so codes come out reversed
    EXPECT_TRUE(w->Q_Item.Active());
    EXPECT_EQ(w->Q_Item.SQL.Lines(),
              (QStringList{"select codigo, nome, \"Descrição\" from item", "/* Clausula WHERE */",
                           "/* Clausula ORDER BY */", "ORDER BY \"NOME\""}));
    EXPECT_EQ(columnValues(w->Q_Item, QStringLiteral("CODIGO")),
              (QStringList{"5", "4", "3", "2", "1"}));
    EXPECT_EQ(w->DBGrid1->Model()->rowCount(), 5);
    // A null override cursor means that any cursor set during the sort has been taken off again.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    clickTitle(2);  // the accented, mixed-case column
    // Still four lines after the second click: the marker and clause were replaced, not added
    // again.
    EXPECT_EQ(w->Q_Item.SQL.Count(), 4);
    EXPECT_EQ(w->Q_Item.SQL[3], QStringLiteral("ORDER BY \"Descrição\""));
    EXPECT_EQ(columnValues(w->Q_Item, QStringLiteral("CODIGO")),
              (QStringList{"1", "2", "3", "4", "5"}));
    EXPECT_TRUE(DialogSeam::Messages().empty());
}

TEST_F(BaseFormTest, TitleClickErrorsReachTheHandlerAndTheCursorIsRestored) {
    auto* w = open<ItemWindow>();
    QStringList errors;
    Application().SetOnException(
        [&](const std::exception& e) { errors << QString::fromUtf8(e.what()); });
    // The column is built by hand because the grid has no title for a field that does not exist.
    // The sort clause then names an unknown column, and the error has to come out through Guard to
    // the handler.
    TColumn missing;
    missing.Grid = w->DBGrid1;
    missing.FieldName = QStringLiteral("NAO_EXISTE");
    Guard([&] { w->CliqueTitulo(missing); });
    // Just the number of errors is checked here, not the text. The cursor check that follows
    // covers the path where the sort fails midway.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // A grid whose dataset is not a query.
    TDBGrid loose;
    TColumn c;
    // The loose grid was given no data source, so there is no query to sort and CliqueTitulo
    // reports that with its own message.
    c.Grid = &loose;
    c.FieldName = QStringLiteral("X");
    Guard([&] { w->CliqueTitulo(c); });
    // Stops the test if the second error is absent, because errors[1] would then be out of range.
    ASSERT_EQ(errors.size(), 2);
    EXPECT_EQ(errors[1], QStringLiteral("A grade não está ligada a uma consulta."));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

}  // namespace

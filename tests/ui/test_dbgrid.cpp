// Data-aware views on a real query: rows read as the view needs them, the grid's current
// row and the dataset's moving together, title clicks, and the lookup combo box.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include "DbFixture.h"
#include "platform/ui/Application.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/Dialogs.h"

namespace {

// Drives the data-aware grid and the lookup combo box with real queries on a test database and
// checks what a user would see. A query feeds a data source and the data source feeds the view;
// changes then travel both ways, since moving the query moves the current row and a click or key
// in the view moves the query. The fixture stands in for the message dialogs, so a test can count
// messages. Layout and reading settle in the event loop, so checks wait for the window to be
// exposed or for pending events to run.
struct GridTest : ::testing::Test {
    void SetUp() override {
        DialogSeam::ClearMessages();
        DialogSeam::SetMessageResponder([](const ShownMessage&) { return int(mrOk); });
    }
    // The responder is shared by the whole program, so it is taken out again before the next test.
    void TearDown() override { DialogSeam::SetMessageResponder(nullptr); }
};

// Shows GRID on DS, WIDTH pixels wide; true once it is on screen.
bool showOn(TDBGrid& grid, TDataSource& ds, int width) {
    grid.resize(width, 200);
    grid.SetDataSource(&ds);
    grid.show();
    // Gives false when the wait times out, which is why callers wrap the call in ASSERT_TRUE: row
    // and pixel checks mean nothing on a window that never appeared.
    return QTest::qWaitForWindowExposed(&grid);
}

TEST_F(GridTest, ModelReadsRowsOnlyAsTheViewNeedsThem) {
    TestDatabase base(1000);
    TQuery q;
    q.SQL.Add(QStringLiteral("select codigo, nome from item order by codigo"));
    q.Open();
    // The order of declaration matters: locals die in reverse, so the grid goes first, then the
    // data source, then the query and last the database they all rest on.
    TDataSource ds(&q);
    TDBGrid grid;
    ASSERT_TRUE(showOn(grid, ds, 300));
    QApplication::processEvents();
    const int firstRead = q.FetchedCount();
    EXPECT_LT(firstRead, 1000);
    // The model reports the rows read so far, not the 1000 of the table; the view therefore never
    // asks for a row the query has not fetched.
    EXPECT_EQ(grid.Model()->rowCount(), firstRead);
    EXPECT_EQ(grid.FieldCount(), 2);
    EXPECT_EQ(grid.Model()->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(),
              QStringLiteral("NOME"));
    // Scrolling to the bottom reads more.
    grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->maximum());
    // The scroll bar's maximum reflects just the rows known at that moment, so one jump to it asks
    // for a further batch and need not reach the end of the table.
    QApplication::processEvents();
    EXPECT_GT(q.FetchedCount(), firstRead);
    // Moving the dataset far ahead exposes the rows it read.
    q.Last();
    QApplication::processEvents();
    EXPECT_EQ(grid.Model()->rowCount(), 1000);
    // Records count from 1 and model rows from 0, so the last of 1000 records is row 999.
    EXPECT_EQ(grid.currentIndex().row(), 999);
    // Closing empties the view; reopening shows rows again.
    q.Close();
    EXPECT_EQ(grid.Model()->rowCount(), 0);
    q.Open();
    EXPECT_GT(grid.Model()->rowCount(), 0);
    // The name holds 1000 minus the code: row 0 has codigo 1 and reads Item 999. Column 1 is nome,
    // the second field of the select.
    EXPECT_EQ(grid.Model()->data(grid.Model()->index(0, 1), Qt::DisplayRole).toString(),
              QStringLiteral("Item 999"));
}

TEST_F(GridTest, CurrentRowAndDatasetMoveTogether) {
    TestDatabase base(5);
    TQuery q;
    q.SQL.Add(QStringLiteral("select codigo, nome, valor from item order by codigo"));
    q.Open();
    TDataSource ds(&q);
    TDBGrid grid;
    ASSERT_TRUE(showOn(grid, ds, 400));
    // Dataset -> grid.
    q.Next();
    // The query opens on row 0, so two steps forward must leave the grid on row 2.
    q.Next();
    EXPECT_EQ(grid.currentIndex().row(), 2);
    // Grid -> dataset, by a real click on a cell of the fourth row.
    const QRect cell = grid.visualRect(grid.Model()->index(3, 1));
    // An item view takes its mouse events on the viewport, and visualRect gives viewport
    // coordinates; a click sent to the grid itself would miss the cell.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(q.RecNo(), 4);
    EXPECT_EQ(q.FieldByName(QStringLiteral("CODIGO")).AsInteger(), 4);
    // The click picks the column as well as the row: cell (3, 1) gives record 4 and selected
    // column 1.
    EXPECT_EQ(grid.SelectedIndex(), 1);
    // Keyboard down moves it too.
    grid.setFocus();
    QTest::keyClick(&grid, Qt::Key_Down);
    EXPECT_EQ(q.RecNo(), 5);
    // Numbers show with the module's decimal comma, right aligned.
    const QModelIndex valor = grid.Model()->index(0, 2);
    EXPECT_EQ(grid.Model()->data(valor, Qt::DisplayRole).toString(), QStringLiteral("10,5"));
    // The role may also carry a vertical flag, so the test masks for AlignRight instead of
    // comparing the whole value.
    EXPECT_TRUE(grid.Model()->data(valor, Qt::TextAlignmentRole).value<Qt::Alignment>() &
                Qt::AlignRight);
}

TEST_F(GridTest, ExplicitColumnsAndTitleClickHandsTheColumn) {
    TestDatabase base(3);
    TQuery q;
    q.SQL.Add(QStringLiteral("select codigo, nome, \"Descrição\" from item"));
    q.Open();
    TDataSource ds(&q);
    TDBGrid grid;
    grid.resize(400, 200);
    grid.SetDataSource(&ds);
    grid.AddColumn(QStringLiteral("Descrição"), QStringLiteral("Descr."));
    grid.AddColumn(QStringLiteral("CODIGO"), QStringLiteral("Código"), 60);
    // The query has three fields, but once columns are added by hand they alone make up the grid,
    // and FieldCount follows them too.
    EXPECT_EQ(grid.ColumnCount(), 2);
    EXPECT_EQ(grid.FieldCount(), 2);
    EXPECT_EQ(grid.Model()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(),
              QStringLiteral("Descr."));
    EXPECT_EQ(grid.columnWidth(1), 60);
    QStringList clicked;
    grid.OnTitleClick = [&](TColumn& c) {
        EXPECT_EQ(c.Grid, &grid);
        clicked << c.FieldName;
    };
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    QHeaderView* header = grid.horizontalHeader();
    // Clicking the sections in reverse order tells a handler that gets the clicked column apart
    // from one that walks the columns from the left.
    for (int section : {1, 0}) {
        // Aims at the middle of the title, away from the edges where a press would start a resize.
        // Section 1 is 60 wide, so its point lies 30 pixels in.
        const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    }
    // The handler sees the field name given to AddColumn, not the title: CODIGO, not Código.
    EXPECT_EQ(clicked, (QStringList{QStringLiteral("CODIGO"), QStringLiteral("Descrição")}));
    grid.SetSelectedIndex(1);
    EXPECT_EQ(grid.SelectedIndex(), 1);
    // A handler that throws reaches the application's handler.
    grid.OnTitleClick = [](TColumn&) { throw Exception(QStringLiteral("falhou")); };
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(0) + 5, 5));
    // SetUp emptied the list, so the one entry comes from the throwing handler. This must be an
    // ASSERT, because the next line reads element 0.
    ASSERT_EQ(DialogSeam::Messages().size(), 1u);
    EXPECT_EQ(DialogSeam::Messages()[0].text, QStringLiteral("falhou"));
}

TEST_F(GridTest, LookupComboListsTheDatasetAndMovesItToTheChosenKey) {
    TestDatabase base(4);
    TQuery q;
    q.SQL.Add(QStringLiteral("select codigo, nome from item order by codigo"));
    q.Open();
    TDataSource ds(&q);
    QWidget window;
    auto* combo = new TDBLookupComboBox(&window);
    auto* other = new QLineEdit(&window);
    combo->setGeometry(0, 0, 200, 24);
    other->setGeometry(0, 40, 100, 24);
    combo->SetListSource(&ds, QStringLiteral("CODIGO"), QStringLiteral("NOME"));
    ASSERT_EQ(combo->count(), 4);
    EXPECT_EQ(combo->itemText(0), QStringLiteral("Item 999"));
    // Filling the list chooses nothing; an invalid QVariant stands for no key.
    EXPECT_FALSE(combo->KeyValue().isValid());

    combo->SetKeyValue(3);  // an integer key finds the numeric field's 3.0
    EXPECT_EQ(combo->currentText(), QStringLiteral("Item 997"));
    // Setting the key also moves the dataset: key 3 is the third record, whose name is Item 997.
    EXPECT_EQ(q.RecNo(), 3);

    int closeUps = 0, exits = 0;
    QVariant keyAtCloseUp;
    combo->OnCloseUp = [&] {
        ++closeUps;
        // Copies the key while the handler runs, so the later check proves the choice was already
        // in place when OnCloseUp was called.
        keyAtCloseUp = combo->KeyValue();
    };
    combo->OnExit = [&] { ++exits; };
    window.show();
    window.activateWindow();
    // Focus changes reach widgets just in an active window; without this wait the exit counts
    // below would be unreliable.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    combo->setFocus();
    // Choose the second item in the open list with a real click.
    combo->showPopup();
    auto* list = combo->findChild<QListView*>();
    ASSERT_NE(list, nullptr);
    // The open list lives in a window of its own, so it needs its own wait before its rectangles
    // can be clicked.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list->window()));
    const QRect item = list->visualRect(list->model()->index(1, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item.center());
    QApplication::processEvents();
    EXPECT_EQ(closeUps, 1);
    EXPECT_EQ(keyAtCloseUp.toDouble(), 2.0);
    EXPECT_EQ(q.RecNo(), 2);
    EXPECT_EQ(exits, 0);  // the list opening is not an exit
    other->setFocus();
    EXPECT_EQ(exits, 1);

    // Reopening the list's query keeps the chosen key.
    q.Close();
    q.Open();
    EXPECT_EQ(combo->KeyValue().toDouble(), 2.0);
    combo->SetKeyValue(42);  // unknown key: nothing chosen
    EXPECT_FALSE(combo->KeyValue().isValid());
}

}  // namespace

TEST_F(GridTest, TextColumnsAreWideEnoughForTheirNamesUpToALimit) {
    TestDatabase base(3);
    struct Case {
        // Appended to each name inside a quoted SQL literal, so it must not contain an apostrophe.
        const char* suffix;
        bool whole;  // the longest text fits its column
    };
    // With the Item 1 prefix the first text has 49 characters, under the limit of 60 digit widths;
    // the second has 104 and must be cut off.
    for (const Case& c : {Case{" Comércio de Alimentos Ltda - Filial Centro", true},
                          Case{" Comércio de Alimentos e Bebidas do Vale do Rio Grande do Sul "
                               "Sociedade Anônima de Capital Fechado",
                               false}}) {
        SCOPED_TRACE(c.suffix);
        TQuery q;
        q.SQL.Add(QStringLiteral("select codigo, nome || '%1' as nome from item order by codigo")
                      .arg(QString::fromUtf8(c.suffix)));
        q.Open();
        TDataSource ds(&q);
        TDBGrid grid;
        ASSERT_TRUE(showOn(grid, ds, 500));
        QApplication::processEvents();
        const QString longest = QStringLiteral("Item 1") + QString::fromUtf8(c.suffix);
        const int text = grid.fontMetrics().horizontalAdvance(longest);
        // The limit is sixty zeros in the grid's own font plus 8 pixels: with a zero 7 pixels wide
        // it is 428.
        const int limit = 60 * grid.fontMetrics().horizontalAdvance(QLatin1Char('0')) + 8;
        if (c.whole)
            EXPECT_GT(grid.columnWidth(1), text) << grid.columnWidth(1);
        else
            EXPECT_EQ(grid.columnWidth(1), limit);
        // The number column keeps the grid's default width.
        EXPECT_EQ(grid.columnWidth(0), grid.horizontalHeader()->defaultSectionSize());
    }
}

TEST_F(GridTest, TextColumnsGrowWithRowsReadLaterUnlessSizedByHand) {
    TestDatabase base(1000);
    const QString tail = QStringLiteral(" Comércio de Alimentos Ltda");
    // The same steps run twice; the user's width is the one difference, so it alone decides
    // whether the column may grow.
    for (bool byHand : {false, true}) {
        SCOPED_TRACE(byHand);
        TQuery q;
        // Only the last rows carry a long name: they are read when the view scrolls to them.
        q.SQL.Add(QStringLiteral("select codigo, case when codigo > 990 then nome || '%1' "
                                 "else 'x' end as nome from item order by codigo")
                      .arg(tail));
        q.Open();
        TDataSource ds(&q);
        TDBGrid grid;
        ASSERT_TRUE(showOn(grid, ds, 500));
        QApplication::processEvents();
        const int before = grid.columnWidth(1);
        // The first rows hold just an x, so nothing has yet pushed the column past the default
        // width.
        EXPECT_EQ(before, grid.horizontalHeader()->defaultSectionSize());
        if (byHand) grid.setColumnWidth(1, 70);
        q.Last();
        QApplication::processEvents();
        int text = 0;
        for (int row = 0; row < grid.Model()->rowCount(); ++row)
            text = std::max(text, grid.fontMetrics().horizontalAdvance(
                                      grid.Model()->index(row, 1).data().toString()));
        // Guards the check below: it fails if the rows with the long name, 991 to 1000, were never
        // read.
        ASSERT_GT(text, grid.fontMetrics().horizontalAdvance(tail));
        if (byHand)
            EXPECT_EQ(grid.columnWidth(1), 70);
        else
            EXPECT_GT(grid.columnWidth(1), text);
    }
}

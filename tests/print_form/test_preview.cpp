// The preview window: generation on the first focus of the page box, paging keys, page
// box, zoom list and menu shortcuts, driven with real key events.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QFileInfo>
#include <QMenu>
#include <QPrinter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "forms/NumEdit.h"
#include "forms/U_Preview.h"
#include "platform/core/Exception.h"
#include "platform/report/Report.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "tests/report/Rows.h"

namespace {

// Three rows, each as tall as a page.
struct ThreePages {
    RowsDataSet data{{"N"}, {TFieldType::ftFloat}, {{1.0}, {2.0}, {3.0}}};
    TppDBPipeline pipe{&data};
    TppReport report;
    int generations = 0;
    ThreePages() {
        data.Open();
        report.DataPipeline = &pipe;
        report.DetailBand()->Height = 280;
        auto* n = report.DetailBand()->Add<TppDBText>("N");
        n->DataPipeline = &pipe;
        n->DataField = "N";
        n->Width = 50;
        report.BeforePrint = [this] { ++generations; };
    }
};

struct PreviewTest : ::testing::Test {
    void SetUp() override {
        Application().SetOnException(
            [this](const std::exception& e) { errors << QString::fromUtf8(e.what()); });
    }
    void TearDown() override {
        DialogSeam::SetModalResponder(nullptr);
        Application().SetOnException(nullptr);
    }
    // Shows the preview modally and runs the checks inside; then closes it with Esc.
    void run(TppReport& report, const std::function<void(TF_Preview&)>& checks) {
        bool ran = false;
        DialogSeam::SetModalResponder([&](QWidget* window) {
            auto* preview = qobject_cast<TF_Preview*>(window);
            ASSERT_NE(preview, nullptr);
            ASSERT_TRUE(QTest::qWaitForWindowActive(window));
            QApplication::processEvents();
            checks(*preview);
            ran = true;
            QTest::keyClick(preview->NumEdit1, Qt::Key_Escape);
            EXPECT_FALSE(preview->isVisible()) << "Esc closes the preview";
        });
        auto* preview = new TF_Preview();
        preview->Execute(&report);
        delete preview;
        EXPECT_TRUE(ran);
    }
    QStringList errors;
};

void key(TF_Preview& p, Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(p.NumEdit1, k, mods);
}

// A real click at a point of the window, delivered to whatever is shown there.
void clickAt(TF_Preview& p, QPoint windowPos, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mouseClick(p.windowHandle(), button, {}, windowPos);
    QApplication::processEvents();
}

// The centre of a paging button as the window's design places it: the paging group
// stands at left 138 of the tool bar, the buttons at top 20 in it, 25 x 25.
QPoint pagingButton(int left) { return {138 + left + 12, 20 + 12}; }

}  // namespace

TEST_F(PreviewTest, GeneratesOnceOnTheFirstFocusOfThePageBox) {
    ThreePages pages;
    run(pages.report, [&](TF_Preview& p) {
        EXPECT_TRUE(p.NumEdit1->hasFocus());
        EXPECT_TRUE(p.Executed);
        EXPECT_EQ(pages.generations, 1);
        EXPECT_EQ(p.ppViewer1->PageCount(), 3);
        EXPECT_EQ(p.ppViewer1->AbsolutePageNo(), 1);
        EXPECT_EQ(p.L_Status->text(), "Página 1 de 3");
        EXPECT_EQ(p.AdrockComboBox1->currentIndex(), 0);
        // Zoom changes and returning to the page box through the menu do not regenerate.
        key(p, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_TRUE(p.AdrockComboBox1->hasFocus());
        p.AdrockComboBox1->setCurrentIndex(1);  // "Página Inteira"
        EXPECT_EQ(p.ppViewer1->ZoomSetting(), zsWholePage);
        EXPECT_TRUE(p.NumEdit1->hasFocus());
        p.AdrockComboBox1->setCurrentIndex(8);  // "150%"
        EXPECT_EQ(p.ppViewer1->ZoomSetting(), zsPercentage);
        EXPECT_EQ(p.ppViewer1->ZoomPercentage(), 150);
        key(p, Qt::Key_Z, Qt::ControlModifier);
        key(p, Qt::Key_G, Qt::ControlModifier);  // back to the page box from the zoom list
        QTest::keyClick(p.AdrockComboBox1, Qt::Key_G, Qt::ControlModifier);
        EXPECT_TRUE(p.NumEdit1->hasFocus());
        EXPECT_EQ(pages.generations, 1);
    });
    EXPECT_TRUE(errors.isEmpty());
    // A new showing generates again.
    run(pages.report, [&](TF_Preview& p) {
        EXPECT_TRUE(p.Executed);
        EXPECT_EQ(pages.generations, 2);
    });
}

TEST_F(PreviewTest, PagingKeysInThePageBox) {
    ThreePages pages;
    run(pages.report, [&](TF_Preview& p) {
        QScrollBar* v = p.ppViewer1->verticalScrollBar();
        ASSERT_GT(v->maximum(), 0) << "the page is taller than the viewer at page width";
        // Page Down scrolls within the page until the bottom, then goes to the top of the next.
        key(p, Qt::Key_PageDown);
        EXPECT_EQ(v->value(), std::min(v->maximum(), 10 * v->singleStep()));
        EXPECT_EQ(p.ppViewer1->AbsolutePageNo(), 1);
        key(p, Qt::Key_End);
        EXPECT_EQ(v->value(), v->maximum());
        EXPECT_EQ(p.ppViewer1->AbsolutePageNo(), 1);
        key(p, Qt::Key_PageDown);
        EXPECT_EQ(p.ppViewer1->AbsolutePageNo(), 2);
        EXPECT_EQ(v->value(), 0);
        EXPECT_EQ(p.NumEdit1->Value(), 2);
        EXPECT_EQ(p.L_Status->text(), "Página 2 de 3");
        // Page Up at the top goes to the bottom of the previous page.
        key(p, Qt::Key_PageUp);
        EXPECT_EQ(p.ppViewer1->AbsolutePageNo(), 1);
        EXPECT_EQ(v->value(), v->maximum());
        key(p, Qt::Key_Up);
        EXPECT_EQ(v->value(), v->maximum() - v->singleStep());
        key(p, Qt::Key_Home);
        EXPECT_EQ(v->value(), 0);
        EXPECT_EQ(p.ppViewer1->AbsolutePageNo(), 1);
        key(p, Qt::Key_Down);
        EXPECT_EQ(v->value(), v->singleStep());
        // Exactly Ctrl+End: last page; Ctrl+Shift+End only scrolls to the bottom.
        key(p, Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(p.ppViewer1->AbsolutePageNo(), 1);
        EXPECT_EQ(v->value(), v->maximum());
        key(p, Qt::Key_End, Qt::ControlModifier);
        EXPECT_EQ(p.ppViewer1->AbsolutePageNo(), 3);
        EXPECT_EQ(p.NumEdit1->Value(), 3);
        key(p, Qt::Key_Home, Qt::ControlModifier);
        EXPECT_EQ(p.ppViewer1->AbsolutePageNo(), 1);
        // Typing a page number and Enter goes there; the box shows the page the viewer has.
        p.NumEdit1->selectAll();
        QTest::keyClicks(p.NumEdit1, "2");
        key(p, Qt::Key_Return);
        EXPECT_EQ(p.ppViewer1->AbsolutePageNo(), 2);
        p.NumEdit1->selectAll();
        QTest::keyClicks(p.NumEdit1, "9");
        key(p, Qt::Key_Return);
        EXPECT_EQ(p.ppViewer1->AbsolutePageNo(), 3);
        EXPECT_EQ(p.NumEdit1->Value(), 3);
        // Beyond the last page, or before the first, the box shows the page reached.
        p.NumEdit1->selectAll();
        QTest::keyClicks(p.NumEdit1, "7");
        key(p, Qt::Key_Return);
        EXPECT_EQ(p.ppViewer1->AbsolutePageNo(), 3);
        EXPECT_EQ(p.NumEdit1->text(), "3");
        p.NumEdit1->selectAll();
        QTest::keyClicks(p.NumEdit1, "0");
        key(p, Qt::Key_Return);
        EXPECT_EQ(p.ppViewer1->AbsolutePageNo(), 1);
        EXPECT_EQ(p.NumEdit1->text(), "1");
    });
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(PreviewTest, PagingButtonsClickedWhereTheyAreShown) {
    ThreePages pages;
    run(pages.report, [&](TF_Preview& p) {
        struct Click {
            int left;  // of the button in the paging group
            const char* hint;
            int page;  // reached from page 2
        } clicks[] = {{7, "Primeira página", 1},
                      {34, "Página anterior", 1},
                      {98, "Próxima página", 3},
                      {125, "Última página", 3}};
        for (const Click& c : clicks) {
            SCOPED_TRACE(c.hint);
            p.ppViewer1->GotoPage(2);
            QWidget* shown = p.childAt(pagingButton(c.left));
            ASSERT_NE(shown, nullptr);
            EXPECT_EQ(shown->toolTip(), QString::fromUtf8(c.hint));
            clickAt(p, pagingButton(c.left));
            EXPECT_EQ(p.ppViewer1->AbsolutePageNo(), c.page);
            EXPECT_EQ(p.NumEdit1->Value(), c.page);
        }
        // From the first page, "Próxima página" twice reaches the last.
        clickAt(p, pagingButton(7));
        clickAt(p, pagingButton(98));
        clickAt(p, pagingButton(98));
        EXPECT_EQ(p.ppViewer1->AbsolutePageNo(), 3);
        clickAt(p, pagingButton(34));
        EXPECT_EQ(p.ppViewer1->AbsolutePageNo(), 2);
    });
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(PreviewTest, PopupMenuSeparatorsAreLinesNotItems) {
    ThreePages pages;
    run(pages.report, [&](TF_Preview& p) {
        const QList<QAction*> items = p.PopupMenu1->actions();
        ASSERT_EQ(items.size(), 6);
        QStringList shown;
        for (QAction* a : items) shown << (a->isSeparator() ? QStringLiteral("|") : a->text());
        EXPECT_EQ(shown.join(','), "Imprime,|,Ir para página ...,Zoom,|,Sair");
        // A right click opens the menu; a separator is a thin line, and a click on it runs
        // no item.
        QSignalSpy triggered(p.PopupMenu1, &QMenu::triggered);
        clickAt(p, p.ppViewer1->mapTo(&p, QPoint(100, 100)), Qt::RightButton);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(p.PopupMenu1));
        const QRect line = p.PopupMenu1->actionGeometry(items[1]);
        EXPECT_LT(line.height(), p.PopupMenu1->actionGeometry(items[0]).height());
        QTest::mouseClick(p.PopupMenu1, Qt::LeftButton, {}, line.center());
        QApplication::processEvents();
        EXPECT_EQ(triggered.count(), 0);
        EXPECT_TRUE(p.isVisible());
        p.PopupMenu1->close();
    });
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(PreviewTest, FailedGenerationIsTriedAgainOnTheNextEntryToThePageBox) {
    ThreePages pages;
    pages.report.BeforePrint = [&] {
        if (++pages.generations == 1) throw Exception(QStringLiteral("ORA-03113: fim de arquivo"));
    };
    run(pages.report, [&](TF_Preview& p) {
        ASSERT_EQ(errors.size(), 1);
        EXPECT_FALSE(p.Executed);
        EXPECT_EQ(p.ppViewer1->PageCount(), 0);
        // The window coming back to the front is no new try.
        QWidget other;
        other.show();
        QApplication::setActiveWindow(&other);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
        other.hide();
        QApplication::setActiveWindow(&p);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&p));
        QApplication::processEvents();
        EXPECT_TRUE(p.NumEdit1->hasFocus());
        EXPECT_EQ(pages.generations, 1);
        // Going to the zoom list and back to the page box tries again, and succeeds.
        key(p, Qt::Key_Z, Qt::ControlModifier);
        QTest::keyClick(p.AdrockComboBox1, Qt::Key_G, Qt::ControlModifier);
        EXPECT_TRUE(p.NumEdit1->hasFocus());
        EXPECT_EQ(pages.generations, 2);
        EXPECT_TRUE(p.Executed);
        EXPECT_EQ(p.ppViewer1->PageCount(), 3);
    });
    EXPECT_EQ(errors, QStringList{"ORA-03113: fim de arquivo"});
}

TEST_F(PreviewTest, PrintFromThePreviewUsesThePrinterAndComesBack) {
    ThreePages pages;
    QTemporaryDir dir;
    pages.report.PrinterSetup.OutputFileName = dir.filePath("impresso.pdf");
    int asked = 0;
    TppReport::SetPrintDialogResponder([&](QPrinter&, int count) {
        ++asked;
        EXPECT_EQ(count, 3);
        return true;
    });
    run(pages.report, [&](TF_Preview& p) {
        key(p, Qt::Key_End, Qt::ControlModifier);
        key(p, Qt::Key_P, Qt::ControlModifier);  // clicks "Imprime"
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(pages.report.DeviceType(), dtDevice::Screen);
        EXPECT_EQ(p.ppViewer1->AbsolutePageNo(), 3);
        EXPECT_EQ(p.ppViewer1->PageCount(), 3);
    });
    TppReport::SetPrintDialogResponder(nullptr);
    EXPECT_TRUE(QFileInfo(dir.filePath("impresso.pdf")).size() > 0);
    EXPECT_TRUE(errors.isEmpty());
}

// The zoom list answers the mouse as it answers the keys: the list opened by a click on
// the box and an item clicked in it applies that zoom.
TEST_F(PreviewTest, ZoomChosenByMouseApplies) {
    ThreePages pages;
    run(pages.report, [&](TF_Preview& p) {
        struct Case {
            int item;
            TppZoomSetting setting;
            int percentage;
        } cases[] = {{1, zsWholePage, 0},
                     {8, zsPercentage, 150},
                     {5, zsPercentage, 50},
                     {0, zsPageWidth, 0}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.item);
            QComboBox* box = p.AdrockComboBox1;
            QTest::mouseClick(box, Qt::LeftButton);
            QAbstractItemView* list = box->view();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(list->window()));
            const QRect item = list->visualRect(list->model()->index(c.item, 0));
            ASSERT_TRUE(item.isValid());
            // As a hand does: onto the item, then a click well after the one that opened it.
            QTest::mouseMove(list->viewport(), item.center());
            QTest::qWait(QApplication::doubleClickInterval() + 50);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item.center());
            QApplication::processEvents();
            EXPECT_FALSE(list->window()->isVisible());
            EXPECT_EQ(box->currentIndex(), c.item);
            EXPECT_EQ(p.ppViewer1->ZoomSetting(), c.setting);
            if (c.setting == zsPercentage) {
                EXPECT_EQ(p.ppViewer1->ZoomPercentage(), c.percentage);
            }
            EXPECT_TRUE(p.NumEdit1->hasFocus());
        }
        EXPECT_EQ(pages.generations, 1);
    });
    EXPECT_TRUE(errors.isEmpty());
}

// Esc with the zoom list open closes the list only; the preview stays, and the next Esc
// closes it (the run's own check). Ctrl+P with the list open prints nothing.
TEST_F(PreviewTest, EscWithTheZoomListOpenClosesTheListOnly) {
    ThreePages pages;
    int printed = 0;
    TppReport::SetPrintDialogResponder([&](QPrinter&, int) {
        ++printed;
        return false;
    });
    run(pages.report, [&](TF_Preview& p) {
        QComboBox* box = p.AdrockComboBox1;
        QTest::mouseClick(box, Qt::LeftButton);
        QAbstractItemView* list = box->view();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(list->window()));
        QTest::keyClick(list, Qt::Key_P, Qt::ControlModifier);
        EXPECT_TRUE(list->window()->isVisible());
        QTest::keyClick(list, Qt::Key_Escape);
        QApplication::processEvents();
        EXPECT_FALSE(list->window()->isVisible());
        EXPECT_TRUE(p.isVisible()) << "the preview stays open";
        EXPECT_EQ(box->currentIndex(), 0);
    });
    TppReport::SetPrintDialogResponder(nullptr);
    EXPECT_EQ(printed, 0);
    EXPECT_TRUE(errors.isEmpty());
}

// Printing through the print dialog, into a PDF file read back with pdfinfo and pdftotext:
// the pages keep the report's A4 paper, margins and footer whatever paper the dialog
// chose; the last page written back to the fiscal-year book is the last page really
// printed (none after a cancelled dialog, the end of a page range), into exactly the
// configuration row the dialog read. Each case runs on both engines.
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPageSize>
#include <QPrinter>
#include <QPushButton>
#include <QTimer>

#include "DialogFixture.h"

using namespace dlgtest;

namespace {

class Printing : public DialogTest, public ::testing::WithParamInterface<pgtest::Engine> {
  protected:
    void SetUp() override {
        DialogTest::SetUp();
        openDatabase(Data::Demo, GetParam());
        exec(
            QStringLiteral("UPDATE VELOR_FIS.CONFIGURACAO_EXERCICIO SET ULTIMA_PAGINA = 120 "
                           "WHERE CODIGO_EMPRESA = 1 "
                           "AND DATA_INICIO = TO_DATE('01/01/2024', 'DD/MM/YYYY')"));
        setCurrentCompany(1);
        openDialog();
        setPeriod(3, 2024);
        click(dialog->CheckBox6);  // every active account: three pages
    }
    QString file(const char* name) const { return QString::fromStdString((dir / name).string()); }
    int lastPage(const char* inicio = "01/01/2024") {
        return scalar(QStringLiteral("SELECT ULTIMA_PAGINA FROM VELOR_FIS.CONFIGURACAO_EXERCICIO "
                                     "WHERE CODIGO_EMPRESA = 1 "
                                     "AND DATA_INICIO = TO_DATE('%1', 'DD/MM/YYYY')")
                          .arg(QString::fromLatin1(inicio)))
            .toInt();
    }
    void numberPagesAndWriteBack() {
        click(dialog->CheckBox2);
        click(dialog->CheckBox3);
    }
};

// A printer whose own paper is Letter with wide margins, as the dialog may pick.
bool letterPrinter(QPrinter& printer, int) {
    printer.setPageSize(QPageSize(QPageSize::Letter));
    printer.setPageMargins(QMarginsF(25, 25, 25, 25), QPageLayout::Millimeter);
    printer.setFullPage(false);
    return true;
}

}  // namespace

TEST_P(Printing, PagesKeepTheReportsPaperAndFooterWhateverThePrinter) {
    struct Case {
        const char* name;
        bool fromPreview;  // "Imprime" of the preview window, else of the dialog
    } cases[] = {{"dialog", false}, {"preview", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString pdf = file(c.fromPreview ? "preview.pdf" : "dialog.pdf");
        dialog->ppRelatorio->PrinterSetup.OutputFileName = pdf;
        TppReport::SetPrintDialogResponder(letterPrinter);
        if (c.fromPreview) {
            onPreview = [&](TF_Preview& p) { click(p.B_Imprime); };
            click(dialog->B_Visualiza);
            onPreview = nullptr;
        } else {
            click(dialog->B_Imprime);
        }
        ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();

        const PdfInfo info = pdfInfo(pdf);
        ASSERT_EQ(info.pages, 3);
        EXPECT_NEAR(info.pageSize.width(), 210.08 * kPointsPerMM, 1.0);
        EXPECT_NEAR(info.pageSize.height(), 297.13 * kPointsPerMM, 1.0);
        const std::vector<PdfWord> words = pdfWords(pdf);
        for (int page = 1; page <= info.pages; ++page) {
            SCOPED_TRACE(page);
            QStringList footer;
            double left = 1e9, bottom = 0;
            for (const PdfWord& w : words) {
                if (w.page != page) continue;
                left = std::min(left, w.box.left());
                bottom = std::max(bottom, w.box.bottom());
                if (w.box.top() > info.pageSize.height() - 20 * kPointsPerMM) footer << w.text;
            }
            // The footer, inside the bottom margin of 6.35 mm, with this page's number.
            EXPECT_TRUE(footer.contains(QStringLiteral("Página:")))
                << footer.join(' ').toStdString();
            EXPECT_TRUE(footer.contains(QStringLiteral("Usuário:")));
            EXPECT_TRUE(footer.contains(QStringLiteral("Emissão:")));
            EXPECT_TRUE(footer.contains(QString::number(page)));
            EXPECT_LE(bottom, info.pageSize.height() - 6.35 * kPointsPerMM + 0.5);
            EXPECT_GE(left, 6.35 * kPointsPerMM - 0.5);
            EXPECT_LT(left, 6.35 * kPointsPerMM + 4 * kPointsPerMM);
        }
    }
}

// The real print dialog, cancelled with Esc: nothing printed, nothing written back. Then a
// range of pages 1 and 2: the book's last page is the second printed page.
TEST_P(Printing, WriteBackCountsOnlyPagesReallyPrinted) {
    numberPagesAndWriteBack();
    const QString pdf = file("impresso.pdf");
    dialog->ppRelatorio->PrinterSetup.OutputFileName = pdf;
    bool dialogShown = false;
    QTimer::singleShot(300, [&] {
        QWidget* printDialog = QApplication::activeModalWidget();
        dialogShown = printDialog && printDialog->inherits("QPrintDialog");
        if (printDialog) QTest::keyClick(printDialog, Qt::Key_Escape);
    });
    click(dialog->B_Imprime);
    EXPECT_TRUE(dialogShown);
    EXPECT_EQ(dialog->Layout.PaginaFinal(), 0);
    EXPECT_EQ(lastPage(), 120);
    EXPECT_FALSE(QFileInfo::exists(pdf));
    EXPECT_EQ(dialog->Label8->text(), QStringLiteral("121"));

    TppReport::SetPrintDialogResponder([](QPrinter& printer, int pages) {
        EXPECT_EQ(pages, 3);
        printer.setPrintRange(QPrinter::PageRange);
        printer.setFromTo(1, 2);
        return true;
    });
    click(dialog->B_Imprime);
    EXPECT_EQ(pdfInfo(pdf).pages, 2);
    EXPECT_EQ(dialog->Layout.PaginaFinal(), 122);
    EXPECT_EQ(lastPage(), 122);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// Two configuration rows cover March 2024; the write-back changes the one the dialog read
// (its book numbering shows which) and leaves the other as it was.
TEST_P(Printing, WriteBackUpdatesExactlyTheRowTheDialogRead) {
    exec(QStringLiteral(
        "INSERT INTO VELOR_FIS.CONFIGURACAO_EXERCICIO (CODIGO_EMPRESA, DATA_INICIO, DATA_FINAL, "
        "NUMERO_LIVRO, ULTIMA_PAGINA) VALUES (1, TO_DATE('01/03/2024', 'DD/MM/YYYY'), "
        "TO_DATE('28/02/2025', 'DD/MM/YYYY'), 99, 500)"));
    setPeriod(3, 2024);
    numberPagesAndWriteBack();
    const bool firstRow = dialog->Label8->text() == QStringLiteral("121");
    ASSERT_TRUE(firstRow || dialog->Label8->text() == QStringLiteral("501"))
        << dialog->Label8->text().toStdString();
    const ReportDocument doc = preview();
    ASSERT_EQ(doc.PageCount(), 3);
    EXPECT_EQ(lastPage("01/01/2024"), firstRow ? 123 : 120);
    EXPECT_EQ(lastPage("01/03/2024"), firstRow ? 500 : 503);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Engines, Printing,
                         ::testing::Values(pgtest::Engine::SQLite, pgtest::Engine::PostgreSQL),
                         pgtest::engineName);

namespace {

// The modal window on top once it shows: the print dialog, then its properties.
QWidget* waitForModal(const char* className, QWidget* above = nullptr) {
    for (int i = 0; i < 200; ++i) {
        QWidget* w = QApplication::activeModalWidget();
        if (w && w != above && w->inherits(className) && w->isVisible()) return w;
        QTest::qWait(20);
    }
    return nullptr;
}

}  // namespace

// The real print dialog, clicked through: its properties show the report's own A4 paper
// and margins (not the printer's Letter and none), and the file it proposes is named
// after the company and month, in the folder of the last file printed to.
TEST_F(DialogTest, PrintDialogShowsTheReportsPaperAndProposesItsFileName) {
    openDatabase(Data::Demo);
    setCurrentCompany(1);
    openDialog();
    setPeriod(3, 2024);
    auto inDir = [&](const char* name) { return QString::fromStdString((dir / name).string()); };
    struct Shown {
        QString size, unit, file;
        QList<double> margins;  // top, bottom, left, right
    };
    // Prints through the dialog: looks at the properties, then prints to TARGET (or
    // cancels when it is empty).
    auto printThroughTheDialog = [&](const QString& target) {
        Shown shown;
        QTimer::singleShot(0, [&] {
            QWidget* print = waitForModal("QPrintDialog");
            ASSERT_NE(print, nullptr);
            auto* properties = print->findChild<QPushButton*>(QStringLiteral("properties"));
            auto* fileBox = print->findChild<QLineEdit*>(QStringLiteral("filename"));
            ASSERT_NE(properties, nullptr);
            ASSERT_NE(fileBox, nullptr);
            shown.file = fileBox->text();
            QTimer::singleShot(0, [&] {
                QWidget* props = waitForModal("QDialog", print);
                ASSERT_NE(props, nullptr);
                auto* size = props->findChild<QComboBox*>(QStringLiteral("pageSizeCombo"));
                auto* unit = props->findChild<QComboBox*>(QStringLiteral("unitCombo"));
                ASSERT_NE(size, nullptr);
                ASSERT_NE(unit, nullptr);
                shown.size = size->currentText();
                shown.unit = unit->currentText();
                for (const char* name : {"topMargin", "bottomMargin", "leftMargin", "rightMargin"})
                    if (auto* m = props->findChild<QDoubleSpinBox*>(QString::fromLatin1(name)))
                        shown.margins << m->value();
                QTest::keyClick(props, Qt::Key_Escape);
            });
            QTest::mouseClick(properties, Qt::LeftButton);
            if (target.isEmpty()) {
                QTest::keyClick(print, Qt::Key_Escape);
                return;
            }
            fileBox->setFocus();
            fileBox->selectAll();
            type(fileBox, target);
            QTest::keyClick(fileBox, Qt::Key_Return);
        });
        click(dialog->B_Imprime);
        return shown;
    };

    const Shown first = printThroughTheDialog(inDir("impresso.pdf"));
    EXPECT_EQ(first.size, QStringLiteral("A4"));
    EXPECT_EQ(first.unit, QStringLiteral("Millimeters (mm)"));
    ASSERT_EQ(first.margins.size(), 4);
    for (double m : first.margins) EXPECT_NEAR(m, 6.35, 0.01);
    EXPECT_EQ(QFileInfo(first.file).fileName(), QStringLiteral("balancete-empresa-1-2024-03.pdf"));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    // The file went where the user said, on A4.
    ASSERT_TRUE(QFileInfo::exists(inDir("impresso.pdf")));
    EXPECT_NEAR(pdfInfo(inDir("impresso.pdf")).pageSize.width(), 210 * kPointsPerMM, 1.0);

    // Another month: its own name, in the folder printed to last.
    setPeriod(2, 2024);
    const Shown second = printThroughTheDialog(QString());
    EXPECT_EQ(second.file, inDir("balancete-empresa-1-2024-02.pdf"));
    EXPECT_EQ(second.size, QStringLiteral("A4"));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// The PDF file device, checked with the poppler tools.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "platform/core/Exception.h"
#include "platform/report/Report.h"
#include "tests/report/Rows.h"
#include "tests/support/Pdf.h"

using testsupport::pdfInfo;
using testsupport::pdfText;
using testsupport::popplerOutput;

TEST(ReportPdf, FileOpensWithEmbeddedFontsAndTextsInPageOrder) {
    std::vector<std::vector<QVariant>> rows;
    // Row 7, for example, reads "Conta nº 007 — Imobilização" with the balance 7003.5. The fixed
    // three digits are what the pattern below looks for.
    for (int i = 1; i <= 120; ++i)
        rows.push_back(
            {QStringLiteral("Conta nº %1 — Imobilização").arg(i, 3, 10, QChar('0')), i * 1000.5});
    RowsDataSet data({"DESCRICAO", "SALDO"}, {TFieldType::ftString, TFieldType::ftFloat}, rows);
    data.Open();
    TppDBPipeline pipe(&data);
    TppReport report;
    report.DataPipeline = &pipe;
    // In points (mm / 25.4 x 72) the page is about 595.5 x 842.3, which the page size check below
    // allows for.
    report.PrinterSetup.PaperWidth = 210.08;
    report.PrinterSetup.PaperHeight = 297.13;
    report.HeaderBand()->Height = 12;
    auto* title = report.HeaderBand()->Add<TppLabel>("Titulo");
    title->Caption = "Balancete de Verificação";
    title->Font.Size = 12;
    title->Font.Bold = true;
    title->Width = 120;
    // With 6.35 mm margins, a 12 mm header and a 6 mm footer, 266.43 mm remain: 53 rows a page, so
    // 120 rows take three pages (53, 53 and 14).
    report.DetailBand()->Height = 5;
    auto* desc = report.DetailBand()->Add<TppDBText>("Descricao");
    desc->DataPipeline = &pipe;
    desc->DataField = "DESCRICAO";
    desc->Width = 100;
    desc->Font.Size = 8;
    auto* amount = report.DetailBand()->Add<TppDBText>("Saldo");
    amount->DataPipeline = &pipe;
    amount->DataField = "SALDO";
    // Sections for positive, negative and zero values; the leading comma groups thousands.
    amount->DisplayFormat = ",0.00;,0.00;,0.00";
    amount->Alignment = taRightJustify;
    amount->Left = 120;
    amount->Width = 40;
    amount->Font.Size = 8;
    report.FooterBand()->Height = 6;
    auto* page = report.FooterBand()->Add<TppSystemVariable>("Pagina");
    page->VarType = vtPageNoDesc;
    page->Width = 40;
    // The third style next to the regular rows and the bold title; the font check below counts on
    // all three.
    page->Font.Italic = true;

    QTemporaryDir dir;
    const QString file = dir.filePath("relatório.pdf");
    report.SetDevicePDFFile(file);
    report.Print();
    const int pages = report.Document().PageCount();
    ASSERT_GE(pages, 3);

    const QString info = pdfInfo(file).text;
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\n").arg(pages))))
        << info.toStdString();
    EXPECT_TRUE(
        info.contains(QRegularExpression("Page size:\\s+59[56](\\.\\d+)? x 842(\\.\\d+)? pts")))
        << info.toStdString();

    // Every font is embedded (as a subset), and the three styles used are there.
    const QStringList fontLines =
        popplerOutput("pdffonts", {file}).split('\n', Qt::SkipEmptyParts).mid(2);
    // The two heading lines of pdffonts are already cut off, so each line left is one font.
    ASSERT_GE(fontLines.size(), 3);
    for (const QString& line : fontLines) {
        // Passes only where the report's text resolves to Liberation Sans.
        EXPECT_TRUE(line.contains("LiberationSans")) << line.toStdString();
        // Columns are counted from the end because the type may be one word or two. The last five
        // are emb, sub, uni and the two numbers of the object ID, so size - 5 is "emb".
        const QStringList cols = line.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
        // name type [type2] encoding emb sub uni object ID
        EXPECT_EQ(cols.at(cols.size() - 5), "yes") << line.toStdString();
    }

    const QString text = pdfText(file);
    // Each page's text ends with a form feed, so the split can leave an extra empty piece after
    // the last page.
    const QStringList pageTexts = text.split('\f');
    ASSERT_GE(pageTexts.size(), pages);
    // Carried across pages, so a row lost or repeated at a page break fails the check.
    int lastRow = 0;
    for (int p = 0; p < pages; ++p) {
        const QString& t = pageTexts[p];
        EXPECT_TRUE(t.contains("Balancete de Verificação")) << p;
        EXPECT_TRUE(t.contains(QStringLiteral("Página %1 de %2").arg(p + 1).arg(pages))) << p;
        // Rows continue in order from one page to the next.
        const auto matches = QRegularExpression("Conta nº (\\d{3}) — Imobilização").globalMatch(t);
        // matches is const and next() moves the iterator, so the loop walks a copy.
        auto it = matches;
        while (it.hasNext()) {
            const int row = it.next().captured(1).toInt();
            EXPECT_EQ(row, lastRow + 1);
            lastRow = row;
        }
    }
    // Catches rows missing at the end, which the step-by-step check cannot notice.
    EXPECT_EQ(lastRow, 120);
    EXPECT_TRUE(text.contains("120.060,00"));  // 120 x 1000.5
}

TEST(ReportPdf, UnwritableFileIsAnError) {
    TppReport report;
    report.SetDevicePDFFile("/nonexistent-folder/x/relatorio.pdf");
    EXPECT_THROW(report.Print(), Exception);
    // An empty file name must fail too, on the same report that has just failed.
    report.SetDevicePDFFile(QString());
    EXPECT_THROW(report.Print(), Exception);
}

// The devices a report prints to: "Screen" and the print dialog at first; the PDF device
// writes its file and turns the dialog off, so a print afterwards goes straight to the
// printer (here a file) while the PDF file name stays.
TEST(ReportPdf, PdfDeviceLeavesThePrintDialogOffForALaterPrint) {
    QTemporaryDir dir;
    TppReport report;
    report.HeaderBand()->Height = 10;
    auto* title = report.HeaderBand()->Add<TppLabel>("Titulo");
    title->Caption = "Balancete de Verificação";
    title->Width = 80;
    // Sends printer output to a file, so no real printer is needed and the result can be read
    // back.
    report.PrinterSetup.OutputFileName = dir.filePath("impresso.pdf");
    EXPECT_EQ(report.DeviceType(), dtDevice::Screen);
    EXPECT_TRUE(report.ShowPrintDialog());
    int asked = 0;
    // The responder is static, shared by all reports, and holds a reference to asked; it has to be
    // cleared before this test ends. Returning true accepts the dialog.
    TppReport::SetPrintDialogResponder([&](QPrinter&, int) {
        ++asked;
        return true;
    });

    report.SetDevicePrinter();
    report.Print();
    EXPECT_EQ(asked, 1);
    // Proves that the first print wrote the file, and removes it so that the later check can only
    // see the second print's output.
    ASSERT_TRUE(QFile::remove(dir.filePath("impresso.pdf")));

    const QString pdf = dir.filePath("relatório.pdf");
    report.SetDevicePDFFile(pdf);
    report.Print();
    EXPECT_EQ(report.DeviceType(), dtDevice::PDFFile);
    EXPECT_TRUE(pdfText(pdf, {}).contains("Balancete de Verificação"));

    report.SetDevicePrinter();
    report.Print();
    TppReport::SetPrintDialogResponder(nullptr);
    // Still the one question from the first print.
    EXPECT_EQ(asked, 1) << "no print dialog after the PDF device";
    EXPECT_EQ(report.LastPageOutput, 1);
    EXPECT_TRUE(pdfText(dir.filePath("impresso.pdf"), {}).contains("Balancete de Verificação"));
    EXPECT_EQ(report.DeviceType(), dtDevice::Printer);
    // Going back to the printer changes the device type only; the PDF name is kept.
    EXPECT_EQ(report.TextFileName(), pdf);
    EXPECT_FALSE(report.ShowPrintDialog());
}

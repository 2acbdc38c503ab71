// Layout of banded reports, read from the display list.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QRegularExpression>

#include "platform/core/Exception.h"
#include "platform/report/Report.h"
#include "tests/report/Rows.h"

namespace {

std::vector<std::vector<QVariant>> numberedRows(int n) {
    std::vector<std::vector<QVariant>> rows;
    for (int i = 1; i <= n; ++i)
        rows.push_back({QVariant(double(i)), QVariant(QStringLiteral("Conta %1").arg(i))});
    return rows;
}

// A 100 x 100 mm page with 10 mm margins: header 20 mm, footer 10 mm, so the body runs
// from 30 to 80 mm and holds five 10 mm detail bands.
struct SmallReport {
    RowsDataSet data;
    TppDBPipeline pipeline{&data};
    TppReport report;
    TppLabel* title;
    TppDBText* number;
    TppDBText* name;
    TppSystemVariable* pageNo;
    TppSystemVariable* pageCount;

    explicit SmallReport(int rows)
        : data({QStringLiteral("N"), QStringLiteral("NOME")},
               {TFieldType::ftFloat, TFieldType::ftString}, numberedRows(rows)) {
        data.Open();
        pipeline.Name = QStringLiteral("Dados");
        report.DataPipeline = &pipeline;
        report.PrinterSetup.PaperWidth = 100;
        report.PrinterSetup.PaperHeight = 100;
        report.PrinterSetup.MarginLeft = report.PrinterSetup.MarginTop = 10;
        report.PrinterSetup.MarginRight = report.PrinterSetup.MarginBottom = 10;
        report.HeaderBand()->Height = 20;
        title = report.HeaderBand()->Add<TppLabel>(QStringLiteral("Titulo"));
        title->Caption = QStringLiteral("Relação de contas");
        title->Width = 80;
        report.DetailBand()->Height = 10;
        number = report.DetailBand()->Add<TppDBText>(QStringLiteral("Numero"));
        number->DataPipeline = &pipeline;
        number->DataField = QStringLiteral("N");
        number->Width = 10;
        name = report.DetailBand()->Add<TppDBText>(QStringLiteral("Nome"));
        name->DataPipeline = &pipeline;
        name->DataField = QStringLiteral("NOME");
        name->Left = 12;
        name->Width = 50;
        report.FooterBand()->Height = 10;
        pageNo = report.FooterBand()->Add<TppSystemVariable>(QStringLiteral("Pagina"));
        pageNo->VarType = vtPageNo;
        pageNo->Left = 60;
        pageNo->Width = 5;
        pageCount = report.FooterBand()->Add<TppSystemVariable>(QStringLiteral("Total"));
        pageCount->VarType = vtPageCount;
        pageCount->Left = 70;
        pageCount->Width = 5;
    }

    QStringList texts(int page, const QString& element) const {
        QStringList out;
        for (const DrawItem* item : report.Document().ItemsNamed(page, element)) out << item->text;
        return out;
    }
    double top(int page, const QString& element, int index = 0) const {
        const auto items = report.Document().ItemsNamed(page, element);
        return items.at(index)->box.top();
    }
};

}  // namespace

TEST(ReportLayout, HeaderDetailFooterOnEveryPageWithBreaks) {
    SmallReport r(12);
    const ReportDocument& doc = r.report.Generate();
    ASSERT_EQ(doc.PageCount(), 3);
    const QStringList expected[] = {
        {"1", "2", "3", "4", "5"}, {"6", "7", "8", "9", "10"}, {"11", "12"}};
    for (int page = 1; page <= 3; ++page) {
        SCOPED_TRACE(page);
        EXPECT_EQ(r.texts(page, "Titulo"), QStringList{"Relação de contas"});
        EXPECT_DOUBLE_EQ(r.top(page, "Titulo"), 10.0);
        EXPECT_EQ(r.texts(page, "Numero"), expected[page - 1]);
        // The first row of every page sits right under the header, each next 10 mm lower.
        EXPECT_DOUBLE_EQ(r.top(page, "Numero", 0), 30.0);
        if (expected[page - 1].size() > 1) {
            EXPECT_DOUBLE_EQ(r.top(page, "Numero", 1), 40.0);
        }
        // Footer at the bottom of the page, also on the short last page.
        EXPECT_DOUBLE_EQ(r.top(page, "Pagina"), 80.0);
        EXPECT_EQ(r.texts(page, "Pagina"), QStringList{QString::number(page)});
    }
    EXPECT_EQ(r.texts(2, "Nome").first(), "Conta 6");
    // Element boxes are offset by the left margin.
    EXPECT_DOUBLE_EQ(doc.ItemsNamed(1, "Nome").front()->box.left(), 22.0);
}

TEST(ReportLayout, PageCountIsKnownOnTheFirstPage) {
    SmallReport r(12);
    r.report.Generate();
    for (int page = 1; page <= 3; ++page)
        EXPECT_EQ(r.texts(page, "Total"), QStringList{"3"}) << page;

    // With one pass the count is only what has been produced so far.
    r.report.PassSetting = psOnePass;
    r.report.Generate();
    EXPECT_EQ(r.texts(1, "Total"), QStringList{"1"});
    EXPECT_EQ(r.texts(3, "Total"), QStringList{"3"});
}

TEST(ReportLayout, EmptyDataGivesOnePageWithHeaderAndFooter) {
    SmallReport r(0);
    const ReportDocument& doc = r.report.Generate();
    ASSERT_EQ(doc.PageCount(), 1);
    EXPECT_TRUE(r.texts(1, "Numero").isEmpty());
    EXPECT_EQ(r.texts(1, "Total"), QStringList{"1"});
}

// The page limit taken from the page count when the last row is reached; the summary
// prints only when it fits on that page.
TEST(ReportLayout, PageLimitFromLastRowAndSummaryOnlyWhenItFits) {
    struct Case {
        int rows;
        double summaryHeight;
        int pages;
        bool summary;
    };
    const Case cases[] = {
        {7, 20, 2, true},   // rows 6-7 end at 50 mm, 20 mm summary fits above 80
        {7, 35, 2, false},  // would need a third page: not printed
        {10, 5, 2, false},  // the last page is full
        {3, 20, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows * 100 + int(c.summaryHeight));
        SmallReport r(c.rows);
        TppSystemVariable* total = r.report.FooterBand()->Add<TppSystemVariable>("TotalPaginas");
        total->VarType = vtPageCount;
        total->Visible = false;
        r.pipeline.OnLast = [&] { r.report.PageLimit = total->Text().toInt(); };
        r.report.SummaryBand()->Height = c.summaryHeight;
        auto* sign = r.report.SummaryBand()->Add<TppLabel>("Assinatura");
        sign->Caption = "Contador";
        sign->Top = 5;
        sign->Width = 30;
        const ReportDocument& doc = r.report.Generate();
        EXPECT_EQ(doc.PageCount(), c.pages);
        EXPECT_EQ(r.texts(c.pages, "Assinatura").size(), c.summary ? 1 : 0);
        EXPECT_EQ(r.texts(1, "Total"), QStringList{QString::number(c.pages)});
        // Every row printed, whatever happened to the summary.
        int printed = 0;
        for (int p = 1; p <= doc.PageCount(); ++p) printed += r.texts(p, "Numero").size();
        EXPECT_EQ(printed, c.rows);
        // The limit lasts for the output only.
        EXPECT_EQ(r.report.PageLimit, 0);
    }
}

TEST(ReportLayout, FixedPageLimitStopsOutput) {
    SmallReport r(30);
    r.report.PageLimit = 2;
    const ReportDocument& doc = r.report.Generate();
    EXPECT_EQ(doc.PageCount(), 2);
    EXPECT_EQ(r.texts(2, "Numero").last(), "10");
    EXPECT_EQ(r.texts(1, "Total"), QStringList{"2"});
}

TEST(ReportLayout, SummaryMovesToANewPageWithoutLimit) {
    SmallReport r(10);
    r.report.SummaryBand()->Height = 10;
    auto* sign = r.report.SummaryBand()->Add<TppLabel>("Assinatura");
    sign->Caption = "Diretor";
    sign->Width = 30;
    const ReportDocument& doc = r.report.Generate();
    ASSERT_EQ(doc.PageCount(), 3);
    EXPECT_EQ(r.texts(3, "Assinatura"), QStringList{"Diretor"});
    EXPECT_DOUBLE_EQ(r.top(3, "Assinatura"), 30.0);
    EXPECT_EQ(r.texts(3, "Titulo").size(), 1);
}

TEST(ReportLayout, StretchingMemoGrowsItsBandAndKeepsEmptyLines) {
    RowsDataSet data({"N", "TEXTO"}, {TFieldType::ftFloat, TFieldType::ftString},
                     {{1.0, "curto"}, {2.0, "primeira\n\nterceira linha"}, {3.0, "fim"}});
    data.Open();
    TppDBPipeline pipe(&data);
    TppReport report;
    report.DataPipeline = &pipe;
    report.DetailBand()->Height = 4;
    auto* memo = report.DetailBand()->Add<TppDBMemo>("Memo");
    memo->DataPipeline = &pipe;
    memo->DataField = "TEXTO";
    memo->Width = 80;
    memo->Height = 4;
    memo->Font.Size = 8;
    const ReportDocument& doc = report.Generate();
    const auto items = doc.ItemsNamed(1, "Memo");
    ASSERT_EQ(items.size(), 4u);  // the empty line prints nothing but takes its place
    const double lh = items[1]->box.height();
    EXPECT_GT(lh, 2.5);
    EXPECT_LT(lh, 4.0);
    EXPECT_EQ(items[2]->text, "terceira linha");
    EXPECT_NEAR(items[2]->box.top() - items[1]->box.top(), 2 * lh, 1e-9);
    // A one-line row keeps the band's 4 mm; the three-line row grows it to three lines,
    // so the next row starts right below the memo.
    const double second = items[1]->box.top();
    EXPECT_NEAR(second, 6.35 + 4, 1e-9);
    EXPECT_NEAR(items[3]->box.top(), second + 3 * lh, 1e-9);

    // Word wrap: a long text breaks into several lines inside the width.
    TppReport wrapped;
    wrapped.DetailBand()->Height = 4;
    auto* longMemo = wrapped.DetailBand()->Add<TppMemo>("Longo");
    longMemo->Width = 30;
    longMemo->Height = 4;
    longMemo->Font.Size = 8;
    longMemo->Lines.SetText(QString("palavra ").repeated(20).trimmed());
    const auto lines = wrapped.Generate().ItemsNamed(1, "Longo");
    ASSERT_GT(lines.size(), 3u);
    QStringList joined;
    for (const DrawItem* l : lines) {
        EXPECT_FALSE(l->text.startsWith(' '));
        joined << l->text.trimmed();
    }
    EXPECT_EQ(joined.join(' '), QString("palavra ").repeated(20).trimmed());
}

TEST(ReportLayout, BeforePrintChangesShowOnlyWhereTheHandlerSays) {
    SmallReport r(12);
    auto* note = r.report.HeaderBand()->Add<TppLabel>("Referencia");
    note->Caption = "Abertura";
    note->Top = 10;
    note->Width = 40;
    r.report.HeaderBand()->BeforePrint = [&] { note->Visible = r.report.Page() == 1; };
    // Odd rows print with 5 mm of space above them; the band shrinks back after them.
    r.report.DetailBand()->BeforePrint = [&] {
        if (r.data.FieldByName("N").AsInteger() % 2 == 1) {
            r.report.DetailBand()->Height = 15;
            r.number->Top = 5;
        }
    };
    r.report.DetailBand()->AfterPrint = [&] {
        r.report.DetailBand()->Height = 10;
        r.number->Top = 0;
    };
    const ReportDocument& doc = r.report.Generate();
    EXPECT_EQ(r.texts(1, "Referencia"), QStringList{"Abertura"});
    for (int p = 2; p <= doc.PageCount(); ++p) EXPECT_TRUE(r.texts(p, "Referencia").isEmpty()) << p;
    // Page 1: row 1 at 30+5, row 2 at 45, row 3 at 55+5; 15+10+15 = 40 mm, row 4 at 70.
    EXPECT_EQ(r.texts(1, "Numero"), (QStringList{"1", "2", "3", "4"}));
    EXPECT_DOUBLE_EQ(r.top(1, "Numero", 0), 35.0);
    EXPECT_DOUBLE_EQ(r.top(1, "Numero", 1), 45.0);
    EXPECT_DOUBLE_EQ(r.top(1, "Numero", 2), 60.0);
    EXPECT_DOUBLE_EQ(r.top(1, "Numero", 3), 70.0);
    // The page count the first pass found is the one the second pass printed.
    EXPECT_EQ(r.texts(1, "Total"), QStringList{QString::number(doc.PageCount())});
    EXPECT_EQ(doc.PageCount(), 3);  // two rows take 25 mm: four rows a page
}

TEST(ReportLayout, BothPassesStartFromTheSameSettings) {
    // A handler that leaves the band taller after the first pass must not change the
    // second pass: both start from the settings the output started with.
    SmallReport r(10);
    r.report.DetailBand()->AfterPrint = [&] { r.report.DetailBand()->Height = 20; };
    const ReportDocument& doc = r.report.Generate();
    // Row 1 at 30 (10 high), then 20 mm rows: 40, 60; page 2: 30, 50, ...
    EXPECT_EQ(r.texts(1, "Numero"), (QStringList{"1", "2", "3"}));
    EXPECT_EQ(doc.PageCount(), 5);
    EXPECT_EQ(r.texts(1, "Total"), QStringList{"5"});
    // What the output left behind stays for the next one.
    EXPECT_DOUBLE_EQ(r.report.DetailBand()->Height, 20.0);
}

TEST(ReportLayout, DisplayFormatGroupsThousandsWithoutSign) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {{1234.5, "1.234,50"},
                          {-1234.5, "1.234,50"},
                          {0, "0,00"},
                          {1234567.891, "1.234.567,89"},
                          {-0.004, "0,00"}};
    std::vector<std::vector<QVariant>> rows;
    for (const Case& c : cases) rows.push_back({c.value});
    RowsDataSet data({"SALDO"}, {TFieldType::ftFloat}, rows);
    data.Open();
    TppDBPipeline pipe(&data);
    TppReport report;
    report.DataPipeline = &pipe;
    report.DetailBand()->Height = 3;
    auto* amount = report.DetailBand()->Add<TppDBText>("Saldo");
    amount->DataPipeline = &pipe;
    amount->DataField = "SALDO";
    amount->DisplayFormat = ",0.00;,0.00;,0.00";
    amount->Alignment = taRightJustify;
    amount->Width = 20;
    const auto items = report.Generate().ItemsNamed(1, "Saldo");
    ASSERT_EQ(items.size(), std::size(cases));
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i]->text, QString::fromUtf8(cases[i].text)) << cases[i].value;
        EXPECT_EQ(items[i]->align, taRightJustify);
    }
}

TEST(ReportLayout, SecondPipelineIsReadForItsCurrentRow) {
    SmallReport r(7);
    RowsDataSet companies({"CGC"}, {TFieldType::ftString},
                          {{"11.111.111/0001-11"}, {"22.222.222/0001-22"}});
    companies.Open();
    companies.Next();
    TppDBPipeline second(&companies);
    auto* cgc = r.report.HeaderBand()->Add<TppDBText>("CGC");
    cgc->DataPipeline = &second;
    cgc->DataField = "CGC";
    cgc->Top = 10;
    cgc->Width = 30;
    r.report.Generate();
    EXPECT_EQ(r.texts(1, "CGC"), QStringList{"22.222.222/0001-22"});
    EXPECT_EQ(r.texts(2, "CGC"), QStringList{"22.222.222/0001-22"});
    EXPECT_EQ(companies.RecNo(), 2);
}

TEST(ReportLayout, ElementsTextFontsLinesImagesAndVariables) {
    TppReport report;
    report.HeaderBand()->Height = 20;
    auto* line = report.HeaderBand()->Add<TppLine>("Linha");
    line->Top = 14.02;
    line->Width = 197.38;
    auto* image = report.HeaderBand()->Add<TppImage>("Logo");
    image->Left = 1.32;
    image->Top = 0.27;
    image->Width = 42.86;
    image->Height = 13.23;
    QImage picture(40, 10, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    image->Picture = picture;
    auto* title = report.HeaderBand()->Add<TppLabel>("Titulo");
    title->Caption = "Balancete";
    title->Font.Size = 12;
    title->Font.Bold = true;
    title->Alignment = taRightJustify;
    title->Width = 100;
    auto* hidden = report.HeaderBand()->Add<TppLabel>("Oculto");
    hidden->Caption = "nunca";
    hidden->Visible = false;
    report.FooterBand()->Height = 7.14;
    auto* pageVar = report.FooterBand()->Add<TppVariable>("ppVariable1");
    report.FooterBand()->BeforePrint = [&] { pageVar->SetValue(report.Page() + 120.0); };
    auto* when = report.FooterBand()->Add<TppSystemVariable>("Emissao");
    when->VarType = vtPrintDateTime;
    when->Width = 22;
    report.DetailBand()->Height = 5;

    const ReportDocument& doc = report.Generate();
    ASSERT_EQ(doc.PageCount(), 1);
    const DrawItem* l = doc.ItemsNamed(1, "Linha").at(0);
    EXPECT_EQ(l->kind, DrawItem::Line);
    EXPECT_DOUBLE_EQ(l->weight, 0.75);
    EXPECT_NEAR(l->box.top(), 6.35 + 14.02, 1e-9);
    EXPECT_NEAR(l->box.width(), 197.38, 1e-9);
    EXPECT_EQ(l->box.height(), 0);
    const DrawItem* img = doc.ItemsNamed(1, "Logo").at(0);
    EXPECT_EQ(img->kind, DrawItem::Image);
    EXPECT_TRUE(img->stretch);
    EXPECT_FALSE(img->keepAspect);
    EXPECT_NEAR(img->box.width(), 42.86, 1e-9);
    EXPECT_NEAR(img->box.height(), 13.23, 1e-9);
    const DrawItem* t = doc.ItemsNamed(1, "Titulo").at(0);
    EXPECT_EQ(doc.fonts.at(t->font), (DrawFont{"Arial", 12, true, false, false}));
    EXPECT_TRUE(doc.ItemsNamed(1, "Oculto").empty());
    EXPECT_EQ(doc.ItemsNamed(1, "ppVariable1").at(0)->text, "121");
    EXPECT_TRUE(QRegularExpression("^\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d$")
                    .match(doc.ItemsNamed(1, "Emissao").at(0)->text)
                    .hasMatch());
    EXPECT_EQ(doc.ItemsNamed(1, "Emissao").at(0)->text,
              FormatDateTime("dd/mm/yyyy hh:nn", report.PrintDateTime()));
    // The footer sits at the bottom margin: 297 - 6.35 - 7.14.
    EXPECT_NEAR(doc.ItemsNamed(1, "ppVariable1").at(0)->box.top(), 297 - 6.35 - 7.14, 1e-9);
}

TEST(ReportLayout, ErrorsAreClear) {
    RowsDataSet closed({"N"}, {TFieldType::ftFloat}, {});
    TppDBPipeline pipe(&closed);
    pipe.Name = "BDERelatorio";
    TppReport report;
    report.DataPipeline = &pipe;
    try {
        report.Generate();
        FAIL() << "a closed dataset must not print an empty report";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains("BDERelatorio")) << e.Message().toStdString();
    }

    closed.Open();
    auto* field = report.DetailBand()->Add<TppDBText>("Campo");
    field->DataPipeline = &pipe;
    field->DataField = "NAO_EXISTE";
    EXPECT_NO_THROW(report.Generate());  // no rows: the field is never read
    report.DataPipeline = nullptr;
    EXPECT_THROW(report.Generate(), Exception);  // the detail prints once and reads it

    TppImage image;
    image.Picture = QImage(2, 2, QImage::Format_RGB32);
    EXPECT_THROW(image.LoadFromData("not a picture"), Exception);
    EXPECT_EQ(image.Picture.size(), QSize(2, 2));

    // A handler error ends the output and leaves the report usable.
    TppReport failing;
    failing.DetailBand()->BeforePrint = [] { throw Exception("falhou"); };
    EXPECT_THROW(failing.Generate(), Exception);
    failing.DetailBand()->BeforePrint = nullptr;
    EXPECT_EQ(failing.Generate().PageCount(), 1);
}

TEST(ReportPaint, PaintsTextAndLinesWhereTheListSays) {
    TppReport report;
    report.PrinterSetup.PaperWidth = 100;
    report.PrinterSetup.PaperHeight = 50;
    report.PrinterSetup.MarginLeft = report.PrinterSetup.MarginTop = 0;
    report.DetailBand()->Height = 30;
    auto* line = report.DetailBand()->Add<TppLine>("Linha");
    line->Top = 20;
    line->Width = 100;
    line->Weight = 2;
    auto* label = report.DetailBand()->Add<TppLabel>("Texto");
    label->Caption = "MMMMMMMM";
    label->Font.Size = 20;
    label->Left = 50;
    label->Width = 50;
    label->Alignment = taRightJustify;
    report.Generate();

    // 10 pixels per millimetre.
    QImage img(1000, 500, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    const double s = 10 * 25.4 / TppReport::PaintResolution;
    p.scale(s, s);
    report.paintPage(1, p);
    p.end();
    auto darkIn = [&](QRect r) {
        int dark = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) dark += qGray(img.pixel(x, y)) < 128;
        return dark;
    };
    EXPECT_GT(darkIn(QRect(100, 201, 800, 4)), 2000);  // the 2-point line just below 20 mm
    EXPECT_EQ(darkIn(QRect(0, 150, 1000, 40)), 0);
    EXPECT_GT(darkIn(QRect(600, 0, 400, 80)), 500);  // right-aligned text in the right half
    EXPECT_EQ(darkIn(QRect(0, 0, 450, 80)), 0);
}

TEST(ReportLayout, MemoTallerThanAPageContinuesOnTheNextPages) {
    SmallReport r(2);
    auto* memo = r.report.DetailBand()->Add<TppMemo>("Descricao");
    memo->Left = 12;
    memo->Top = 0;
    memo->Width = 60;
    memo->Height = 4;
    memo->Font.Size = 8;
    QStringList lines;
    for (int i = 1; i <= 40; ++i) lines << QString("linha %1").arg(i);
    memo->Lines.Assign(lines);
    const ReportDocument& doc = r.report.Generate();
    // 40 lines of about 3.3 mm in a 50 mm body, twice: several pages, every line once,
    // in order, never below the body or over the header.
    QStringList seen;
    for (int p = 1; p <= doc.PageCount(); ++p) {
        for (const DrawItem* item : doc.ItemsNamed(p, "Descricao")) {
            seen << item->text;
            EXPECT_GE(item->box.top(), 30.0 - 1e-9) << p;
            EXPECT_LE(item->box.bottom(), 80.0 + 1e-9) << p;
        }
        EXPECT_EQ(r.texts(p, "Titulo").size(), 1) << p;
        EXPECT_EQ(r.texts(p, "Total"), QStringList{QString::number(doc.PageCount())});
    }
    EXPECT_EQ(seen, lines + lines);
    EXPECT_GE(doc.PageCount(), 5);
    // The second row starts on a new page with its number beside its first line.
    int page2 = 0;
    for (int p = 1; p <= doc.PageCount(); ++p)
        if (r.texts(p, "Numero").contains("2")) page2 = p;
    ASSERT_GT(page2, 1);
    EXPECT_DOUBLE_EQ(r.top(page2, "Numero"), r.top(page2, "Descricao"));
}

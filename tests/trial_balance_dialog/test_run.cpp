// The run behind "Visualiza", "Imprime" and "Exportar": the preview's pages, the printer,
// the exported workbook and PDF, the input messages, the opening mode, the two header
// layouts and the page numbering written back to the book.
//
// Amounts of the ledger (tests/trial_balance/Ledger.h), March 2024, branches 0, 1 and 2:
//   Banco 1.1.01.001.0002:  before March 250.50 D (E4); March 1234.50 D (E9); now 1485.00 D
//   Caixa 1.1.01.001.0001:  1000.00 - 200.00 = 800.00 D; 0.10 + 0.20 - 0.30 - 700.00 =
//                           700.00 C; now 100.00 D
//   Vendas 3.1.1:           -1000 - 500 + 200 = 1300.00 C; -1234.50 + 700 - 80 = 614.50 C;
//                           now 1914.50 C
#include <QRegularExpression>

#include "DialogFixture.h"
#include "routines/U_VELOR.h"
#include "tests/support/TrialBalanceColumns.h"
#include "tests/support/Workbook.h"

using namespace dlgtest;

namespace {

// The detail line whose classification is CLASSIFICACAO: the texts of the nine fields on
// that line, by element name.
std::map<QString, QString> detailLine(const ReportDocument& doc, const QString& classificacao) {
    std::map<QString, QString> line;
    for (int page = 1; page <= doc.PageCount(); ++page) {
        for (const DrawItem* cls : doc.ItemsNamed(page, QStringLiteral("ppDBText7"))) {
            if (cls->text != classificacao) continue;
            for (const DrawItem& item : doc.pages[page - 1].items)
                if (item.kind == DrawItem::Text && qAbs(item.box.top() - cls->box.top()) < 0.01 &&
                    item.name.startsWith(QLatin1String("ppDBText")))
                    line[item.name] = item.text;
            return line;
        }
    }
    return line;
}

class LedgerRun : public DialogTest {
  protected:
    void SetUp() override {
        DialogTest::SetUp();
        openDatabase(Data::Ledger);
        setCurrentCompany(1);
        openDialog();
        setPeriod(3, 2024);
    }
    double lastPage() {
        return scalar(QStringLiteral("SELECT ULTIMA_PAGINA FROM VELOR_FIS.CONFIGURACAO_EXERCICIO "
                                     "WHERE CODIGO_EMPRESA = 1"))
            .toDouble();
    }
};

}  // namespace

TEST_F(LedgerRun, PreviewShowsHeaderAmountsWithLettersAndFooter) {
    ASSERT_EQ(dialog->MemoFilial->toPlainText(), QStringLiteral("0\n1\n2"));
    const ReportDocument doc = preview();
    ASSERT_EQ(previews, 1);
    ASSERT_EQ(doc.PageCount(), 1);
    EXPECT_EQ(texts(doc, 1, "ppDBText1"), QStringList{"Balancete"});
    EXPECT_EQ(texts(doc, 1, "ppLabel29"), QStringList{"( 01) Alfa Comércio Ltda"});
    EXPECT_EQ(texts(doc, 1, "ppDBText16"), QStringList{"12.345.678/0001-99"});
    EXPECT_EQ(texts(doc, 1, "ppDBText17"), QStringList{"110.042.490.114"});
    EXPECT_EQ(texts(doc, 1, "ppLabel23"),
              QStringList{"<Todas>"});  // three lines, two branches + head office
    EXPECT_EQ(texts(doc, 1, "ppDBText2"), QStringList{"Referência: Março de 2024"});

    using Line = std::map<QString, QString>;
    EXPECT_EQ(detailLine(doc, "1.1.01.001.0002"),
              (Line{{"ppDBText7", "1.1.01.001.0002"},
                    {"ppDBText8", "102"},
                    {"ppDBText9", (QString(16, ' ') + tbtest::kBancoDescricao).left(90)},
                    {"ppDBText10", "250,50"},
                    {"ppDBText13", "D"},
                    {"ppDBText11", "1.234,50"},
                    {"ppDBText14", "D"},
                    {"ppDBText12", "1.485,00"},
                    {"ppDBText15", "D"}}));
    const Line caixa = detailLine(doc, "1.1.01.001.0001");
    EXPECT_EQ(caixa.at("ppDBText10") + caixa.at("ppDBText13"), "800,00D");
    EXPECT_EQ(caixa.at("ppDBText11") + caixa.at("ppDBText14"), "700,00C");
    EXPECT_EQ(caixa.at("ppDBText12") + caixa.at("ppDBText15"), "100,00D");
    const Line vendas = detailLine(doc, "3.1.1");
    EXPECT_EQ(vendas.at("ppDBText10") + vendas.at("ppDBText13"), "1.300,00C");
    EXPECT_EQ(vendas.at("ppDBText11") + vendas.at("ppDBText14"), "614,50C");
    EXPECT_EQ(vendas.at("ppDBText12") + vendas.at("ppDBText15"), "1.914,50C");

    EXPECT_EQ(texts(doc, 1, "ppLabel5"), QStringList{"Usuário:"});
    EXPECT_EQ(texts(doc, 1, "ppDBText5"), QStringList{"CONTADOR"});
    EXPECT_EQ(texts(doc, 1, "ppLabel18"), QStringList{"Página:"});
    EXPECT_EQ(texts(doc, 1, "ppVariable1"), QStringList{"1"});
    // No pending closing release: short header, no warning.
    EXPECT_TRUE(texts(doc, 1, "ppLabel25").isEmpty());
    ASSERT_EQ(doc.ItemsNamed(1, "ppLine2").size(), 1u);
    EXPECT_NEAR(doc.ItemsNamed(1, "ppLine2")[0]->box.top(), 6.35 + 29.37, 0.02);
    // Signatures off: the summary prints nothing.
    EXPECT_TRUE(doc.ItemsNamed(1, "ppLabel9").empty());
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(LedgerRun, HeadingRowsOfLevelsOneToThreeGetSpaceAbove) {
    const ReportDocument doc = preview();
    auto top = [&](const QString& cls) {
        for (const DrawItem* item : doc.ItemsNamed(1, "ppDBText7"))
            if (item->text == cls) return item->box.top();
        return -1.0;
    };
    // The first row ("1", level 1) starts below the short header (30.16 mm) in a band of
    // 7.94 mm with its fields 3.70 mm down.
    EXPECT_NEAR(top("1"), 6.35 + 30.16 + 3.70, 0.02);
    // "1.1.01.001" (level 4) follows the heading "1.1.01": 7.94 mm band, fields back at 0.
    EXPECT_NEAR(top("1.1.01.001") - top("1.1.01"), 7.94 - 3.70, 0.02);
    // Deeper rows keep the 3.88 mm the last heading left.
    EXPECT_NEAR(top("1.1.01.001.0001") - top("1.1.01.001"), 3.88, 0.02);
    EXPECT_NEAR(top("1.1.01.001.0002") - top("1.1.01.001.0001"), 3.88, 0.02);
}

TEST_F(LedgerRun, SignaturesPrintTheConfiguredNames) {
    click(dialog->CheckBox1);
    const ReportDocument doc = preview();
    const int last = doc.PageCount();
    EXPECT_EQ(texts(doc, last, "ppLabel9"), QStringList{"Maria Contadora"});
    EXPECT_EQ(texts(doc, last, "ppLabel10"), QStringList{"CRC 1SP-123"});
    EXPECT_EQ(texts(doc, last, "ppLabel11"), QStringList{"José Diretor"});
    EXPECT_EQ(texts(doc, last, "ppLabel12"), QStringList{"111.222.333-44"});
    EXPECT_EQ(doc.ItemsNamed(last, "ppLine15").size(), 1u);
}

TEST_F(LedgerRun, PrintGoesThroughThePrinterDevice) {
    const QString file = QString::fromStdString((dir / "impresso.pdf").string());
    dialog->ppRelatorio->PrinterSetup.OutputFileName = file;
    int asked = 0;
    TppReport::SetPrintDialogResponder([&](QPrinter&, int pages) {
        ++asked;
        EXPECT_EQ(pages, 1);
        return true;
    });
    click(dialog->B_Imprime);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(previews, 0);
    EXPECT_EQ(dialog->ppRelatorio->DeviceType(), dtDevice::Printer);
    const QString text = pdfText(file);
    EXPECT_TRUE(text.contains(QStringLiteral("Referência: Março de 2024")));
    EXPECT_TRUE(text.contains(QStringLiteral("1.234,50")));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(LedgerRun, ExportWritesWorkbookRowsAndPdf) {
    const QString xlsx = QString::fromStdString((dir / "balancete.xlsx").string());
    const QString pdf = QString::fromStdString((dir / "balancete").string());
    exportWorkbookAndPdf(xlsx, pdf,
                         [](TF_RelatorioExportar& e) { EXPECT_EQ(e.NumeroTotalColunas, 9); });
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();

    // Workbook: a header of the statement's 21 column names, then its rows.
    const auto sheets = testsupport::readWorkbook(xlsx);
    ASSERT_GE(sheets.size(), 1u);
    EXPECT_EQ(sheets[0].name, QStringLiteral("Relatório"));
    const auto& rows = sheets[0].rows;
    ASSERT_FALSE(rows.empty());
    QStringList header;
    for (size_t c = 0; c < rows[0].size(); ++c) header << sheets[0].at(0, c);
    EXPECT_EQ(header, testsupport::kTrialBalanceColumns);
    TQuery& q = dialog->Q_Relatorio;
    size_t r = 1;
    for (q.First(); !q.Eof(); q.Next(), ++r) {
        ASSERT_LT(r, rows.size());
        EXPECT_EQ(sheets[0].at(r, 0), q.FieldByName("CLASSIFICACAO").AsString());
    }
    EXPECT_EQ(r, rows.size());
    bool banco = false;
    for (size_t i = 1; i < rows.size(); ++i) {
        if (sheets[0].at(i, 0) != QLatin1String("1.1.01.001.0002")) continue;
        banco = true;
        EXPECT_DOUBLE_EQ(rows[i][3].number, 250.5);
        EXPECT_EQ(rows[i][4].text, QStringLiteral("D"));
        EXPECT_DOUBLE_EQ(rows[i][5].number, 1234.5);
        EXPECT_DOUBLE_EQ(rows[i][7].number, 1485.0);
    }
    EXPECT_TRUE(banco);
    // The dialog's workbook is the trial balance workbook: the check follows the rows, and
    // no other sheet.
    ASSERT_EQ(sheets.size(), 2u);
    EXPECT_EQ(sheets[1].name, QString::fromUtf8("Conferência"));
    QStringList labels;
    for (size_t i = 0; i < sheets[1].rows.size(); ++i) labels << sheets[1].at(i, 0);
    EXPECT_TRUE(labels.contains(QString::fromUtf8("Total de débitos")));
    EXPECT_TRUE(labels.contains(QStringLiteral("Gerado em")));

    // PDF: ".pdf" appended to the typed path; the same rows as text.
    const QString text = pdfText(pdf + QStringLiteral(".pdf"));
    EXPECT_TRUE(text.contains(QStringLiteral("1.1.01.001.0002")));
    EXPECT_TRUE(text.contains(
        QRegularExpression(QStringLiteral("250,50\\s+D\\s+1.234,50\\s+D\\s+1.485,00\\s+D"))));
    EXPECT_TRUE(text.contains(
        QRegularExpression(QStringLiteral("800,00\\s+D\\s+700,00\\s+C\\s+100,00\\s+D"))));
}

// A PDF export leaves the report on the PDF device with the print dialog off: "Imprime"
// afterwards prints without asking, and "Visualiza" still previews.
TEST_F(LedgerRun, PrintAfterAPdfExportGoesWithoutThePrintDialog) {
    exportWorkbookAndPdf(QString::fromStdString((dir / "balancete.xlsx").string()),
                         QString::fromStdString((dir / "balancete").string()));
    ASSERT_EQ(dialog->ppRelatorio->DeviceType(), dtDevice::PDFFile);

    const QString printed = QString::fromStdString((dir / "impresso.pdf").string());
    dialog->ppRelatorio->PrinterSetup.OutputFileName = printed;
    int asked = 0;
    TppReport::SetPrintDialogResponder([&](QPrinter&, int) {
        ++asked;
        return true;
    });
    click(dialog->B_Imprime);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(dialog->ppRelatorio->DeviceType(), dtDevice::Printer);
    EXPECT_TRUE(pdfText(printed).contains(QStringLiteral("1.234,50")));

    const ReportDocument doc = preview();
    EXPECT_EQ(previews, 1);
    EXPECT_EQ(dialog->ppRelatorio->DeviceType(), dtDevice::Screen);
    EXPECT_EQ(texts(doc, 1, "ppDBText1"), QStringList{"Balancete"});
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

namespace {
struct InputCase {
    const char* name;
    QString lines;
    QString message;
    int keysAfter;  // key 1 rows after the refused run (-1: as before it)
};
class InputErrors : public LedgerRun, public ::testing::WithParamInterface<InputCase> {};
}  // namespace

TEST_P(InputErrors, MessageFocusAndNothingStoredOrWritten) {
    const InputCase c = GetParam();
    click(dialog->CheckBox2);
    click(dialog->CheckBox3);
    exec(QStringLiteral("DELETE FROM VELOR.CLAUSULA_IN WHERE CHAVE = 1"));
    InsereClausulaIn(1, QVariant(99.0));
    InsereClausulaIn(1, QVariant(98.0));
    typeBranches(c.lines);
    DialogSeam::ClearMessages();
    click(dialog->B_Visualiza);
    ASSERT_EQ(DialogSeam::Messages().size(), 1u);
    EXPECT_EQ(DialogSeam::Messages()[0].text, c.message);
    EXPECT_EQ(DialogSeam::Messages()[0].type, mtError);
    EXPECT_EQ(QApplication::focusWidget(), dialog->MemoFilial);
    EXPECT_EQ(previews, 0);
    EXPECT_EQ(keyListCount(), c.keysAfter < 0 ? 2 : c.keysAfter);
    EXPECT_EQ(lastPage(), 120);
    EXPECT_FALSE(dialog->BotaoClicado);
    EXPECT_TRUE(errors.isEmpty()) << "a silent abort, no error window";
}

INSTANTIATE_TEST_SUITE_P(
    Branches, InputErrors,
    ::testing::Values(
        InputCase{"Empty", QString(), QStringLiteral("É necessário informar a filial!"), -1},
        InputCase{"BlankLines", QStringLiteral("\n  \n\n"),
                  QStringLiteral("É necessário informar a filial!"), -1},
        InputCase{"Unknown", QStringLiteral("0\n7"),
                  QStringLiteral("Filial (7) não cadastrada para empresa informada!"), 1},
        InputCase{"UnknownAsTyped", QStringLiteral(" 5 "),
                  QStringLiteral("Filial ( 5 ) não cadastrada para empresa informada!"), 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LedgerRun, BranchCaptionRules) {
    struct Case {
        QString lines, caption;
    };
    const Case cases[] = {
        {"1\n 2 ", "1 / 2"},               // trimmed codes joined
        {"0\n1\n2", "<Todas>"},            // every branch and the head office
        {"0\n1\n1", "0 / 1 / 1"},          // three lines, two branches: not all of them
        {"2\n2\n2", "2-Alfa Filial Sul"},  // one branch, however often typed
        {"0", "< Matriz >"},               // one line: the branch's name
        {"2", "2-Alfa Filial Sul"},
    };
    for (const Case& c : cases) {
        typeBranches(c.lines);
        const ReportDocument doc = preview();
        EXPECT_EQ(texts(doc, 1, "ppLabel23"), QStringList{c.caption}) << c.lines.toStdString();
    }
}

TEST_F(DialogTest, OpeningModeHidesColumnsAndPrintsTheTextOnFirstOrEveryPage) {
    openDatabase(Data::Demo);
    setCurrentCompany(1);
    openDialog();
    setPeriod(3, 2024);
    click(dialog->CheckBox6);  // every active account: several pages
    click(dialog->CheckBox7);
    const QString text = dialog->Edit1->text();
    ReportDocument doc = preview();
    ASSERT_GE(doc.PageCount(), 2);
    EXPECT_EQ(texts(doc, 1, "ppDBText1"), QStringList{"Balancete de Abertura"});
    EXPECT_EQ(texts(doc, 1, "ppDBText2"), QStringList{text});
    EXPECT_TRUE(texts(doc, 2, "ppDBText2").isEmpty());
    for (const char* hidden : {"ppLabel4", "ppLabel6", "ppLabel5", "ppDBText10", "ppDBText11",
                               "ppDBText13", "ppDBText14"})
        EXPECT_TRUE(doc.ItemsNamed(1, hidden).empty()) << hidden;
    EXPECT_FALSE(doc.ItemsNamed(1, "ppDBText12").empty());
    EXPECT_EQ(texts(doc, 1, "ppDBText5"), QStringList{"VELOR"});

    click(dialog->RadioButton4);
    doc = preview();
    for (int page = 1; page <= doc.PageCount(); ++page)
        EXPECT_EQ(texts(doc, page, "ppDBText2"), QStringList{text});

    // Back to the normal mode: columns and reference line return on every page.
    click(dialog->CheckBox7);
    doc = preview();
    EXPECT_FALSE(doc.ItemsNamed(1, "ppLabel4").empty());
    EXPECT_FALSE(doc.ItemsNamed(1, "ppDBText11").empty());
    EXPECT_EQ(texts(doc, 2, "ppDBText2"), QStringList{"Referência: Março de 2024"});
}

TEST_F(DialogTest, ClosingReleaseWarningSwitchesToTheTallHeader) {
    openDatabase(Data::Demo);
    setCurrentCompany(1);
    openDialog();
    setPeriod(3, 2024);  // a release of 15/03/2024 not yet reprocessed
    ReportDocument doc = preview();
    ASSERT_EQ(texts(doc, 1, "ppLabel25").join(' ').contains(QStringLiteral("15/03/2024")), true);
    EXPECT_TRUE(
        texts(doc, 1, "ppLabel25")
            .join(' ')
            .startsWith(QStringLiteral("Os dados deste relatório podem estar inconsistentes")));
    EXPECT_NEAR(doc.ItemsNamed(1, "ppLine1")[0]->box.top(), 6.35 + 32.01, 0.02);
    EXPECT_NEAR(doc.ItemsNamed(1, "ppLine2")[0]->box.top(), 6.35 + 36.25, 0.02);
    EXPECT_NEAR(doc.ItemsNamed(1, "ppLabel7")[0]->box.top(), 6.35 + 32.01, 0.05);
    EXPECT_EQ(texts(doc, 1, "ppLabel23"), QStringList{"0 / 1"});
    EXPECT_EQ(texts(doc, 1, "ppLabel29"), QStringList{"( 01) Boa Mesa Comércio de Alimentos Ltda"});
    EXPECT_EQ(texts(doc, 1, "ppDBText16"), QStringList{"12.345.678/0001-95"});
    EXPECT_EQ(texts(doc, 1, "ppDBText5"), QStringList{"VELOR"});
    for (const QString& amount : texts(doc, 1, "ppDBText12"))
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{1,3}(\\.\\d{3})*,\\d{2}$"))
                        .match(amount)
                        .hasMatch())
            << amount.toStdString();
    EXPECT_FALSE(doc.ItemsNamed(1, "ppImage1").empty()) << "the current company's logo";

    // February: its release was reprocessed; short header, warning gone.
    setPeriod(2, 2024);
    doc = preview();
    ASSERT_EQ(previews, 2) << errors.join('\n').toStdString();
    EXPECT_TRUE(doc.ItemsNamed(1, "ppLabel25").empty());
    EXPECT_NEAR(doc.ItemsNamed(1, "ppLine1")[0]->box.top(), 6.35 + 25.14, 0.02);
    EXPECT_NEAR(doc.ItemsNamed(1, "ppLine2")[0]->box.top(), 6.35 + 29.37, 0.02);
    EXPECT_EQ(texts(doc, 1, "ppDBText2"), QStringList{"Referência: Fevereiro de 2024"});
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(DialogTest, BookNumberingContinuesFromTheLastPageAndIsWrittenBack) {
    openDatabase(Data::Demo);
    exec(QStringLiteral(
        "UPDATE VELOR_FIS.CONFIGURACAO_EXERCICIO SET ULTIMA_PAGINA = 120 WHERE CODIGO_EMPRESA = 1 "
        "AND DATA_INICIO = TO_DATE('01/01/2024', 'DD/MM/YYYY')"));
    auto lastPage = [&](int year) {
        return scalar(QStringLiteral("SELECT ULTIMA_PAGINA FROM VELOR_FIS.CONFIGURACAO_EXERCICIO "
                                     "WHERE CODIGO_EMPRESA = 1 "
                                     "AND DATA_INICIO = TO_DATE('01/01/%1', 'DD/MM/YYYY')")
                          .arg(year))
            .toInt();
    };
    const int before2023 = lastPage(2023);
    setCurrentCompany(1);
    openDialog();
    setPeriod(3, 2024);
    click(dialog->CheckBox6);  // every active account
    click(dialog->CheckBox2);
    click(dialog->CheckBox3);
    EXPECT_EQ(dialog->Label8->text(), QStringLiteral("121"));
    const ReportDocument doc = preview();
    ASSERT_EQ(doc.PageCount(), 3) << "the demo's active accounts fill three pages";
    EXPECT_EQ(texts(doc, 1, "ppVariable1"), QStringList{"121"});
    EXPECT_EQ(texts(doc, 2, "ppVariable1"), QStringList{"122"});
    EXPECT_EQ(texts(doc, 3, "ppVariable1"), QStringList{"123"});
    EXPECT_EQ(dialog->Layout.PaginaFinal(), 123);
    EXPECT_EQ(lastPage(2024), 123);
    EXPECT_EQ(lastPage(2023), before2023) << "only the row of the chosen date";

    // A cancelled export produces no page and writes nothing.
    exec(QStringLiteral(
        "UPDATE VELOR_FIS.CONFIGURACAO_EXERCICIO SET ULTIMA_PAGINA = 120 WHERE CODIGO_EMPRESA = 1 "
        "AND DATA_INICIO = TO_DATE('01/01/2024', 'DD/MM/YYYY')"));
    bool exportShown = false;
    onExport = [&](TF_RelatorioExportar&) { exportShown = true; };
    click(dialog->B_Exportar);
    EXPECT_TRUE(exportShown);
    EXPECT_EQ(dialog->Layout.PaginaFinal(), 0);
    EXPECT_EQ(lastPage(2024), 120);

    // Without "Gravar numeração " the preview numbers the pages but writes nothing.
    click(dialog->CheckBox3);
    preview();
    EXPECT_EQ(lastPage(2024), 120);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(LedgerRun, DatabaseAndDateErrorsReachTheErrorWindowWithoutOutputOrWriteBack) {
    click(dialog->CheckBox2);
    click(dialog->CheckBox3);
    // A branch line that is not a number: the server refuses the comparison.
    typeBranches(QStringLiteral("0\nx"));
    click(dialog->B_Visualiza);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("ORA-01722"))) << errors[0].toStdString();
    EXPECT_EQ(previews, 0);
    EXPECT_EQ(lastPage(), 120);

    // A month the numeric box refused: the run checks it as the box does and names the
    // field; no error window, no output.
    typeBranches(QStringLiteral("0"));
    typeNumber(dialog->NumEdit3, 13);
    EXPECT_EQ(QApplication::focusWidget(), dialog->NumEdit3) << "the box keeps the focus";
    DialogSeam::ClearMessages();
    click(dialog->B_Visualiza);
    EXPECT_EQ(errors.size(), 1);
    ASSERT_EQ(DialogSeam::Messages().size(), 1u);
    EXPECT_EQ(DialogSeam::Messages()[0].text,
              QStringLiteral("O valor 13 do campo \"Mês\" não é válido: informe um número de 1 "
                             "a 12."));
    EXPECT_EQ(QApplication::focusWidget(), dialog->NumEdit3);
    EXPECT_EQ(previews, 0);
    EXPECT_EQ(lastPage(), 120);
    EXPECT_FALSE(dialog->BotaoClicado);
}

// The trial balance's own last-row handler limits the output to the pages the rows fill:
// the signature block prints on the last page when it fits there, and is left out, never
// given a page of its own, when it does not. Of the demo's 2024 balances to level 5,
// February's rows fill its second page too far down for the block; March's leave room.
TEST_F(DialogTest, SignatureBlockPrintsOnlyWhereItFitsAndNeverAddsAPage) {
    openDatabase(Data::Demo);
    setCurrentCompany(1);
    struct Case {
        int mes;
        bool fits;
    };
    for (const Case c : {Case{2, false}, Case{3, true}}) {
        SCOPED_TRACE(c.mes);
        trial_balance::TrialBalanceRequest r;
        r.empresa = 1;
        r.filiais = QStringList{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")};
        r.mes = c.mes;
        r.ano = 2024;
        r.nivel = 5;
        TrialBalanceOutput plain;
        plain.Run(r);
        const int pages = plain.Layout.ppRelatorio()->Generate().PageCount();
        TrialBalanceOutput signed_;
        signed_.Run(r, true);
        const ReportDocument& doc = signed_.Layout.ppRelatorio()->Generate();
        EXPECT_EQ(doc.PageCount(), pages);
        EXPECT_EQ(
            texts(doc, doc.PageCount(), "ppLabel9"),
            c.fits ? QStringList{QStringLiteral("Maria Aparecida dos Santos")} : QStringList{});
        // The limit lasts for one output only.
        EXPECT_EQ(signed_.Layout.ppRelatorio()->PageLimit, 0);
    }
}

// The demo's affiliated company opens on its default branch and is reported on it.
TEST_F(DialogTest, TheAffiliatedCompanyIsReportedOnItsDefaultBranch) {
    openDatabase(Data::Demo);
    setCurrentCompany(4);
    openDialog();
    setPeriod(3, 2024);
    ASSERT_EQ(dialog->MemoFilial->toPlainText(), QStringLiteral("3"));
    const ReportDocument doc = preview();
    ASSERT_EQ(previews, 1);
    EXPECT_EQ(texts(doc, 1, "ppLabel23"),
              QStringList{QStringLiteral("3-Rota Sul Transportes e Logística S.A.")});
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

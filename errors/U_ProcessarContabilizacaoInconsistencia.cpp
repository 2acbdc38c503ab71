// The accounting inconsistency list and its printed report.
#include "errors/U_ProcessarContabilizacaoInconsistencia.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QVBoxLayout>

#include "platform/core/FormatSettings.h"
#include "platform/report/LayoutParts.h"
#include "platform/ui/DBGrid.h"
#include "routines/U_VELOR.h"

namespace {

using namespace layout_parts;

// Text heights of Arial at the sizes the report uses, in millimetres.
constexpr double kHeight8 = 3.440;
constexpr double kHeight9 = 3.969;
constexpr double kHeight14 = 5.821;
constexpr double kPrintableWidth = 202.142;

}  // namespace

// The data source is bound to the query in the initializer list, which works because
// Q_Inconsistencia is declared first and so already exists. The constructor then lays out the
// grid, the footer and the report before the query is opened.
TF_ProcessarContabilizacaoInconsistencia::TF_ProcessarContabilizacaoInconsistencia(QWidget* owner)
    : TF_Single_Form5(owner), DS_Inconsistencia(&Q_Inconsistencia) {
    setObjectName(QStringLiteral("F_ProcessarContabilizacaoInconsistencia"));
    SetCaption(QStringLiteral("Inconsistências Contábeis"));
    SetBorderIcons(true, true);
    SetClientSize(885, 560);

    ToolButton1 = ToolBar1->AddDivider(8, QStringLiteral("ToolButton1"));
    B_Imprime = new TSpeedButton(ToolBar1, QStringLiteral("&Imprime"));
    B_Imprime->setObjectName(QStringLiteral("B_Imprime"));
    B_Imprime->SetHint(QStringLiteral("Imprimir o relatório"));
    B_Imprime->setFont(MsSansSerif(true));
    B_Imprime->setFixedSize(65, 26);
    B_Imprime->OnClick = [this](QObject* s) { B_ImprimeClick(s); };
    ToolBar1->Add(B_Imprime);

    Q_Inconsistencia.DatabaseName = QStringLiteral("Data_Base");
    Q_Inconsistencia.SQL.Add(QStringLiteral("select i.*,"));
    // The shortened text feeds the grid's DESCRICAO column; the report prints the full
    // DESCRICAO_ERRO, which i.* brings along.
    Q_Inconsistencia.SQL.Add(QStringLiteral("       substr(i.descricao_erro, 1, 250) descricao"));
    Q_Inconsistencia.SQL.Add(QStringLiteral("  from velor_fis.inconsistencia_contabilizacao i"));
    Q_Inconsistencia.SQL.Add(QStringLiteral("order by i.data,"));
    Q_Inconsistencia.SQL.Add(QStringLiteral("         i.especie"));

    auto* layout = new QVBoxLayout(ClientArea);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    cxGrid1 = new TDBGrid(ClientArea);
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    cxGrid1->SetDataSource(&DS_Inconsistencia);
    ShowNoDataText(cxGrid1);
    cxGrid1->AddColumn(QStringLiteral("CODIGO_EMPRESA"), QStringLiteral("Empresa"), 76);
    cxGrid1->AddColumn(QStringLiteral("DATA"), QStringLiteral("Data"), 74);
    cxGrid1->AddColumn(QStringLiteral("CHAVE"), QStringLiteral("Chave"), 69);
    cxGrid1->AddColumn(QStringLiteral("ESPECIE"), QStringLiteral("Espécie"), 126);
    cxGrid1->AddColumn(QStringLiteral("DOCUMENTO"), QStringLiteral("Documento"), 146);
    cxGrid1->AddColumn(QStringLiteral("DESCRICAO"), QStringLiteral("Descrição"));
    cxGrid1->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    // The description column is added without a width and takes whatever space the others leave.
    cxGrid1->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(cxGrid1, 1);

    // The footer row: the count sits under the "Empresa" column and moves with it.
    auto* footer = new QWidget(ClientArea);
    footer->setObjectName(QStringLiteral("cxGrid1Footer"));
    cxGrid1Footer = new QLabel(footer);
    cxGrid1Footer->setObjectName(QStringLiteral("cxGrid1FooterCount"));
    cxGrid1Footer->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The 6 extra pixels are split by placeCount, which puts the label at y = 3 and so leaves 3
    // above and 3 below.
    footer->setFixedHeight(cxGrid1Footer->sizeHint().height() + 6);
    layout->addWidget(footer);
    // It holds the two widgets, not the window: the header also signals while the window's
    // base class hides its children on destruction, when the window itself is gone.
    auto placeCount = [grid = cxGrid1, count = cxGrid1Footer] {
        QHeaderView* header = grid->horizontalHeader();
        // Header positions are relative to its viewport, so the grid's frame and a visible row
        // header are added to reach footer coordinates. With a frame of 1, a row header of 20 and
        // the first column at 0, the label starts at x = 21.
        const int x = grid->frameWidth() +
                      (grid->verticalHeader()->isVisible() ? grid->verticalHeader()->width() : 0) +
                      header->sectionViewportPosition(0);
        count->setGeometry(x, 3, header->sectionSize(0), count->sizeHint().height());
    };
    // With the label as context object, the connection ends when the label is destroyed.
    connect(cxGrid1->horizontalHeader(), &QHeaderView::sectionResized, cxGrid1Footer, placeCount);
    connect(cxGrid1->horizontalHeader(), &QHeaderView::geometriesChanged, cxGrid1Footer,
            placeCount);
    // Placed once by hand, so the label has a position without waiting for a header signal.
    placeCount();

    // The listener calls back into this window, so its id is kept for the destructor to remove it.
    m_listener = DS_Inconsistencia.AddListener([this](TDataEvent event) {
        if (event == TDataEvent::deOpen || event == TDataEvent::deClose ||
            event == TDataEvent::deChange)
            updateFooter();
    });

    buildReport();
    // Opened last, when the grid and the listener are already in place to receive the first rows.
    Q_Inconsistencia.Open();
}

TF_ProcessarContabilizacaoInconsistencia::~TF_ProcessarContabilizacaoInconsistencia() {
    // Done in the destructor body, while the data source and the label still exist; later events
    // from the query then cannot reach updateFooter. The id is -1 until a listener has been added.
    if (m_listener >= 0) DS_Inconsistencia.RemoveListener(m_listener);
}

// The 0 in the format keeps a digit in place, so an empty list reads "Total:0" rather than a bare
// label.
QString TF_ProcessarContabilizacaoInconsistencia::FooterText(int count) {
    return FormatFloat(QStringLiteral("Total:,0"), count);
}

void TF_ProcessarContabilizacaoInconsistencia::updateFooter() {
    // A closed query has no rows to count, so the footer goes blank instead of showing zero.
    if (!Q_Inconsistencia.Active()) {
        cxGrid1Footer->setText(QString());
        return;
    }
    // A count of the rows that have a company, as the summary counts values of its column.
    Q_Inconsistencia.RecordCount();
    // The column is looked up once, then each row is read by index without moving the query's
    // current record.
    const int field = Q_Inconsistencia.FieldByName(QStringLiteral("CODIGO_EMPRESA")).Index();
    int count = 0;
    // Rows with a null company are skipped: five rows of which two have none give "Total:3".
    // FetchedCount covers the whole result only because RecordCount was called above.
    for (int row = 0; row < Q_Inconsistencia.FetchedCount(); ++row)
        if (!Q_Inconsistencia.ValueAt(row, field).isNull()) ++count;
    cxGrid1Footer->setText(FooterText(count));
    // Every row has been read for the count: the grid shows them all.
    if (TDataSetModel* model = cxGrid1->Model())
        while (model->canFetchMore({})) model->fetchMore({});
}

// Lays out the report in code, with positions and sizes in millimetres. Fixed texts are set here,
// the two header values are filled in at print time, and the detail fields read from the pipeline.
void TF_ProcessarContabilizacaoInconsistencia::buildReport() {
    Relatorio.Name = QStringLiteral("Relatorio");
    Relatorio.PrinterSetup.PaperWidth = 210.079;
    Relatorio.PrinterSetup.PaperHeight = 296.863;
    Relatorio.PrinterSetup.Orientation = poPortrait;
    Relatorio.PrinterSetup.MarginLeft = 6.35;
    Relatorio.PrinterSetup.MarginRight = 6.35;
    Relatorio.PrinterSetup.MarginTop = 6.35;
    Relatorio.PrinterSetup.MarginBottom = 19.05;
    Relatorio.PrinterSetup.DocumentName = QStringLiteral("Relatorio");
    Q_Relatorio.Name = QStringLiteral("Q_Relatorio");
    // The report reads through the grid's data source, so it prints the same rows in the same
    // order, by date and then by kind.
    Q_Relatorio.SetDataSource(&DS_Inconsistencia);
    Relatorio.DataPipeline = &Q_Relatorio;
    Relatorio.BeforePrint = [this] { RelatorioBeforePrint(nullptr); };

    TppHeaderBand* header = Relatorio.HeaderBand();
    header->Height = 38.1;
    label(header, QStringLiteral("ppLabel1"),
          QStringLiteral("Relação Inconsistências Contabilização"), 99.748, 11.377, 97.102,
          kHeight14, arial(14, true), taRightJustify);
    line(header, QStringLiteral("ppLine1"), 0.265, 18.256, kPrintableWidth, 0.265);
    label(header, QStringLiteral("ppLabel2"), QStringLiteral("Empresa:"), 0.794, 20.638, 14.023,
          kHeight9, arial(9, false, true));
    pplbEmpresa = label(header, QStringLiteral("pplbEmpresa"), QStringLiteral("-"), 15.610, 20.638,
                        113.242, kHeight9, arial(9, false, true));
    label(header, QStringLiteral("ppLabel3"), QStringLiteral("Período:"), 2.117, 25.400, 12.700,
          kHeight9, arial(9, false, true));
    pplbPeriodo = label(header, QStringLiteral("pplbPeriodo"), QStringLiteral("-"), 15.610, 25.400,
                        67.733, kHeight9, arial(9, false, true));
    line(header, QStringLiteral("ppLine2"), 0, 32.808, kPrintableWidth, 0.265);
    line(header, QStringLiteral("ppLine3"), 0, 37.306, kPrintableWidth, 0.265);
    struct Heading {
        const char* name;
        QString caption;
        double left;
        double width;
    };
    const Heading headings[] = {
        {"ppLabel4", QStringLiteral("Empresa"), 0.794, 11.906},
        {"ppLabel5", QStringLiteral("Data"), 13.229, 6.615},
        {"ppLabel6", QStringLiteral("Chave"), 40.217, 8.731},
        {"ppLabel7", QStringLiteral("Espécie"), 49.477, 11.377},
        {"ppLabel8", QStringLiteral("Documento"), 86.519, 15.610},
        {"ppLabel9", QStringLiteral("Descrição"), 107.950, 14.817},
    };
    for (const Heading& h : headings)
        label(header, QString::fromLatin1(h.name), h.caption, h.left, 33.338, h.width, kHeight8,
              arial(8));

    TppDetailBand* detail = Relatorio.DetailBand();
    detail->Height = 3.704;
    // Lets the row grow with the stretching description memo below; with a fixed height a wrapped
    // text would not fit its 3.704 mm.
    detail->PrintHeight = phDynamic;
    struct Column {
        const char* name;
        const char* field;
        double left;
        double width;
        TAlignment alignment;
    };
    // Each field ends before the next begins: CHAVE runs from 30.956 to 48.419 and ESPECIE starts
    // at 49.213. Keep that gap when changing a left edge or a width.
    const Column columns[] = {
        {"ppDBText1", "CODIGO_EMPRESA", 0.529, 11.113, taRightJustify},
        {"ppDBText2", "DATA", 13.229, 16.933, taLeftJustify},
        {"ppDBText3", "CHAVE", 30.956, 17.463, taRightJustify},
        {"ppDBText4", "ESPECIE", 49.213, 35.983, taLeftJustify},
        {"ppDBText5", "DOCUMENTO", 86.519, 20.638, taLeftJustify},
    };
    for (const Column& c : columns) {
        auto* text = place<TppDBText>(detail, QString::fromLatin1(c.name), c.left, 0, c.width,
                                      kHeight8, arial(8));
        text->DataPipeline = &Q_Relatorio;
        text->DataField = QString::fromLatin1(c.field);
        text->Alignment = c.alignment;
    }
    // Placed apart from the column table because it needs stretching and word wrap, which the
    // single-line fields do not set.
    auto* memo = place<TppDBMemo>(detail, QStringLiteral("ppDBMemo1"), 107.950, 0, 85.461, kHeight8,
                                  arial(8));
    memo->DataPipeline = &Q_Relatorio;
    memo->DataField = QStringLiteral("DESCRICAO_ERRO");
    memo->Stretch = true;
    memo->WordWrap = true;

    TppFooterBand* footer = Relatorio.FooterBand();
    footer->Height = 5.027;
    line(footer, QStringLiteral("ppLine4"), 0, 0, kPrintableWidth, 0.265);
    label(footer, QStringLiteral("ppLabel10"), QStringLiteral("Velor - Sistemas Corporativos - RB"),
          0, 0.529, 52.652, kHeight9, arial(9));
    label(footer, QStringLiteral("ppLabel11"), QStringLiteral("Emissão:"), 138.377, 0.529, 14.023,
          kHeight9, arial(9));
    auto* date = place<TppSystemVariable>(footer, QStringLiteral("ppSystemVariable1"), 153.723,
                                          0.529, 16.404, kHeight9, arial(9));
    date->VarType = vtDate;
    label(footer, QStringLiteral("ppLabel12"), QStringLiteral("Pag.:"), 178.859, 0.529, 7.408,
          kHeight9, arial(9), taRightJustify);
    // The right edge is 194.998 + 1.852 = 196.850, the same as the title's 99.748 + 97.102. Right
    // alignment keeps it there when the page number gains digits.
    auto* page = place<TppSystemVariable>(footer, QStringLiteral("ppSystemVariable2"), 194.998,
                                          0.529, 1.852, kHeight9, arial(9));
    page->VarType = vtPageNo;
    page->Alignment = taRightJustify;
}

// Only stores the header texts; they reach the labels when the report is printed. The base class's
// set-up runs first.
void TF_ProcessarContabilizacaoInconsistencia::FormCreate() {
    TF_Single_Form5::FormCreate();
    sEmpresaContabil = GetNomeEmpresa(GetEmpresaAtual().toDouble());
    const QString first = DateToStr(GetDataServidor());
    sPeriodoContabil = first + QStringLiteral(" a ") + DateToStr(GetDataServidor());
}

void TF_ProcessarContabilizacaoInconsistencia::FormShow() { TF_Single_Form5::FormShow(); }

// Called through Relatorio.BeforePrint, so changes to the two strings made before printing still
// appear on paper.
void TF_ProcessarContabilizacaoInconsistencia::RelatorioBeforePrint(QObject*) {
    pplbEmpresa->Caption = sEmpresaContabil;
    pplbPeriodo->Caption = sPeriodoContabil;
}

void TF_ProcessarContabilizacaoInconsistencia::B_ImprimeClick(QObject*) {
    // The output device is chosen first, because Print starts the job.
    Relatorio.SetDevicePrinter();
    Relatorio.Print();
}

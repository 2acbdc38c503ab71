// The printed trial balance: bands, elements, the two header layouts and the print-time
// handlers. Places are millimetres inside the 6.35 mm margins of an A4 portrait page.
#include "trial_balance_dialog/TrialBalanceReport.h"

#include <QImage>
#include <algorithm>

#include "platform/core/Exception.h"
#include "platform/db/DB.h"
#include "platform/report/Layout.h"
#include "platform/report/LayoutParts.h"
#include "routines/U_VELOR.h"

using namespace layout_parts;

namespace {

// The width between the margins: 210.08 - 2 * 6.35 = 197.38.
constexpr double kFullWidth = 197.38;
// The same pattern serves positive, negative and zero values, so the minus sign is dropped and the
// side is read from the letter column next to each amount.
const QString kAmountFormat = QStringLiteral(",0.00;,0.00;,0.00");
// A filler caption for the warning label. Prepare replaces it with the real warning or has it
// cleared, so it must run before printing.
const QString kWarningSample = QStringLiteral(
    "Os dados deste relatório podem estar inconsistentes, pois houve liberação de fechamento nos "
    "dias 99/99/9999, "
    "99/99/9999... etc...  que ainda não foram reprocessadas.");

// Places a field bound to one of the two pipelines. The height follows from the font size in
// points: 0.3528 mm per point and 1.2 for line spacing, so 6 points give 2.54 mm and 8 points
// 3.39. Callers that need another height set it afterwards.
TppDBText* dbText(TppBand* band, TppDBPipeline* pipeline, const QString& name, const QString& field,
                  double left, double top, double width, double size,
                  TAlignment align = taLeftJustify, bool italic = false) {
    auto* t = place<TppDBText>(band, name, left, top, width, size * 0.3528 * 1.2);
    t->DataPipeline = pipeline;
    t->DataField = field;
    t->Alignment = align;
    font(t, size, false, italic);
    return t;
}

}  // namespace

// Neither dataset is owned; both must outlive the report. RELATORIO drives the detail lines, while
// EMPRESA supplies the company's fields in the header and the key for its logo. What changes from
// run to run is left to Prepare.
TrialBalanceReport::TrialBalanceReport(TDataSet* relatorio, TDataSet* empresa)
    : BDERelatorio(relatorio), ppBDEPipeline2(empresa), m_report(std::make_unique<TppReport>()) {
    TppReport& r = *m_report;
    r.Name = QStringLiteral("ppRelatorio");
    BDERelatorio.Name = QStringLiteral("BDERelatorio");
    ppBDEPipeline2.Name = QStringLiteral("ppBDEPipeline2");
    r.PrinterSetup.PaperWidth = 210.08;
    r.PrinterSetup.PaperHeight = 297.13;
    r.PrinterSetup.Orientation = poPortrait;
    r.PrinterSetup.MarginLeft = r.PrinterSetup.MarginTop = r.PrinterSetup.MarginRight =
        r.PrinterSetup.MarginBottom = 6.35;
    r.PrinterSetup.DocumentName = QStringLiteral("Report");
    r.PrinterSetup.PrinterName = QStringLiteral("Default");
    // The total of pages is known once the whole report has been laid out, so a first pass counts
    // them; TotalPaginas and BDERelatorioLast rely on it.
    r.PassSetting = psTwoPass;
    r.DataPipeline = &BDERelatorio;

    // Header band.
    TppBand* h = r.HeaderBand();
    h->Name = QStringLiteral("ppHeaderBand1");
    h->Height = 36.51;
    ppImage1 = place<TppImage>(h, QStringLiteral("ppImage1"), 1.32, 0.27, 42.86, 13.23);
    // The logo is stretched to fill its box of 42.86 by 13.23 mm, so one of other proportions is
    // distorted rather than left with blank edges.
    ppImage1->Stretch = true;
    ppImage1->MaintainAspectRatio = false;
    ppImage1->Center = true;
    ppDBText1 = dbText(h, &BDERelatorio, QStringLiteral("ppDBText1"), QStringLiteral("P_TITULO"),
                       91.81, 8.73, 104.78, 12, taRightJustify);
    ppDBText1->Height = 5.03;
    ppDBText1->Font.Bold = true;
    ppLine4 = line(h, QStringLiteral("ppLine4"), 0, 14.02, kFullWidth);
    ppLabel8 = label(h, QStringLiteral("ppLabel8"), QStringLiteral("Empresa:"), 2.65, 15.88, 9.00,
                     6, taRightJustify, true);
    ppLabel29 = label(h, QStringLiteral("ppLabel29"), QString(), 11.91, 15.88, 83.08, 6,
                      taLeftJustify, true);
    ppLabel19 = label(h, QStringLiteral("ppLabel19"), QStringLiteral("CNPJ:"), 95.52, 15.88, 6.08,
                      6, taLeftJustify, true);
    // The CNPJ and the state registration come from the company's pipeline, so they follow that
    // dataset's current row and not the account being printed.
    ppDBText16 = dbText(h, &ppBDEPipeline2, QStringLiteral("ppDBText16"), QStringLiteral("CGC"),
                        102.13, 15.88, 31.75, 6, taLeftJustify, true);
    ppLabel20 = label(h, QStringLiteral("ppLabel20"), QStringLiteral("Inscr. Estadual:"), 152.40,
                      15.88, 14.55, 6, taLeftJustify, true);
    ppDBText17 =
        dbText(h, &ppBDEPipeline2, QStringLiteral("ppDBText17"),
               QStringLiteral("INSCRICAO_ESTADUAL"), 167.48, 15.88, 27.78, 6, taLeftJustify, true);
    ppLabel22 = label(h, QStringLiteral("ppLabel22"), QStringLiteral("Filial:"), 6.88, 18.52, 4.76,
                      6, taRightJustify, true);
    ppLabel23 = label(h, QStringLiteral("ppLabel23"), QString(), 11.91, 18.52, 83.08, 6,
                      taLeftJustify, true);
    ppDBText2 = dbText(h, &BDERelatorio, QStringLiteral("ppDBText2"),
                       QStringLiteral("P_REFERENCIA"), 0.79, 21.43, 188.12, 6, taLeftJustify, true);
    ppDBText2->Height = 3.17;
    // The height set here holds two lines; SetHeaderLayout enlarges it for a longer warning, and
    // the wrapping must stay on for its count of lines to match the print.
    ppLabel25 = label(h, QStringLiteral("ppLabel25"), kWarningSample, 1.85, 25.14, 188.91, 7);
    ppLabel25->Height = 6.88;
    ppLabel25->WordWrap = true;
    ppLabel25->Font.Color = Qt::red;
    // This line, the column headings and ppLine2 get new tops in SetHeaderLayout; a change of
    // these places alone has no effect once Prepare has run.
    ppLine1 = line(h, QStringLiteral("ppLine1"), 0, 32.02, kFullWidth);
    ppLabel1 = label(h, QStringLiteral("ppLabel1"), QStringLiteral("Classificação"), 8.73, 32.81,
                     19.05, 7);
    ppLabel2 = label(h, QStringLiteral("ppLabel2"), QStringLiteral("Red."), 28.57, 32.81, 9.00, 7,
                     taRightJustify);
    ppLabel3 =
        label(h, QStringLiteral("ppLabel3"), QStringLiteral("Descrição"), 38.37, 32.81, 85.20, 7);
    ppLabel4 = label(h, QStringLiteral("ppLabel4"), QStringLiteral("Saldo Anterior"), 125.41, 32.81,
                     23.02, 7, taRightJustify);
    ppLabel6 = label(h, QStringLiteral("ppLabel6"), QStringLiteral("Movimento"), 149.22, 32.81,
                     23.28, 7, taRightJustify);
    ppLabel7 = label(h, QStringLiteral("ppLabel7"), QStringLiteral("Saldo Atual"), 173.57, 32.81,
                     23.55, 7, taRightJustify);
    ppLine2 = line(h, QStringLiteral("ppLine2"), 0, 36.25, kFullWidth);

    // Detail band: one line per account.
    TppBand* d = r.DetailBand();
    d->Name = QStringLiteral("ppDetailBand1");
    d->Height = 2.38;
    // Makes a field of the account line at the top of the band. The height dbText works out for 6
    // points, 2.54 mm, is cut to 2.38 so that the field fits the band.
    auto detail = [&](const char* name, const char* field, double left, double width,
                      TAlignment align) {
        TppDBText* t = dbText(d, &BDERelatorio, QString::fromLatin1(name),
                              QString::fromLatin1(field), left, 0, width, 6, align);
        t->Height = 2.38;
        return t;
    };
    // The preview's drill-down finds an account's line by this element's name and reads the
    // classification from its text. Renaming it, or binding it to another field, would break the
    // opening of ledgers.
    ppDBText7 = detail("ppDBText7", "CLASSIFICACAO", 8.73, 19.05, taLeftJustify);
    ppDBText8 = detail("ppDBText8", "CONTA", 28.57, 9.00, taRightJustify);
    ppDBText9 = detail("ppDBText9", "DESCRICAO", 38.63, 85.20, taLeftJustify);
    // Each amount and its letter share one column heading: the amount ends at 145.52, the letter
    // runs from 145.79 to 148.44, and the heading above covers 125.41 to 148.43.
    ppDBText10 = detail("ppDBText10", "SALDO_ANTERIOR", 125.41, 20.11, taRightJustify);
    ppDBText13 = detail("ppDBText13", "SIGLA_SALDO_ANTERIOR", 145.79, 2.65, taRightJustify);
    ppDBText11 = detail("ppDBText11", "MOVIMENTO", 149.75, 20.11, taRightJustify);
    ppDBText14 = detail("ppDBText14", "SIGLA_MOVIMENTO", 170.13, 2.38, taRightJustify);
    ppDBText12 = detail("ppDBText12", "SALDO_ATUAL", 173.83, 20.11, taRightJustify);
    ppDBText15 = detail("ppDBText15", "SIGLA_SALDO_ATUAL", 194.21, 2.91, taRightJustify);
    for (TppDBText* amount : {ppDBText10, ppDBText11, ppDBText12})
        amount->DisplayFormat = kAmountFormat;

    // Footer band.
    TppBand* f = r.FooterBand();
    f->Name = QStringLiteral("ppFooterBand1");
    f->Height = 7.14;
    ppLine5 = line(f, QStringLiteral("ppLine5"), 0, 0.79, kFullWidth);
    ppLabel16 = label(f, QStringLiteral("ppLabel16"), QStringLiteral("KORDANTE Software"), 0.27,
                      1.32, 26.37, 8);
    ppLabel5 =
        label(f, QStringLiteral("ppLabel5"), QStringLiteral("Usuário:"), 44.98, 1.32, 10.58, 8);
    ppDBText5 = dbText(f, &BDERelatorio, QStringLiteral("ppDBText5"), QStringLiteral("USUARIO"),
                       56.09, 1.32, 42.86, 8);
    ppLabel17 =
        label(f, QStringLiteral("ppLabel17"), QStringLiteral("Emissão:"), 115.62, 1.32, 11.64, 8);
    ppSystemVariable1 =
        place<TppSystemVariable>(f, QStringLiteral("ppSystemVariable1"), 128.06, 1.32, 22.01, 3.39);
    ppSystemVariable1->VarType = vtPrintDateTime;
    ppSystemVariable1->DisplayFormat = QStringLiteral("dd/mm/yyyy hh:nn");
    font(ppSystemVariable1, 8);
    // Not printed: it is there so that BDERelatorioLast can read the page count from its text.
    TotalPaginas =
        place<TppSystemVariable>(f, QStringLiteral("TotalPaginas"), 151.61, 1.32, 1.57, 3.39);
    TotalPaginas->VarType = vtPageCount;
    TotalPaginas->Visible = false;
    font(TotalPaginas, 8);
    ppLabel18 =
        label(f, QStringLiteral("ppLabel18"), QStringLiteral("Página:"), 182.30, 1.32, 9.26, 8);
    // Filled by the footer's handler, because the printed number may start from a base other than
    // zero.
    ppVariable1 = place<TppVariable>(f, QStringLiteral("ppVariable1"), 192.35, 1.32, 4.76, 3.39);
    font(ppVariable1, 8);

    // Summary band: the signature block.
    TppBand* s = r.SummaryBand();
    s->Name = QStringLiteral("ppSummaryBand1");
    s->Height = 17.46;
    // The signature block has two sides, each a rule with two centred captions below; Prepare
    // shows or hides them together.
    ppLine15 = line(s, QStringLiteral("ppLine15"), 8.20, 6.35, 63.50);
    ppLabel9 = label(s, QStringLiteral("ppLabel9"), QString(), 8.20, 7.94, 63.50, 8, taCenter,
                     false, true);
    ppLabel10 = label(s, QStringLiteral("ppLabel10"), QString(), 8.20, 11.38, 63.50, 8, taCenter,
                      false, true);
    ppLine3 = line(s, QStringLiteral("ppLine3"), 130.44, 6.35, 63.50);
    ppLabel11 = label(s, QStringLiteral("ppLabel11"), QString(), 130.44, 7.94, 63.50, 8, taCenter,
                      false, true);
    ppLabel12 = label(s, QStringLiteral("ppLabel12"), QString(), 130.44, 11.38, 63.50, 8, taCenter,
                      false, true);

    // The handlers capture this object, so the report must not be generated after it is destroyed.
    r.BeforePrint = [this] { ppRelatorioBeforePrint(); };
    h->BeforePrint = [this] { ppHeaderBand1BeforePrint(); };
    d->BeforePrint = [this] { ppDetailBand1BeforePrint(); };
    d->AfterPrint = [this] { ppDetailBand1AfterPrint(); };
    f->BeforePrint = [this] { ppFooterBand1BeforePrint(); };
    BDERelatorio.OnLast = [this] { BDERelatorioLast(); };
}

TrialBalanceReport::~TrialBalanceReport() = default;

// To be called before the pages are generated. PAGINA_BASE is the number of the last page already
// used: with 10, the first page prints 11. The final page is zeroed until a footer or PagesSent
// sets it.
void TrialBalanceReport::StartPages(double paginaBase) {
    m_paginaBase = paginaBase;
    m_paginaFinal = 0;
}

// Replaces the final page noted by the footers, which counts the generated pages, with the last
// one actually output. With a base of 10 and page 5 as the last sent, it becomes 15; with nothing
// sent it becomes 0, not 10.
void TrialBalanceReport::PagesSent(int lastPageOutput) {
    m_paginaFinal = lastPageOutput > 0 ? lastPageOutput + m_paginaBase : 0;
}

// Lays out the header for a run with a warning (TALL) or without one. The places are computed from
// constants at each call, not from the current ones, so repeated calls do not add up. The
// warning's caption must be set before the call, since its length decides the height.
void TrialBalanceReport::SetHeaderLayout(bool tall) {
    // A warning longer than the two lines its box holds pushes the line and the column
    // headings below it down by a line height per further line, so it never runs over
    // them and keeps the designed gap above the line.
    constexpr double kWarningBox = 6.88;
    double extra = 0;
    if (tall && !ppLabel25->Caption.isEmpty()) {
        TextMeasurer measure;
        const DrawFont font = ToDrawFont(ppLabel25->Font);
        // Measured with the label's own font and width, so that the lines counted are those the
        // label will wrap to.
        const auto lines = measure.Wrap(font, ppLabel25->Caption, ppLabel25->Width).size();
        // Four lines give two extra line heights; one or two give none. The count is made a double
        // before the subtraction because it is unsigned, and 1 - 2 would wrap to a huge number.
        extra = std::max<double>(0, static_cast<double>(lines) - 2) * measure.LineHeight(font);
    }
    ppLabel25->Height = kWarningBox + extra;
    TppBand* h = m_report->HeaderBand();
    // The band is 36.51 mm high with the warning and 30.16 without it. EXTRA is added alike to the
    // band, the lines and the headings, which keeps their distances; leaving one out would make
    // them collide.
    h->Height = InchesToMM(tall ? 1.4375 : 1.1875) + extra;
    ppLine1->Top = InchesToMM(tall ? 1.2604 : 0.9896) + extra;
    for (TppLabel* heading : {ppLabel1, ppLabel2, ppLabel3, ppLabel4, ppLabel6, ppLabel7})
        heading->Top = InchesToMM(tall ? 1.2604 : 1.0208) + extra;
    ppLine2->Top = InchesToMM(tall ? 1.4271 : 1.1563) + extra;
    ppLabel25->Visible = tall;
    // Clearing the text keeps an old warning from being measured or shown by a later call.
    if (!tall) ppLabel25->Caption.clear();
}

// Fits the report to one run, before it is generated. Visibility is assigned both ways, so the
// same object can print an opening trial balance and then a monthly one. ASSINATURAS may be null,
// and the signature block is then hidden with its captions left as they were.
void TrialBalanceReport::Prepare(const trial_balance::TrialBalanceResult& result,
                                 const QString& empresaTexto, bool abertura,
                                 const TrialBalanceSignatures* assinaturas) {
    ppLabel23->Caption = result.filial;
    ppLabel29->Caption = empresaTexto;
    // The opening trial balance has no previous balance, no movement and no user caption.
    for (TppComponent* c : std::initializer_list<TppComponent*>{
             ppLabel4, ppLabel6, ppLabel5, ppDBText10, ppDBText11, ppDBText13, ppDBText14})
        c->Visible = !abertura;
    for (TppComponent* c : std::initializer_list<TppComponent*>{ppLine15, ppLine3, ppLabel9,
                                                                ppLabel10, ppLabel11, ppLabel12})
        c->Visible = assinaturas != nullptr;
    if (assinaturas) {
        ppLabel9->Caption = assinaturas->contadorNome;
        ppLabel10->Caption = assinaturas->contadorCrc;
        ppLabel11->Caption = assinaturas->diretorNome;
        ppLabel12->Caption = assinaturas->diretorCpf;
    }
    const QString aviso = result.avisoLiberacao();
    // Set ahead of SetHeaderLayout, which measures this caption.
    if (!aviso.isEmpty()) ppLabel25->Caption = aviso;
    SetHeaderLayout(!aviso.isEmpty());
}

// Runs as a print begins, and a hidden logo is not looked up at all.
void TrialBalanceReport::ppRelatorioBeforePrint() {
    // The logo of the company the report is on (the company register's current row, whose
    // name and CNPJ the header prints), asked for again only when that company changes.
    // Without a company row: the connection's current company, once.
    if (!ppImage1->Visible) return;
    TDataSet* empresa = ppBDEPipeline2.DataSet();
    // The company's fields may be read only when its dataset is open and has a row; otherwise the
    // code stays 0.
    const bool row = empresa && empresa->Active() && !empresa->IsEmpty();
    const double codigo =
        row ? empresa->FieldByName(QStringLiteral("CODIGO_EMPRESA")).AsFloat() : 0;
    // The tag tells whether a logo was asked for yet. The code alone would not do, since 0 is also
    // the value used when there is no company row. A company found to have no logo counts as asked
    // for and is not looked up again.
    if (ppImage1->Tag != 0 && codigo == m_logoEmpresa) return;
    ppImage1->Tag = 1;
    m_logoEmpresa = codigo;
    std::unique_ptr<QImage> logo = row ? GetLogotipoEmpresa(codigo) : GetLogotipoEmpresa();
    // A company without a logo prints none, never the previous company's.
    ppImage1->Picture = logo ? *logo : QImage();
}

// Decides for each page whether the reference line prints. Both hooks are optional: without
// Abertura the run is treated as an ordinary one, and without ApenasPrimeiraFolha the opening
// trial balance prints the line on page 1 alone.
void TrialBalanceReport::ppHeaderBand1BeforePrint() {
    if (Abertura && Abertura()) {
        ppDBText2->Font.Size = 6;
        const bool primeira = !ApenasPrimeiraFolha || ApenasPrimeiraFolha();
        ppDBText2->Visible = !primeira || m_report->Page() == 1;
    } else {
        // Set again on each page, since an opening run may have left the line hidden.
        ppDBText2->Visible = true;
    }
}

// Tells whether the current row is an account of level 3 or above in the hierarchy, that is, NIVEL
// of 3 or less. A missing dataset, field or value counts as an ordinary line, so the report also
// prints over rows that carry no level.
bool TrialBalanceReport::headingRow() const {
    TDataSet* data = BDERelatorio.DataSet();
    if (!data || !data->Active() || data->IsEmpty()) return false;
    TField* nivel = data->FindField(QStringLiteral("NIVEL"));
    return nivel && !nivel->IsNull() && nivel->AsFloat() <= 3;
}

// Gives a heading account a gap above it: the band grows to 7.94 mm and its elements move down to
// 3.70. The change lasts beyond this row, so ppDetailBand1AfterPrint has to undo it.
void TrialBalanceReport::ppDetailBand1BeforePrint() {
    if (!headingRow()) return;
    m_report->DetailBand()->Height = InchesToMM(0.3126);
    for (const auto& c : m_report->DetailBand()->Components()) c->Top = InchesToMM(0.1458);
}

// Tests the same row as the handler before it, so it depends on running before the data moves on.
// The elements return to the top of the band, and the height becomes 3.88 mm for the rows that
// follow.
void TrialBalanceReport::ppDetailBand1AfterPrint() {
    if (!headingRow()) return;
    m_report->DetailBand()->Height = InchesToMM(0.1526);
    for (const auto& c : m_report->DetailBand()->Components()) c->Top = 0;
}

// With a base of 10, page 2 prints 12; the cast drops the decimals of the base, which is a double.
// The final page is noted here on each page, so it holds even if PagesSent is not called.
void TrialBalanceReport::ppFooterBand1BeforePrint() {
    ppVariable1->SetValue(static_cast<qlonglong>(m_report->Page() + m_paginaBase));
    m_paginaFinal = m_report->AbsolutePageCount() + m_paginaBase;
}

// Runs when the pipeline reaches the last row, and limits the report to the page count found in
// TotalPaginas. While that text is not a number, the limit is left as it stands.
void TrialBalanceReport::BDERelatorioLast() {
    bool ok = false;
    const int pages = TotalPaginas->Text().toInt(&ok);
    if (ok) m_report->PageLimit = pages;
}

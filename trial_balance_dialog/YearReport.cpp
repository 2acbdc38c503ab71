// The printed comparative trial balance. Places are millimetres inside the 6.35 mm margins
// of an A4 landscape page.
#include "trial_balance_dialog/YearReport.h"

#include <QImage>
#include <memory>

#include "platform/db/DB.h"
#include "platform/report/Layout.h"
#include "platform/report/LayoutParts.h"
#include "routines/U_VELOR.h"

namespace trial_balance {

using namespace layout_parts;

namespace {

// Fits the turned A4 page: 297.13 mm less two margins of 6.35 leaves 284.43. The rules span this
// width and the amount columns are placed back from its right end.
constexpr double kFullWidth = 284.30;
// Each amount column takes kAmount + kLetter = 15.2 mm, so widening either one narrows the
// description by that much for every column.
constexpr double kAmount = 13.6;  // an amount column
constexpr double kLetter = 1.6;   // its letter
constexpr double kSize = 4.8;     // points of the detail line

// Only the sign decides: positive gives D, negative C, and zero an empty string, so a zero amount
// carries no letter.
QString letter(std::int64_t c) {
    return c > 0 ? QStringLiteral("D") : (c < 0 ? QStringLiteral("C") : QString());
}

}  // namespace

// The rows as the report's dataset: text columns, amounts already as printed.
struct YearReport::Rows : public TDataSet {
    // Not owned. The reader walks the result's rows through this pointer, so the result must
    // outlive the reading of the report.
    const YearResult* result = nullptr;
    // True puts each month's closing balance in the month columns, false the month's movement. The
    // other three amount columns are the same either way.
    bool saldos = false;
    double descricaoWidth = 0;  // millimetres the description may take
    // Used only to measure the description. Its size has to match the detail line's, or the cut
    // would not fit the column.
    TppFont descricaoFont;
    Source OpenSource() override {
        Source s;
        s.names = {QStringLiteral("CLASSIFICACAO"), QStringLiteral("CONTA"),
                   QStringLiteral("DESCRICAO"), QStringLiteral("NIVEL")};
        // One column per month plus three: the opening balance before them, the total movement and
        // the closing balance after them. Twelve months give 15.
        const size_t n = result->meses() + 3;
        for (size_t i = 0; i < n; ++i) {
            // The detail fields find their values by these names, so the numbering from 0 must
            // stay the same here and in the constructor.
            s.names.push_back(QStringLiteral("VALOR_%1").arg(i));
            s.names.push_back(QStringLiteral("SIGLA_%1").arg(i));
        }
        s.types.assign(s.names.size(), TFieldType::ftString);
        // Index 3 is NIVEL. The reader must push its values in the order of the names, since rows
        // carry no names of their own.
        s.types[3] = TFieldType::ftInteger;
        // The position lives behind a shared pointer because the reader's captures are const and
        // its copies must advance together. Each opening starts again at the first row.
        auto next = std::make_shared<size_t>(0);
        const YearResult* r = result;
        const bool asBalances = saldos;
        const double width = descricaoWidth;
        const DrawFont font = ToDrawFont(descricaoFont);
        auto measure = std::make_shared<TextMeasurer>();
        s.read = [r, asBalances, next, n, width, font, measure](std::vector<QVariant>& row) {
            if (*next >= r->linhas.size()) return false;
            const YearRow& y = r->linhas[(*next)++];
            row.clear();
            row.push_back(y.classificacao);
            // An empty account code becomes a null value rather than an empty text.
            row.push_back(y.conta.isEmpty() ? QVariant() : QVariant(y.conta));
            // The description cut to its column, as the monthly report cuts it at 90
            // characters.
            QString descricao = y.descricao;
            // Drops one character at a time from the end until the measured text fits; the empty
            // check ends the loop even when the width is zero or negative.
            while (!descricao.isEmpty() && measure->Width(font, descricao) > width)
                descricao.chop(1);
            row.push_back(descricao);
            row.push_back(y.nivel);
            // The opening balance comes from the first month and the closing one from the last, so
            // a row needs at least one month. It must also hold as many months as the result
            // counts, because the loop below reads n amounts.
            std::vector<std::int64_t> amounts{y.meses.front().saldoAnterior};
            std::int64_t movimento = 0;
            for (const YearAmounts& a : y.meses) {
                amounts.push_back(asBalances ? a.saldoAtual() : a.movimento());
                // Summed in both modes: months of 5000 and -2000 give a total movement of 3000
                // even when the columns show balances.
                movimento += a.movimento();
            }
            amounts.push_back(movimento);
            amounts.push_back(y.meses.back().saldoAtual());
            for (size_t i = 0; i < n; ++i) {
                // Amounts are whole hundredths, so 12345 is formatted as 123.45. The letter is
                // taken from the integer, before any conversion.
                row.push_back(FormatTrialBalanceAmount(static_cast<double>(amounts[i]) / 100.0));
                row.push_back(letter(amounts[i]));
            }
            return true;
        };
        return s;
    }
};

// Builds the whole layout and opens the rows at the end, once the column widths are known.
YearReport::YearReport(const YearResult& result, bool saldos, const QString& usuario)
    : m_rows(std::make_unique<Rows>()) {
    m_rows->result = &result;
    m_rows->saldos = saldos;
    m_pipeline = std::make_unique<TppDBPipeline>(m_rows.get());
    m_report = std::make_unique<TppReport>();
    TppReport& r = *m_report;
    r.Name = QStringLiteral("ppRelatorio");
    r.PrinterSetup.PaperWidth = 210.08;  // A4, turned by the orientation
    r.PrinterSetup.PaperHeight = 297.13;
    r.PrinterSetup.Orientation = poLandscape;
    r.PrinterSetup.MarginLeft = r.PrinterSetup.MarginTop = r.PrinterSetup.MarginRight =
        r.PrinterSetup.MarginBottom = 6.35;
    r.PrinterSetup.DocumentName = QStringLiteral("Report");
    r.PassSetting = psTwoPass;
    r.DataPipeline = m_pipeline.get();
    TppDBPipeline* pipe = m_pipeline.get();

    // Header, as the monthly report's, across the landscape page.
    TppBand* h = r.HeaderBand();
    const bool aviso = !result.cabecalho.avisoLiberacao().isEmpty();
    // A release notice needs its own strip: everything from ppLine1 down moves 7 mm, so that rule
    // goes from 25 to 32, below the notice, which ends at 30.6.
    const double shift = aviso ? 7.0 : 0.0;
    h->Height = 30.0 + shift;
    auto* logo = place<TppImage>(h, QStringLiteral("ppImage1"), 1.32, 0.27, 42.86, 13.23);
    logo->Stretch = true;
    logo->MaintainAspectRatio = false;
    logo->Center = true;
    try {
        if (std::unique_ptr<QImage> image = GetLogotipoEmpresa()) logo->Picture = *image;
    } catch (...) {
        // An unreadable logo leaves the place empty.
    }
    label(h, QStringLiteral("ppTitulo"), result.cabecalho.titulo, 150.0, 8.73, 134.0, 12,
          taRightJustify, false, true);
    line(h, QStringLiteral("ppLine4"), 0, 14.02, kFullWidth);
    label(h, QStringLiteral("ppEmpresa"), result.empresa, 2.65, 15.88, 140.0, 6, taLeftJustify,
          true);
    label(h, QStringLiteral("ppCnpj"), result.cnpj, 150.0, 15.88, 60.0, 6, taLeftJustify, true);
    label(h, QStringLiteral("ppInscricao"), result.inscricaoEstadual, 215.0, 15.88, 69.0, 6,
          taLeftJustify, true);
    label(h, QStringLiteral("ppFilial"), QStringLiteral("Filial: ") + result.cabecalho.filial, 2.65,
          18.52, 280.0, 6, taLeftJustify, true);
    label(h, QStringLiteral("ppReferencia"),
          result.cabecalho.referencia + (saldos ? QStringLiteral(" — saldo final de cada mês")
                                                : QStringLiteral(" — movimento de cada mês")),
          0.79, 21.43, 280.0, 6, taLeftJustify, true);
    if (aviso) {
        TppLabel* w = label(h, QStringLiteral("ppLabel25"), result.cabecalho.avisoLiberacao(), 1.85,
                            24.6, 280.0, 7);
        w->Height = 6.0;
        w->WordWrap = true;
        w->Font.Color = Qt::red;
    }
    line(h, QStringLiteral("ppLine1"), 0, 25.0 + shift, kFullWidth);
    // Column headings and the places of the detail line.
    double x = 0.8;
    const double classificacao = x, conta = x + 17.0, descricao = x + 24.4;
    const size_t amounts = result.meses() + 3;
    // The amounts are packed against the right edge and the description gets what is left. Twelve
    // months take 15 × 15.2 = 228 mm, so amounts start at 56.3 and the description has 30.6 mm; a
    // thirteenth month would leave 15.4.
    const double firstAmount = kFullWidth - static_cast<double>(amounts) * (kAmount + kLetter);
    const double descricaoWidth = firstAmount - descricao - 0.5;
    const double headTop = 25.8 + shift;
    label(h, QStringLiteral("ppLabel1"), QStringLiteral("Classificação"), classificacao, headTop,
          17.0, 6);
    label(h, QStringLiteral("ppLabel2"), QStringLiteral("Red."), conta, headTop, 6.4, 6,
          taRightJustify);
    label(h, QStringLiteral("ppLabel3"), QStringLiteral("Descrição"), descricao, headTop,
          descricaoWidth, 6);
    // With twelve months, column 0 is the opening balance, 1 to 12 the months, 13 the movement and
    // 14 the closing balance. Month column i therefore reads entry i - 1, printed as 03/2024.
    for (size_t i = 0; i < amounts; ++i) {
        QString caption;
        if (i == 0)
            caption = QStringLiteral("Saldo Anterior");
        else if (i + 2 == amounts)
            caption = QStringLiteral("Movimento");
        else if (i + 1 == amounts)
            caption = QStringLiteral("Saldo Atual");
        else
            caption = QStringLiteral("%1/%2")
                          .arg(result.mes[i - 1], 2, 10, QLatin1Char('0'))
                          .arg(result.ano[i - 1]);
        label(h, QStringLiteral("ppColuna%1").arg(i), caption,
              firstAmount + static_cast<double>(i) * (kAmount + kLetter), headTop, kAmount, 6,
              taRightJustify, false, i == 0 || i + 2 >= amounts);
    }
    line(h, QStringLiteral("ppLine2"), 0, 29.2 + shift, kFullWidth);

    // Detail: one line per row.
    TppBand* d = r.DetailBand();
    d->Height = 2.4;
    // Fields start at the top of the band and fill its 2.4 mm height, so rows follow one another
    // without a gap.
    auto detail = [&](const QString& name, const QString& field, double left, double width,
                      TAlignment align) {
        auto* t = place<TppDBText>(d, name, left, 0, width, 2.4);
        t->DataPipeline = pipe;
        t->DataField = field;
        t->Alignment = align;
        font(t, kSize);
        return t;
    };
    detail(QStringLiteral("ppClassificacao"), QStringLiteral("CLASSIFICACAO"), classificacao, 17.0,
           taLeftJustify);
    detail(QStringLiteral("ppConta"), QStringLiteral("CONTA"), conta, 6.4, taRightJustify);
    detail(QStringLiteral("ppDescricao"), QStringLiteral("DESCRICAO"), descricao, descricaoWidth,
           taLeftJustify);
    for (size_t i = 0; i < amounts; ++i) {
        const double left = firstAmount + static_cast<double>(i) * (kAmount + kLetter);
        TppDBText* v = detail(QStringLiteral("ppValor%1").arg(i), QStringLiteral("VALOR_%1").arg(i),
                              left, kAmount, taRightJustify);
        // The letter starts 0.3 mm after its amount and is narrowed by the same 0.3, so the pair
        // stays within its 15.2 mm.
        TppDBText* s = detail(QStringLiteral("ppSigla%1").arg(i), QStringLiteral("SIGLA_%1").arg(i),
                              left + kAmount + 0.3, kLetter - 0.3, taLeftJustify);
        // Same test as for the headings: the opening balance and the last two columns stand out in
        // bold from the months.
        if (i == 0 || i + 2 >= amounts) v->Font.Bold = s->Font.Bold = true;
    }

    // Width and font must be set before Open, because OpenSource copies them into the reader; a
    // width left at 0 would cut every description to nothing. The 0.5 mm held back keeps the text
    // clear of the field's edge.
    m_rows->descricaoWidth = descricaoWidth - 0.5;
    m_rows->descricaoFont.Name = QStringLiteral("Arial");
    m_rows->descricaoFont.Size = kSize;
    m_rows->Open();

    // Footer, as the monthly report's.
    TppBand* f = r.FooterBand();
    f->Height = 7.14;
    line(f, QStringLiteral("ppLine5"), 0, 0.79, kFullWidth);
    label(f, QStringLiteral("ppLabel16"), QStringLiteral("KORDANTE Software"), 0.27, 1.32, 26.37,
          8);
    label(f, QStringLiteral("ppLabel5"), QStringLiteral("Usuário:"), 44.98, 1.32, 10.58, 8);
    label(f, QStringLiteral("ppUsuario"), usuario, 56.09, 1.32, 42.86, 8);
    label(f, QStringLiteral("ppLabel17"), QStringLiteral("Emissão:"), 160.0, 1.32, 11.64, 8);
    auto* emissao =
        place<TppSystemVariable>(f, QStringLiteral("ppSystemVariable1"), 172.5, 1.32, 22.01, 3.39);
    emissao->VarType = vtPrintDateTime;
    // Here nn is the minutes, as in Delphi format strings, and mm the month.
    emissao->DisplayFormat = QStringLiteral("dd/mm/yyyy hh:nn");
    font(emissao, 8);
    label(f, QStringLiteral("ppLabel18"), QStringLiteral("Página:"), 266.0, 1.32, 9.26, 8);
    auto* pagina = place<TppSystemVariable>(f, QStringLiteral("ppPagina"), 276.0, 1.32, 8.0, 3.39);
    pagina->VarType = vtPageNo;
    font(pagina, 8);
}

// Defined here, where Rows is a complete type, as the unique_ptr holding it needs that to delete
// it.
YearReport::~YearReport() = default;

}  // namespace trial_balance

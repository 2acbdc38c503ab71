// The printed ledger's bands. Places are millimetres inside the 6.35 mm margins of an A4
// portrait page, as the trial balance's.
#include "trial_balance_dialog/LedgerReport.h"

#include "platform/report/LayoutParts.h"

using namespace layout_parts;

namespace {

// The paper's width less both margins: 210.08 - 2 * 6.35 = 197.38.
constexpr double kFullWidth = 197.38;
constexpr double kLine = 3.2;  // height of an ordinary line
// The sections for positive, negative and zero values are the same, so a negative amount prints
// without a minus sign; the side of a balance is told by the letter in SIGLA_SALDO.
const QString kAmountFormat = QStringLiteral(",0.00;,0.00;,0.00");

// One printed column. The constructor reads the same table for the header's titles and for the
// detail's fields, so a title stays over its values when a place or width changes here.
struct Column {
    const char* field;
    const char* title;
    double left, width;
    TAlignment align;
};

// Places must leave room for the next column and end within kFullWidth: the balance runs from
// 172.5 to 193.0, its letter starts at 193.8 and ends at 196.8, under 197.38.
const Column kColumns[] = {
    {"DATA", "Data", 0.5, 13.5, taLeftJustify},
    {"LANCAMENTO", "Lançamento", 14.5, 14.0, taRightJustify},
    {"FILIAL", "Filial", 29.0, 7.0, taRightJustify},
    {"CLASSIFICACAO", "Conta", 38.0, 22.0, taLeftJustify},
    {"HISTORICO", "Histórico", 61.0, 70.0, taLeftJustify},
    {"DEBITO", "Débito", 131.5, 20.0, taRightJustify},
    {"CREDITO", "Crédito", 152.0, 20.0, taRightJustify},
    {"SALDO", "Saldo", 172.5, 20.5, taRightJustify},
    {"SIGLA_SALDO", "", 193.8, 3.0, taLeftJustify},
};

}  // namespace

// Builds the bands once; LINES stays the caller's and must outlive this object, because the
// pipeline and Prepare go on reading it. The handlers set below capture this object's address.
LedgerReport::LedgerReport(trial_balance::LedgerDataSet* lines)
    : Pipeline(lines), m_lines(lines), m_report(std::make_unique<TppReport>()) {
    TppReport& r = *m_report;
    r.Name = QStringLiteral("ppRazao");
    Pipeline.Name = QStringLiteral("ppRazaoPipeline");
    r.PrinterSetup.PaperWidth = 210.08;
    r.PrinterSetup.PaperHeight = 297.13;
    r.PrinterSetup.Orientation = poPortrait;
    r.PrinterSetup.MarginLeft = r.PrinterSetup.MarginTop = r.PrinterSetup.MarginRight =
        r.PrinterSetup.MarginBottom = 6.35;
    r.PrinterSetup.DocumentName = QStringLiteral("razao");
    r.PassSetting = psTwoPass;
    r.DataPipeline = &Pipeline;

    TppBand* h = r.HeaderBand();
    h->Name = QStringLiteral("ppRazaoHeader");
    h->Height = 31.0;
    label(h, QStringLiteral("ppRazaoTitulo"), QStringLiteral("Razão"), 91.81, 6.5, 104.78, 12,
          taRightJustify, false, true);
    line(h, QStringLiteral("ppRazaoLinha1"), 0, 14.02, kFullWidth);
    label(h, QStringLiteral("ppRazaoEmpresaRotulo"), QStringLiteral("Empresa:"), 0.5, 15.88, 11.0,
          6, taRightJustify, true);
    // This label and those of the branch, period and account are created empty and kept as members
    // because Prepare fills them for each run.
    m_empresa = label(h, QStringLiteral("ppRazaoEmpresa"), QString(), 12.5, 15.88, 120, 6,
                      taLeftJustify, true);
    label(h, QStringLiteral("ppRazaoFilialRotulo"), QStringLiteral("Filial:"), 0.5, 18.52, 11.0, 6,
          taRightJustify, true);
    m_filial = label(h, QStringLiteral("ppRazaoFilial"), QString(), 12.5, 18.52, 120, 6,
                     taLeftJustify, true);
    label(h, QStringLiteral("ppRazaoPeriodoRotulo"), QStringLiteral("Período:"), 0.5, 21.16, 11.0,
          6, taRightJustify, true);
    m_periodo = label(h, QStringLiteral("ppRazaoPeriodo"), QString(), 12.5, 21.16, 120, 6,
                      taLeftJustify, true);
    m_conta = label(h, QStringLiteral("ppRazaoConta"), QString(), 0.5, 23.8, 190, 7, taLeftJustify,
                    false, true);
    line(h, QStringLiteral("ppRazaoLinha2"), 0, 26.9, kFullWidth);
    for (const Column& c : kColumns)
        label(h, QStringLiteral("ppRazaoTitulo") + QString::fromLatin1(c.field),
              QString::fromUtf8(c.title), c.left, 27.4, c.width, 7, c.align);
    line(h, QStringLiteral("ppRazaoLinha3"), 0, 30.8, kFullWidth);

    TppBand* d = r.DetailBand();
    d->Name = QStringLiteral("ppRazaoDetail");
    d->Height = kLine;
    for (const Column& c : kColumns) {
        auto* t = place<TppDBText>(d, QStringLiteral("ppRazao") + QString::fromLatin1(c.field),
                                   c.left, 0.3, c.width, 2.6);
        t->DataPipeline = &Pipeline;
        t->DataField = QString::fromLatin1(c.field);
        t->Alignment = c.align;
        // The field objects are told apart by name, so a new amount column in kColumns needs its
        // name added here to get the amount format.
        if (t->DataField == QLatin1String("DEBITO") || t->DataField == QLatin1String("CREDITO") ||
            t->DataField == QLatin1String("SALDO"))
            t->DisplayFormat = kAmountFormat;
        if (t->DataField == QLatin1String("DATA")) t->DisplayFormat = QStringLiteral("dd/mm/yyyy");
        font(t, 6);
        m_fields.push_back(t);
        if (t->DataField == QLatin1String("HISTORICO")) m_historico = t;
    }
    d->BeforePrint = [this] { detailBeforePrint(); };

    TppBand* f = r.FooterBand();
    f->Name = QStringLiteral("ppRazaoFooter");
    f->Height = 7.14;
    line(f, QStringLiteral("ppRazaoLinha4"), 0, 0.79, kFullWidth);
    label(f, QStringLiteral("ppRazaoEmissaoRotulo"), QStringLiteral("Emissão:"), 115.62, 1.32,
          11.64, 8);
    auto* quando =
        place<TppSystemVariable>(f, QStringLiteral("ppRazaoEmissao"), 128.06, 1.32, 26.0, 3.39);
    quando->VarType = vtPrintDateTime;
    quando->DisplayFormat = QStringLiteral("dd/mm/yyyy hh:nn");
    font(quando, 8);
    label(f, QStringLiteral("ppRazaoPaginaRotulo"), QStringLiteral("Página:"), 180.30, 1.32, 10.5,
          8);
    m_pagina = place<TppVariable>(f, QStringLiteral("ppRazaoPagina"), 191.0, 1.32, 6.3, 3.39);
    font(m_pagina, 8);
    f->BeforePrint = [this] {
        // With a first page of 13, the report's page 1 prints 13 and its page 2 prints 14.
        m_pagina->SetValue(static_cast<qlonglong>(m_report->Page() + m_firstPage - 1));
    };
}

LedgerReport::~LedgerReport() = default;

// Must run before the report is generated. The header takes company, branches and period from the
// first ledger, so the dataset's ledgers have to share them. With no ledgers the first page number
// is still set, but the captions keep their former text.
void LedgerReport::Prepare(int firstPage) {
    m_firstPage = firstPage;
    const auto& ledgers = m_lines->Ledgers();
    if (ledgers.empty()) return;
    const trial_balance::LedgerResult& first = ledgers.front();
    // The label beside it already prints "Empresa:", so the nine characters of "Empresa: " are cut
    // off a text that begins with them.
    m_empresa->Caption = first.empresa.startsWith(QStringLiteral("Empresa: "))
                             ? first.empresa.mid(9)
                             : first.empresa;
    m_filial->Caption = first.cabecalho.filial;
    m_periodo->Caption =
        first.periodo + (first.semEncerramento
                             ? QStringLiteral(" (sem o movimento de encerramento do exercício)")
                             : QString());
    // With several ledgers the caption is cleared, since one account in the header would be wrong
    // for the others' pages; the heading lines name the accounts instead.
    m_conta->Caption = ledgers.size() == 1 ? first.titulo() : QString();
}

// Styles the detail band for the line about to print, by its TIPO: "C" is an account's heading,
// "I" an item and "V" the check against the trial balance. The band and its fields are shared by
// all lines, so each property is set for both outcomes; one set for a heading alone would carry
// over to the items after it.
void LedgerReport::detailBeforePrint() {
    const QString tipo = Pipeline.GetFieldValue(QStringLiteral("TIPO")).toString();
    const bool heading = tipo == QLatin1String("C");
    // Whatever is neither heading nor item counts as a summary and prints bold, the check's line
    // included.
    const bool summary = tipo != QLatin1String("I") && !heading;
    // The disagreement is recognised by how the check's text begins, so the red depends on that
    // wording staying "Divergência".
    const bool disagrees =
        tipo == QLatin1String("V") && Pipeline.GetFieldValue(QStringLiteral("HISTORICO"))
                                          .toString()
                                          .startsWith(QStringLiteral("Divergência"));
    TppBand* d = m_report->DetailBand();
    d->Height = heading ? 7.0 : (tipo == QLatin1String("V") ? kLine + 1.5 : kLine);
    for (TppDBText* t : m_fields) {
        t->Top = heading ? 3.4 : 0.3;
        t->Font.Size = heading ? 7 : 6;
        t->Font.Bold = heading || summary;
        t->Font.Color = disagrees ? Qt::red : Qt::black;
    }
    // A heading's description and the check's text run into the amount columns.
    m_historico->Width = heading || tipo == QLatin1String("V") ? 130.0 : 70.0;
}

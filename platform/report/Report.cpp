// The report model (pipelines, elements, bands, report) and the generation of both passes.
#include "platform/report/Report.h"

#include <QBuffer>
#include <QImageReader>

#include "platform/core/Exception.h"
#include "platform/db/DB.h"
#include "platform/report/Layout.h"
#include "platform/report/Viewer.h"

// ---------------------------------------------------------------------------------------
// Pipeline

TppDBPipeline::TppDBPipeline(TDataSet* dataSet) : m_dataSet(dataSet) {}

void TppDBPipeline::SetDataSet(TDataSet* dataSet) {
    m_dataSet = dataSet;
    m_source = nullptr;
}

// A pipeline has one source at a time: setting either one clears the other, so DataSet() cannot
// fall back on an earlier choice.
void TppDBPipeline::SetDataSource(TDataSource* source) {
    m_source = source;
    m_dataSet = nullptr;
}

TDataSet* TppDBPipeline::DataSet() const {
    // Asked anew on each call, so the pipeline follows the source when that is pointed at another
    // data set.
    if (m_source) return m_source->DataSet();
    return m_dataSet;
}

QVariant TppDBPipeline::GetFieldValue(const QString& fieldName) const {
    TDataSet* ds = DataSet();
    if (!ds || !ds->Active())
        throw Exception(QStringLiteral("O pipeline %1 não tem dados abertos.").arg(Name));
    // The name is looked up before the check for rows, so an unknown field throws even on an empty
    // data set, while a known one gives an invalid QVariant there.
    TField* field = ds->FindField(fieldName);
    if (!field)
        throw Exception(
            QStringLiteral("Campo %1 não encontrado no pipeline %2.").arg(fieldName, Name));
    if (ds->IsEmpty()) return QVariant();
    return field->Value();
}

// ---------------------------------------------------------------------------------------
// Elements

TppComponent::~TppComponent() = default;

TppReport* TppComponent::Report() const { return m_band ? m_band->Report() : nullptr; }

namespace {

// Turns a value into print text: null gives an empty text, numbers and dates use the format when
// there is one, and other types fall through to VarToStr.
QString formatValue(const QVariant& value, const QString& displayFormat) {
    if (!value.isValid() || value.isNull()) return QString();
    if (!displayFormat.isEmpty()) {
        switch (value.metaType().id()) {
            case QMetaType::Double:
            case QMetaType::Float:
            case QMetaType::Int:
            case QMetaType::LongLong:
            case QMetaType::UInt:
            case QMetaType::ULongLong:
                return FormatFloat(displayFormat, value.toDouble());
            case QMetaType::QDateTime:
                return FormatDateTime(displayFormat, QDateTimeToDateTime(value.toDateTime()));
            case QMetaType::QDate:
                return FormatDateTime(displayFormat, QDateToDateTime(value.toDate()));
            default:
                break;
        }
    }
    return VarToStr(value);
}

}  // namespace

QString TppDBText::Text() const {
    if (!DataPipeline) return QString();
    return formatValue(DataPipeline->GetFieldValue(DataField), DisplayFormat);
}

QString TppVariable::Text() const { return formatValue(m_value, DisplayFormat); }

QString TppSystemVariable::Text() const {
    const TppReport* report = Report();
    if (!report) return QString();
    switch (VarType) {
        case vtPrintDateTime:
            return FormatDateTime(
                DisplayFormat.isEmpty() ? QStringLiteral("dd/mm/yyyy hh:nn") : DisplayFormat,
                report->PrintDateTime());
        case vtDate:
            return FormatDateTime(
                DisplayFormat.isEmpty() ? QStringLiteral("dd/mm/yyyy") : DisplayFormat,
                report->PrintDateTime());
        case vtTime:
            return FormatDateTime(DisplayFormat.isEmpty() ? QStringLiteral("hh:nn") : DisplayFormat,
                                  report->PrintDateTime());
        case vtPageNo:
            return QString::number(report->Page());
        case vtPageCount:
            return QString::number(report->PageCount());
        case vtPageNoDesc:
            // The first pass knows just the pages so far. In a two-pass report of 5 pages, page 2
            // reads "Página 2 de 2" in the first pass and "Página 2 de 5" in the second.
            return QStringLiteral("Página %1 de %2").arg(report->Page()).arg(report->PageCount());
    }
    return QString();
}

void TppImage::LoadFromData(const QByteArray& bytes) {
    // Decoded into a local image first, so a failure throws with Picture unchanged.
    QImage image;
    if (bytes.isEmpty() || !image.loadFromData(bytes))
        throw Exception(QStringLiteral("A imagem %1 não pôde ser lida.").arg(Name));
    Picture = image;
}

QString TppDBMemo::Text() const {
    if (!DataPipeline) return TppMemo::Text();
    return VarToStr(DataPipeline->GetFieldValue(DataField));
}

// ---------------------------------------------------------------------------------------
// Bands

TppBand::~TppBand() = default;

void TppBand::adopt(std::unique_ptr<TppComponent> item) {
    // The band owns the element from here on; the back pointer is what lets TppComponent::Report()
    // find the report.
    item->m_band = this;
    m_items.push_back(std::move(item));
}

// ---------------------------------------------------------------------------------------
// Report

namespace {

// What event handlers may change on bands and elements; both passes start from it.
struct LayoutState {
    struct Band {
        double height;
        bool visible;
    };
    struct Item {
        bool visible;
        double left, top, width, height;
        TppFont font;
        QString caption;
    };
    std::vector<Band> bands;
    // One flat list for all bands, matched by position: restore walks bands and elements in the
    // order save did, so handlers must not add or remove elements between the two.
    std::vector<Item> items;
};

}  // namespace

struct TppReport::Private {
    ReportDocument doc;
    bool generating = false;
    bool secondPass = false;
    int firstPassCount = 0;
    TDateTime printTime = 0;
    // Points to a local object inside Generate and is set just while a pass runs; Page() reads the
    // page number through it.
    PageLayouter* layouter = nullptr;
    std::unique_ptr<TextMeasurer> measurer;

    std::vector<TppBand*> bands(const TppReport& r) const {
        return {r.HeaderBand(), r.DetailBand(), r.FooterBand(), r.SummaryBand()};
    }
    LayoutState save(const TppReport& r) const {
        LayoutState s;
        for (TppBand* b : bands(r)) {
            s.bands.push_back({b->Height, b->Visible});
            for (const auto& c : b->Components()) {
                const auto* label = dynamic_cast<const TppLabel*>(c.get());
                s.items.push_back({c->Visible, c->Left, c->Top, c->Width, c->Height, c->Font,
                                   label ? label->Caption : QString()});
            }
        }
        return s;
    }
    void restore(const TppReport& r, const LayoutState& s) const {
        size_t bi = 0, ii = 0;
        for (TppBand* b : bands(r)) {
            b->Height = s.bands[bi].height;
            b->Visible = s.bands[bi].visible;
            ++bi;
            for (const auto& c : b->Components()) {
                const LayoutState::Item& it = s.items[ii++];
                c->Visible = it.visible;
                c->Left = it.left;
                c->Top = it.top;
                c->Width = it.width;
                c->Height = it.height;
                c->Font = it.font;
                if (auto* label = dynamic_cast<TppLabel*>(c.get())) label->Caption = it.caption;
            }
        }
    }
};

TppReport::TppReport()
    : m_header(new TppHeaderBand(this)),
      m_detail(new TppDetailBand(this)),
      m_footer(new TppFooterBand(this)),
      m_summary(new TppSummaryBand(this)),
      d(new Private) {
    m_header->Name = QStringLiteral("ppHeaderBand1");
    m_detail->Name = QStringLiteral("ppDetailBand1");
    m_footer->Name = QStringLiteral("ppFooterBand1");
    m_summary->Name = QStringLiteral("ppSummaryBand1");
}

TppReport::~TppReport() {
    // Detaches the viewer so that it does not keep pointing to a destroyed report.
    if (m_viewer) m_viewer->SetReport(nullptr);
}

const ReportDocument& TppReport::Document() const { return d->doc; }

int TppReport::Page() const { return d->layouter ? d->layouter->Page() : 0; }

int TppReport::AbsolutePageCount() const {
    const int soFar = d->layouter ? d->layouter->Page() : d->doc.PageCount();
    // The first pass's count stands for the total unless the second pass runs longer: with 5
    // counted, page 2 gives 5 and a sixth page gives 6.
    if (d->secondPass) return std::max(soFar, d->firstPassCount);
    return soFar;
}

int TppReport::PageCount() const { return AbsolutePageCount(); }

bool TppReport::SecondPass() const { return d->secondPass; }

TDateTime TppReport::PrintDateTime() const { return d->printTime; }

// Runs BeforePrint, one or two layout passes and AfterPrint, and leaves the result in d->doc. Both
// passes fill the same document, so the returned reference shows the last pass and its content
// changes with the next call.
const ReportDocument& TppReport::Generate() {
    // A handler that called Generate again would clear the document being filled. The check stands
    // before Reset exists, so the refused call does not clear the flags of the running one.
    if (d->generating) throw Exception(QStringLiteral("O relatório já está sendo gerado."));
    d->generating = true;
    d->secondPass = false;
    d->firstPassCount = 0;
    // Read before BeforePrint, so a limit set by the handlers lasts for this run only.
    const int savedLimit = PageLimit;
    struct Reset {
        TppReport* r;
        int limit;
        // Runs on exceptions too: when Run throws, the line after it in pass is skipped, and
        // layouter would be left pointing to a destroyed object.
        ~Reset() {
            r->d->generating = false;
            r->d->secondPass = false;
            r->d->layouter = nullptr;
            r->PageLimit = limit;
        }
    } reset{this, savedLimit};

    d->printTime = Now();
    if (!d->measurer) d->measurer = std::make_unique<TextMeasurer>();
    if (BeforePrint) BeforePrint();
    // Saved after BeforePrint, so the second pass starts with what that handler set up and without
    // the layout changes the band handlers made during the first.
    const LayoutState start = d->save(*this);

    auto pass = [&] {
        PageLayouter layouter(*this, d->doc, *d->measurer);
        d->layouter = &layouter;
        layouter.Run();
        d->layouter = nullptr;
    };
    pass();
    if (PassSetting == psTwoPass) {
        // Must be read before the second pass, which clears the document.
        d->firstPassCount = d->doc.PageCount();
        d->restore(*this, start);
        d->secondPass = true;
        pass();
    }
    // generating is still set here, so AfterPrint may read the document but a call to Generate
    // from it throws.
    if (AfterPrint) AfterPrint();
    return d->doc;
}

void TppReport::PrintToDevices() {
    Generate();
    if (m_viewer) m_viewer->ReportGenerated();
}

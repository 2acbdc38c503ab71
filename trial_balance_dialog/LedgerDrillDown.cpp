// The trial balance preview's drill-down into the ledger window.
#include "trial_balance_dialog/LedgerDrillDown.h"

#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "trial_balance_dialog/LedgerWindow.h"

namespace {

// The element that prints an account line's classification.
const QString kClassificationColumn = QStringLiteral("ppDBText7");
constexpr double kMargin = 6.35;  // the report's side margins

}  // namespace

// The page's classification items are tested one by one and the first whose strip holds the point
// wins. A page number outside 1 to the page count gives an empty string, as does a point on no
// line, and LINE then keeps what the caller had in it.
QString LedgerLineAt(const ReportDocument& document, int page, QPointF at, QRectF* line) {
    if (page < 1 || page > document.PageCount()) return QString();
    for (const DrawItem* item : document.ItemsNamed(page, kClassificationColumn)) {
        // The line's height: its text's box, a little slack above and below.
        const QRectF& b = item->box;
        // Where neighbouring lines stand less than 0.8 mm apart their strips overlap, and the item
        // earlier in the list takes the point.
        if (at.y() < b.top() - 0.4 || at.y() > b.bottom() + 0.4) continue;
        if (at.x() < kMargin || at.x() > document.paper.width() - kMargin) continue;
        if (item->text.trimmed().isEmpty()) continue;
        if (line)
            *line = QRectF(kMargin, b.top() - 0.4, document.paper.width() - 2 * kMargin,
                           b.height() + 0.8);
        return item->text.trimmed();
    }
    return QString();
}

void AttachLedgerDrillDown(TppReport& report, const trial_balance::TrialBalanceRequest& request,
                           QWidget* owner) {
    TppReport* r = &report;
    // The document is asked for at each call, so a report generated again is searched in its new
    // pages.
    report.LineAt = [r](int page, QPointF at) -> std::optional<QRectF> {
        QRectF line;
        if (LedgerLineAt(r->Document(), page, at, &line).isEmpty()) return std::nullopt;
        return line;
    };
    // REQUEST is held by copy, but OWNER is a bare pointer: it must live as long as this handler
    // stays attached.
    report.OpenLine = [r, request, owner](int page, QPointF at) {
        const QString classificacao = LedgerLineAt(r->Document(), page, at);
        if (classificacao.isEmpty()) return;
        trial_balance::LedgerRequest ledger;
        ledger.pedido = request;
        ledger.classificacao = classificacao;
        // An input error is shown here as a plain message; other exceptions go on to Guard.
        Guard([&] {
            try {
                OpenLedgerWindow(owner, ledger);
            } catch (const trial_balance::ETrialBalanceInput& e) {
                MessageDlg(e.Message(), mtError, mbOK);
            }
        });
    };
}

void DetachLedgerDrillDown(TppReport& report) {
    report.LineAt = nullptr;
    report.OpenLine = nullptr;
}

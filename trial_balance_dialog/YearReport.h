// The printed comparative trial balance: landscape A4, the monthly report's header (logo,
// title, company, CNPJ, state registration, branches, reference line, closing-release
// warning) and footer (user, time of issue, page), and one line per row of the range: the
// classification, reduced number, description, the opening balance, one column per month
// (its movement, or with SALDOS its closing balance), the period's movement and closing
// balance, each amount without sign and followed by its letter. Twelve months fit the page.
//
// Exported: YearReport.
#pragma once

#include <QString>
#include <memory>

#include "platform/report/Report.h"
#include "trial_balance/YearStatement.h"

namespace trial_balance {

class YearReport {
  public:
    // RESULT is borrowed; USUARIO is the connected user printed in the footer.
    YearReport(const YearResult& result, bool saldos, const QString& usuario);
    ~YearReport();
    YearReport(const YearReport&) = delete;
    YearReport& operator=(const YearReport&) = delete;

    // The report (ppRelatorio), ready for an output.
    TppReport* ppRelatorio() const { return m_report.get(); }

  private:
    struct Rows;
    std::unique_ptr<Rows> m_rows;
    std::unique_ptr<TppDBPipeline> m_pipeline;
    std::unique_ptr<TppReport> m_report;
};

}  // namespace trial_balance

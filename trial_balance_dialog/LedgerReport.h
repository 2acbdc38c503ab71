// The printed ledger: one or more accounts' ledgers on A4 portrait pages, over the lines of
// a LedgerDataSet. The header carries the title, the company, the branches and the period;
// each line prints its date, entry, branch, account, history, debit, credit and running
// balance with its letter; an account's heading, its previous balance, totals and current
// balance stand out, and a disagreement with the trial balance prints in red. The footer
// numbers the pages.
// Exported: LedgerReport.
#pragma once

#include <memory>

#include "platform/report/Report.h"
#include "trial_balance/LedgerDataSet.h"

class LedgerReport {
  public:
    explicit LedgerReport(trial_balance::LedgerDataSet* lines);
    ~LedgerReport();
    LedgerReport(const LedgerReport&) = delete;
    LedgerReport& operator=(const LedgerReport&) = delete;

    // Sets the header for the ledgers of the dataset: company and branch lines, the period;
    // with one ledger also its account. FIRST_PAGE numbers the first page (a report printed
    // after the trial balance goes on from its pages).
    void Prepare(int firstPage = 1);
    TppReport* Report() const { return m_report.get(); }

    TppDBPipeline Pipeline;

  private:
    void detailBeforePrint();
    trial_balance::LedgerDataSet* m_lines;
    std::unique_ptr<TppReport> m_report;
    TppLabel* m_empresa = nullptr;
    TppLabel* m_filial = nullptr;
    TppLabel* m_periodo = nullptr;
    TppLabel* m_conta = nullptr;
    TppVariable* m_pagina = nullptr;
    std::vector<TppDBText*> m_fields;  // the detail band's fields
    TppDBText* m_historico = nullptr;
    int m_firstPage = 1;
};

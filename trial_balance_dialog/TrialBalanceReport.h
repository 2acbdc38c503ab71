// The printed trial balance (ppRelatorio): header with logo, title, company, branches,
// reference line and closing-release warning; one detail line per account; footer with
// the user, the print time and the page number; summary with the signature block; and
// the print-time handlers (logo once, reference line per page, heading rows of levels 1
// to 3, page numbering continued from the book, page limit at the last row).
//
// The layout is built from the two datasets alone, so the dialog, the command line and
// the benchmark produce the same pages. The dialog answers the two questions the header
// handler asks (opening mode, opening text on the first sheet only) through
// Abertura/ApenasPrimeiraFolha.
//
// Exported: TrialBalanceSignatures, TrialBalanceReport.
#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "platform/report/Report.h"
#include "trial_balance/TrialBalanceStatements.h"

class TDataSet;

// The signature block's four captions, as stored in the fiscal-year configuration.
struct TrialBalanceSignatures {
    QString contadorNome, contadorCrc, diretorNome, diretorCpf;
};

class TrialBalanceReport {
  public:
    // RELATORIO: the trial balance rows (Q_Relatorio); EMPRESA: the companies (Q_Empresa),
    // read for its current row. Both are borrowed.
    TrialBalanceReport(TDataSet* relatorio, TDataSet* empresa);
    ~TrialBalanceReport();
    TrialBalanceReport(const TrialBalanceReport&) = delete;
    TrialBalanceReport& operator=(const TrialBalanceReport&) = delete;

    // Questions of the header handler; unset means "no" for Abertura and "yes" for
    // ApenasPrimeiraFolha.
    std::function<bool()> Abertura;
    std::function<bool()> ApenasPrimeiraFolha;

    // Page values of a run: the offset added to every page number (the book's last used
    // page, or 0) and the number printed on the last footer produced (0 before any).
    double PaginaBase() const { return m_paginaBase; }
    double PaginaFinal() const { return m_paginaFinal; }
    // A new run numbers its pages after PAGINABASE and has printed none yet.
    void StartPages(double paginaBase);
    // After an output: LASTPAGEOUTPUT is the last page the report really sent (its
    // LastPageOutput); PaginaFinal becomes the number printed on it, 0 when none went out.
    void PagesSent(int lastPageOutput);

    // Everything the run sets before an output: branch and company lines, the columns of
    // the opening mode, the signature block (none: hidden) and the warning with the
    // header layout it needs.
    void Prepare(const trial_balance::TrialBalanceResult& result, const QString& empresaTexto,
                 bool abertura, const TrialBalanceSignatures* assinaturas);

    // The report (ppRelatorio) the run sends to its output.
    TppReport* ppRelatorio() const { return m_report.get(); }

  private:
    // Tall header (warning shown) or short header (warning hidden, caption emptied). The
    // tall header grows by what a warning longer than two lines needs (set the caption
    // first), moving the line and the column headings below it down.
    void SetHeaderLayout(bool tall);

    // Print-time handlers.
    void ppRelatorioBeforePrint();
    void ppHeaderBand1BeforePrint();
    void ppDetailBand1BeforePrint();
    void ppDetailBand1AfterPrint();
    void ppFooterBand1BeforePrint();
    void BDERelatorioLast();
    bool headingRow() const;

    TppDBPipeline BDERelatorio;
    TppDBPipeline ppBDEPipeline2;
    std::unique_ptr<TppReport> m_report;

    // Header.
    TppImage* ppImage1;
    TppDBText* ppDBText1;
    TppLine* ppLine4;
    TppLabel *ppLabel8, *ppLabel29, *ppLabel19, *ppLabel20, *ppLabel22, *ppLabel23, *ppLabel25;
    TppDBText *ppDBText16, *ppDBText17, *ppDBText2;
    TppLine *ppLine1, *ppLine2;
    TppLabel *ppLabel1, *ppLabel2, *ppLabel3, *ppLabel4, *ppLabel6, *ppLabel7;
    // Detail.
    TppDBText *ppDBText7, *ppDBText8, *ppDBText9, *ppDBText10, *ppDBText13, *ppDBText11,
        *ppDBText14, *ppDBText12, *ppDBText15;
    // Footer.
    TppLine* ppLine5;
    TppLabel *ppLabel16, *ppLabel5, *ppLabel17, *ppLabel18;
    TppDBText* ppDBText5;
    TppSystemVariable* ppSystemVariable1;
    TppSystemVariable* TotalPaginas;
    TppVariable* ppVariable1;
    // Summary.
    TppLine *ppLine15, *ppLine3;
    TppLabel *ppLabel9, *ppLabel10, *ppLabel11, *ppLabel12;

    double m_paginaBase = 0;
    double m_paginaFinal = 0;
    double m_logoEmpresa = 0;  // the company whose logo ppImage1 holds (0: the current one)
};

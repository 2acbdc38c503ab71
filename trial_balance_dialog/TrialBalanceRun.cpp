// The run behind "Visualiza", "Imprime" and "Exportar" and behind the command line: one
// function runs the request, prepares the report and sends it to the output; the dialog
// adds the choice of output and, afterwards, the write-back of the last page number to
// the book's configuration.
#include "trial_balance_dialog/TrialBalanceRun.h"

#include <QPlainTextEdit>

#include "platform/core/Exception.h"
#include "platform/db/Types.h"
#include "platform/report/Report.h"
#include "platform/ui/Dialogs.h"
#include "trial_balance/BooksCheck.h"
#include "trial_balance_dialog/TrialBalanceWorkbook.h"
#include "trial_balance_dialog/U_RelBalancete.h"

trial_balance::TrialBalanceResult RunTrialBalanceReport(
    trial_balance::TrialBalanceStatements& statements, TrialBalanceReport& report,
    TDataSet& configuracao, const trial_balance::TrialBalanceRequest& request,
    const TrialBalanceRunOptions& options, const TrialBalanceOutputFn& output) {
    const bool row = configuracao.Active() && !configuracao.IsEmpty();
    report.StartPages(options.numeracao && row
                          ? configuracao.FieldByName(QStringLiteral("ULTIMA_PAGINA")).AsFloat()
                          : 0);

    // The run reads one state of the books, and reads every row before the output: a
    // preview the user keeps open holds no transaction and reads nothing more.
    TReadRun run;
    trial_balance::TrialBalanceResult result = trial_balance::RunTrialBalance(statements, request);
    statements.Q_Relatorio.RecordCount();
    statements.Q_Liberacao.RecordCount();

    TrialBalanceSignatures assinaturas;
    if (row) {
        assinaturas.contadorNome =
            configuracao.FieldByName(QStringLiteral("CONTADOR_NOME")).AsString();
        assinaturas.contadorCrc =
            configuracao.FieldByName(QStringLiteral("CONTADOR_CRC")).AsString();
        assinaturas.diretorNome =
            configuracao.FieldByName(QStringLiteral("DIRETOR_NOME")).AsString();
        assinaturas.diretorCpf = configuracao.FieldByName(QStringLiteral("DIRETOR_CPF")).AsString();
    }
    report.Prepare(result, options.empresaTexto, request.abertura,
                   options.assinaturas ? &assinaturas : nullptr);
    // The document's name, and the file the print dialog proposes: company and month.
    report.ppRelatorio()->PrinterSetup.DocumentName =
        QStringLiteral("%1-empresa-%2-%3-%4")
            .arg(request.abertura ? QStringLiteral("balancete-de-abertura")
                                  : QStringLiteral("balancete"))
            .arg(static_cast<long long>(request.empresa))
            .arg(request.ano, 4, 10, QLatin1Char('0'))
            .arg(request.mes, 2, 10, QLatin1Char('0'));
    run.End();
    if (output) output(*report.ppRelatorio(), result);
    return result;
}

TrialBalanceOutput::TrialBalanceOutput() : Layout(&Statements.Q_Relatorio, &Q_Empresa) {
    Q_Empresa.SQL.Assign(trial_balance::EmpresaSql());
    Q_Impressao.SQL.Assign(trial_balance::ImpressaoSql());
    Layout.Abertura = [this] { return Abertura; };
    Layout.ApenasPrimeiraFolha = [this] { return ApenasPrimeiraFolha; };
}

void TrialBalanceOutput::Run(const trial_balance::TrialBalanceRequest& request, bool assinaturas,
                             bool numeracao, const TrialBalanceOutputFn& output) {
    Abertura = request.abertura;
    ApenasPrimeiraFolha = request.textoApenasPrimeiraFolha;
    Q_Empresa.Close();
    Q_Empresa.Open();
    if (!Q_Empresa.Locate(QStringLiteral("CODIGO_EMPRESA"), request.empresa))
        throw Exception(QStringLiteral("Empresa %1 não encontrada entre as empresas permitidas.")
                            .arg(static_cast<long long>(request.empresa)));
    Q_Impressao.Close();
    Q_Impressao.ParamByName(QStringLiteral("EMPRESA")).SetAsFloat(request.empresa);
    Q_Impressao.ParamByName(QStringLiteral("DATA"))
        .SetAsDateTime(trial_balance::PrimeiroDiaDoMes(request.mes, request.ano));
    Q_Impressao.Open();
    Result = RunTrialBalanceReport(
        Statements, Layout, Q_Impressao, request,
        {Q_Empresa.FieldByName(QStringLiteral("EMPRESA")).AsString(), assinaturas, numeracao},
        output);
}

void TF_RelBalancete::B_VisualizaClick(QObject* Sender) {
    TF_Print_Form5::B_VisualizaClick(Sender);
    VerificaEmpresa();
    VerificaPeriodo();

    const TrialBalanceRunOptions options{DBLookupComboBox1->currentText(), CheckBox1->isChecked(),
                                         CheckBox2->isChecked()};
    try {
        const trial_balance::TrialBalanceRequest request = Request();
        RunTrialBalanceReport(
            Statements, Layout, Q_Impressao, request, options,
            [&](TppReport& report, const trial_balance::TrialBalanceResult& result) {
                if (Sender == B_Visualiza) {
                    report.SetDeviceScreen();
                    Preview(Sender, &report);
                } else if (Sender == B_Imprime) {
                    report.SetDevicePrinter();
                    report.Print();
                    // The pages are laid out before the print dialog shows: only what really
                    // went to the printer counts (nothing when cancelled, the end of a range).
                    Layout.PagesSent(report.LastPageOutput);
                } else {
                    report.LastPageOutput = 0;
                    // The workbook of this run: outlined rows and the sheet with the check.
                    WorkbookExtras = [request, result](TSpreadsheetWriter& xls, TQuery& rows) {
                        trial_balance::DecorateTrialBalanceWorkbook(xls, rows, request, result,
                                                                    QDateTime::currentDateTime());
                    };
                    exportar_relatorio(&Q_Relatorio, &report, 9);
                    // Pages count when a PDF file was written; a workbook or a cancelled
                    // dialog none.
                    Layout.PagesSent(report.LastPageOutput);
                }
            });
    } catch (const trial_balance::ETrialBalanceInput& e) {
        MessageDlg(e.Message(), mtError, mbOK);
        MemoFilial->setFocus();
        Abort();
    }

    if (CheckBox2->isChecked() && CheckBox3->isChecked() && Layout.PaginaFinal() > 0)
        writeLastPage();
}

void TF_RelBalancete::writeLastPage() {
    // Exactly the configuration row Q_Impressao holds: its key, company and first day.
    if (!Q_Impressao.Active() || Q_Impressao.IsEmpty()) return;
    TQuery update;
    update.SQL.Assign(QStringList{
        QStringLiteral(
            "UPDATE VELOR_FIS.CONFIGURACAO_EXERCICIO SET ULTIMA_PAGINA = :ULTIMA_PAGINA"),
        QStringLiteral(" WHERE CODIGO_EMPRESA = :EMPRESA"),
        QStringLiteral("   AND DATA_INICIO = :DATA_INICIO"),
    });
    update.ParamByName(QStringLiteral("ULTIMA_PAGINA")).SetAsFloat(Layout.PaginaFinal());
    update.ParamByName(QStringLiteral("EMPRESA"))
        .SetAsFloat(Q_Impressao.FieldByName(QStringLiteral("CODIGO_EMPRESA")).AsFloat());
    update.ParamByName(QStringLiteral("DATA_INICIO"))
        .SetAsDateTime(Q_Impressao.FieldByName(QStringLiteral("DATA_INICIO")).AsDateTime());
    try {
        update.ExecSQL();
    } catch (const EDatabaseError& e) {
        // A database that only reads (a standby server, a file this user may not write):
        // the output is made and stays; only the book's page count is not kept. The error
        // window says so.
        throw EDatabaseError(QStringLiteral("A numeração não foi gravada: a última página "
                                            "impressa (%1) não foi registrada na configuração "
                                            "do livro.\nMotivo: %2")
                                 .arg(static_cast<long long>(Layout.PaginaFinal()))
                                 .arg(e.Message()));
    }
    // The row held in memory follows, so the next run continues from this page.
    Q_Impressao.FieldByName(QStringLiteral("ULTIMA_PAGINA")).SetValue(Layout.PaginaFinal());
}

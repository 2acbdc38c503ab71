// The run behind "Visualiza", "Imprime" and "Exportar" and behind the command line: one
// function runs the request, prepares the report and sends it to the output.
#include "trial_balance_dialog/TrialBalanceRun.h"

#include "platform/core/Exception.h"
#include "platform/report/Report.h"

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

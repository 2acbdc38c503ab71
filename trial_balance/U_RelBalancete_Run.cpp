// The run behind "Visualiza", "Imprime" and "Exportar": the request of the dialog goes to
// RunTrialBalance, the report is prepared for it and sent to the output the clicked button
// asks for; afterwards the last page number may be written back to the book's
// configuration.
#include <QPlainTextEdit>

#include "platform/core/Exception.h"
#include "platform/report/Report.h"
#include "platform/ui/Dialogs.h"
#include "trial_balance/U_RelBalancete.h"
#include "trial_balance/U_RelBalancete_Check.h"

void TF_RelBalancete::B_VisualizaClick(QObject* Sender) {
    TF_Print_Form5::B_VisualizaClick(Sender);

    PaginaFinal = 0;
    const bool impressao = Q_Impressao.Active() && !Q_Impressao.IsEmpty();
    PaginaBase = CheckBox2->isChecked() && impressao
                     ? Q_Impressao.FieldByName(QStringLiteral("ULTIMA_PAGINA")).AsFloat()
                     : 0;

    trial_balance::TrialBalanceResult result;
    try {
        result = trial_balance::RunTrialBalance(Statements, Request());
    } catch (const trial_balance::ETrialBalanceInput& e) {
        MessageDlg(e.Message(), mtError, mbOK);
        MemoFilial->setFocus();
        Abort();
    }

    TrialBalanceSignatures assinaturas;
    if (impressao) {
        assinaturas.contadorNome =
            Q_Impressao.FieldByName(QStringLiteral("CONTADOR_NOME")).AsString();
        assinaturas.contadorCrc =
            Q_Impressao.FieldByName(QStringLiteral("CONTADOR_CRC")).AsString();
        assinaturas.diretorNome =
            Q_Impressao.FieldByName(QStringLiteral("DIRETOR_NOME")).AsString();
        assinaturas.diretorCpf = Q_Impressao.FieldByName(QStringLiteral("DIRETOR_CPF")).AsString();
    }
    Layout.Prepare(result, DBLookupComboBox1->currentText(), CheckBox7->isChecked(),
                   CheckBox1->isChecked() ? &assinaturas : nullptr);

    if (Sender == B_Visualiza) {
        ppRelatorio->DeviceType = dtDevice::Screen;
        Preview(Sender, ppRelatorio);
    } else if (Sender == B_Imprime) {
        ppRelatorio->DeviceType = dtDevice::Printer;
        ppRelatorio->Print();
    } else {
        // The workbook of this run: outlined rows and the sheet with the check.
        const trial_balance::TrialBalanceRequest request = Request();
        WorkbookExtras = [request, result](TSpreadsheetWriter& xls, TQuery& rows) {
            trial_balance::DecorateTrialBalanceWorkbook(xls, rows, request, result,
                                                        QDateTime::currentDateTime());
        };
        exportar_relatorio(&Q_Relatorio, ppRelatorio, 9);
    }

    if (CheckBox2->isChecked() && CheckBox3->isChecked() && PaginaFinal > 0) writeLastPage();
}

void TF_RelBalancete::writeLastPage() {
    // The configuration row Q_Impressao was last opened on: that company, that date.
    if (!Q_Impressao.Active() || Q_Impressao.IsEmpty()) return;
    TQuery update;
    update.SQL.Assign(QStringList{
        QStringLiteral(
            "UPDATE VELOR_FIS.CONFIGURACAO_EXERCICIO SET ULTIMA_PAGINA = :ULTIMA_PAGINA"),
        QStringLiteral(" WHERE CODIGO_EMPRESA = :EMPRESA"),
        QStringLiteral("   AND :DATA BETWEEN DATA_INICIO AND DATA_FINAL"),
    });
    update.ParamByName(QStringLiteral("ULTIMA_PAGINA")).SetAsFloat(PaginaFinal);
    update.ParamByName(QStringLiteral("EMPRESA")).SetAsFloat(m_impressaoEmpresa.toDouble());
    update.ParamByName(QStringLiteral("DATA")).SetAsDateTime(m_impressaoData);
    update.ExecSQL();
    // The row held in memory follows, so the next run continues from this page.
    Q_Impressao.FieldByName(QStringLiteral("ULTIMA_PAGINA")).SetValue(PaginaFinal);
}

// TF_RelBalancete: the dialog in which the user asks for a trial balance (company,
// branches, month and year, printing options) and its run behind "Visualiza", "Imprime"
// and "Exportar". The dialog keeps the branch list and the fiscal-year configuration of
// the chosen company current; the run builds a request from the controls (Request) and
// hands it to RunTrialBalanceReport with the output of the clicked button.
//
// Exported: TF_RelBalancete.
#pragma once

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <memory>

#include "forms/C_Print_Form5.h"
#include "forms/NumEdit.h"
#include "platform/db/DB.h"
#include "platform/ui/DBGrid.h"
#include "trial_balance/TrialBalanceStatements.h"
#include "trial_balance_dialog/TrialBalanceReport.h"
#include "trial_balance_dialog/TrialBalanceRun.h"

class TF_RelBalancete : public TF_Print_Form5 {
    Q_OBJECT
  public:
    explicit TF_RelBalancete(QWidget* owner = nullptr);
    ~TF_RelBalancete() override;

    // Company whose branches were last loaded into MemoFilial; 0 when the dialog is shown.
    double empresa = 0;

    // Controls.
    QLabel* Label1;
    TDBLookupComboBox* DBLookupComboBox1;
    QLabel* Label2;
    QPlainTextEdit* MemoFilial;
    TSpeedButton* b_filial;
    QLabel* Label4;
    TNumEdit* NumEdit3;  // month
    QLabel* Label21;
    TNumEdit* NumEdit2;  // year
    QGroupBox* GroupBox1;
    QCheckBox* CheckBox8;
    QLineEdit* Edit2;
    QCheckBox* CheckBox4;
    TNumEdit* NumEdit1;  // level
    QCheckBox* CheckBox6;
    QCheckBox* CheckBox1;
    QCheckBox* CheckBox5;
    QCheckBox* CheckBox2;
    QLabel* Label6;
    QLabel* Label5;
    QLabel* Label7;
    QLabel* Label8;
    QCheckBox* CheckBox3;
    QRadioButton* RadioButton1;
    QRadioButton* RadioButton2;
    QCheckBox* CheckBox7;
    QGroupBox* GroupBox2;
    QRadioButton* RadioButton3;
    QRadioButton* RadioButton4;
    QLineEdit* Edit1;

    // Queries and report.
    TQuery Q_Empresa;
    TDataSource DSEmpresa;
    TQuery Q_Impressao;
    TDataSource DSIpressao;
    TQuery Q_Filial;
    trial_balance::TrialBalanceStatements Statements;
    TQuery& Q_Relatorio;
    TQuery& Q_Id;
    TQuery& Q_Liberacao;
    TDataSource DS_Relatorio;
    TrialBalanceReport Layout;
    TppReport* ppRelatorio;

    // Handlers.
    void FormCreate() override;
    void FormShow() override;
    void FormDestroy() override;
    void DBLookupComboBox1CloseUp();
    void b_filialClick(QObject* Sender);
    void MemoFilialKeyDown(int Key, Qt::KeyboardModifiers Shift);
    void CheckBox2Click(QObject* Sender);
    void CheckBox4Click(QObject* Sender);
    void CheckBox7Click(QObject* Sender);
    void CheckBox8Click(QObject* Sender);
    void B_VisualizaClick(QObject* Sender) override;

    // The request the dialog's controls describe now.
    trial_balance::TrialBalanceRequest Request() const;
    // The statement of the branch lookup for a company code.
    static QString BranchLookupSql(const QString& codigoEmpresa);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void AtualizaNumeracaoLivro();
    // The code of the company chosen in the company box, with the company register moved
    // to its row; 0 when none is chosen.
    double EmpresaEscolhida();
    // With no company chosen: a message, the focus on the company box and a silent abort.
    void VerificaEmpresa();
    // Month and year checked as their boxes check them on leaving: outside the limits (or
    // empty) a message names the field, the focus goes to it and the run aborts silently.
    void VerificaPeriodo();
    void writeLastPage();
    TDateTime firstDayOfMonth() const;
};

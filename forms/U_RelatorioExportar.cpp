// The export destination dialog and exportar_relatorio, which opens it.
#include "forms/U_RelatorioExportar.h"

#include <QStyle>

#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Localizer.h"

// Runs one export from the creation of the dialog to its release. exportar_relatorio creates the
// form, lends it the data set and the report, and waits in ShowModal; meanwhile the click handlers
// read the format and path and hand the work to the form's own TPrintExportEngines. That engine
// exists from FormCreate to FormDestroy, and the borrowed pointers must be set before the form is
// shown, because the save handler uses them unchecked.
TF_RelatorioExportar* F_RelatorioExportar = nullptr;

TF_RelatorioExportar::TF_RelatorioExportar(QWidget* owner) : TF_Consult_Form5(owner) {
    setObjectName(QStringLiteral("F_RelatorioExportar"));
    SetCaption(QStringLiteral("Exportar"));
    SetClientSize(489, 168);

    B_Localiza->SetCaption(QStringLiteral("&Salvar"));
    B_Localiza->SetHint(QStringLiteral("Salvar"));
    b_detalhe->SetVisible(false);
    b_imprime->SetVisible(false);

    Label1 = new QLabel(QStringLiteral("Formato"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label1->setGeometry(24, 78, 45, 13);

    cxComboFormaExportar = new QComboBox(this);
    cxComboFormaExportar->setObjectName(QStringLiteral("cxComboFormaExportar"));
    cxComboFormaExportar->addItems({QStringLiteral("Excel"), QStringLiteral("PDF")});
    cxComboFormaExportar->setGeometry(75, 74, 219, 21);
    // An empty list shows the combo box's built-in "no items" text (translatable).
    cxComboFormaExportar->setPlaceholderText(BuiltInText(TBuiltInText::ComboBoxNoItemsText));

    Label11 = new QLabel(QStringLiteral("Caminho"), this);
    Label11->setObjectName(QStringLiteral("Label11"));
    Label11->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label11->setGeometry(23, 108, 46, 13);

    caminho = new QLineEdit(this);
    caminho->setObjectName(QStringLiteral("caminho"));
    caminho->setGeometry(75, 104, 331, 21);

    b_arquivo = new TSpeedButton(this);
    b_arquivo->setObjectName(QStringLiteral("b_arquivo"));
    b_arquivo->SetGlyph(style()->standardIcon(QStyle::SP_DirOpenIcon));
    b_arquivo->setGeometry(412, 103, 20, 22);
    b_arquivo->OnClick = [this](QObject* sender) { b_arquivoClick(sender); };

    SaveDialog1 = new QFileDialog(this);
    SaveDialog1->setObjectName(QStringLiteral("SaveDialog1"));
    SaveDialog1->setAcceptMode(QFileDialog::AcceptSave);
    SaveDialog1->setFileMode(QFileDialog::AnyFile);
    // Qt adds this suffix only to a name chosen without one: "balanco" comes back as
    // "balanco.xlsx". Text typed straight into caminho does not pass through here.
    SaveDialog1->setDefaultSuffix(QStringLiteral("xlsx"));
    SaveDialog1->setOption(QFileDialog::DontUseNativeDialog);
    // Asking before replacing is the engines' business (exportar_pdf asks, exportar_excel2
    // replaces by design).
    SaveDialog1->setOption(QFileDialog::DontConfirmOverwrite);

    setTabOrder(cxComboFormaExportar, caminho);

    Created();
}

// Destroying runs here, while the object is still a TF_RelatorioExportar; a virtual call made from
// a base destructor would no longer reach this class's FormDestroy.
TF_RelatorioExportar::~TF_RelatorioExportar() { Destroying(); }

void TF_RelatorioExportar::FormCreate() {
    TF_Consult_Form5::FormCreate();
    F_Print_Form5 = new TPrintExportEngines();
}

void TF_RelatorioExportar::FormShow() {
    TF_Consult_Form5::FormShow();
    cxComboFormaExportar->setCurrentIndex(0);
}

void TF_RelatorioExportar::FormDestroy() {
    // The base class cleans up first, while the engine still exists.
    TF_Consult_Form5::FormDestroy();
    delete F_Print_Form5;
    F_Print_Form5 = nullptr;
}

void TF_RelatorioExportar::b_arquivoClick(QObject* Sender) {
    Q_UNUSED(Sender);
    // Cancelling keeps the path already in caminho.
    if (::ShowModal(SaveDialog1) != QDialog::Accepted) return;
    const QStringList files = SaveDialog1->selectedFiles();
    if (!files.isEmpty()) caminho->setText(files.first());
}

// Index 0 exports the data set to the path as it stands; any other index exports the report and
// appends ".pdf", so "saida" becomes "saida.pdf". Only a completely empty path is refused, and the
// focus then returns to the path box.
void TF_RelatorioExportar::B_LocalizaClick(QObject* Sender) {
    TF_Consult_Form5::B_LocalizaClick(Sender);
    if (caminho->text().isEmpty()) {
        MessageDlg(QStringLiteral(
                       "Não foi informado o caminho para salvar o arquivo. Por favor, verifique!"),
                   mtInformation, mbOK);
        caminho->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (cxComboFormaExportar->currentIndex() == 0)
        F_Print_Form5->exportar_excel2(Q_Registro, caminho->text());
    else
        F_Print_Form5->exportar_pdf(ppRelatorio, caminho->text() + QStringLiteral(".pdf"));
}

void TPrintExportEngines::exportar_relatorio(TDataSet* Q_Registro, TppReport* ppRelatorio,
                                             int NumeroTotalColunas) {
    F_RelatorioExportar = Application().CreateForm<TF_RelatorioExportar>();
    // The destructor of this local guard releases the form on a normal return and also when a
    // later line throws. It clears the global first, so nothing can reach the form through it
    // during the release.
    struct Release {
        ~Release() {
            TF_RelatorioExportar* form = F_RelatorioExportar;
            F_RelatorioExportar = nullptr;
            if (form) Application().ReleaseForm(form);
        }
    } release;
    F_RelatorioExportar->Q_Registro = Q_Registro;
    F_RelatorioExportar->ppRelatorio = ppRelatorio;
    F_RelatorioExportar->NumeroTotalColunas = NumeroTotalColunas;
    // The dialog exports with its own engine, not with this object, so the extras have to be
    // handed over.
    if (F_RelatorioExportar->F_Print_Form5)
        F_RelatorioExportar->F_Print_Form5->WorkbookExtras = WorkbookExtras;
    F_RelatorioExportar->ShowModal();
}

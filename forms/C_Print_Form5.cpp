// The report dialog base: tool bar, click guard, preview and the Enter rule.
#include "forms/C_Print_Form5.h"

#include <QCoreApplication>
#include <QPrintDialog>
#include <QPrinter>
#include <QVBoxLayout>

#include "forms/U_Preview.h"
#include "platform/core/Exception.h"
#include "platform/report/Report.h"
#include "platform/ui/Lang.h"

namespace {

// Returns a reference to the static pointer, so SetSharedDispatcher writes the same variable the
// constructor reads. It is null until a dispatcher is set.
TsiLangDispatcher*& sharedDispatcher() {
    static TsiLangDispatcher* dispatcher = nullptr;
    return dispatcher;
}

}  // namespace

void TF_Print_Form5::SetSharedDispatcher(TsiLangDispatcher* dispatcher) {
    sharedDispatcher() = dispatcher;
}
TsiLangDispatcher* TF_Print_Form5::SharedDispatcher() { return sharedDispatcher(); }

TF_Print_Form5::TF_Print_Form5(QWidget* owner) : TForm(owner) {
    setObjectName(QStringLiteral("F_Print_Form5"));
    SetCaption(QStringLiteral("Relatorio"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFont(MsSansSerif());
    KeyPreview = true;

    QVBoxLayout* layout = MakeToolBarPanel(this);

    B_Visualiza = AddButton("B_Visualiza", QStringLiteral("&Visualiza"),
                            QStringLiteral("Exibir o relatório em vídeo"));
    B_Imprime =
        AddButton("B_Imprime", QStringLiteral("&Imprime"), QStringLiteral("Imprimir o relatório"));
    B_Exportar = AddButton("B_Exportar", QStringLiteral("E&xportar"), QStringLiteral("Exportar"));
    B_Envia = AddButton("B_Envia", QStringLiteral("&Envia"), QStringLiteral("Enviar E-mail"));
    B_Sair = AddButton("B_Sair", QStringLiteral("&Sair"), QStringLiteral("Fechar a janela"));
    B_Exportar->SetVisible(false);
    B_Envia->SetVisible(false);
    ToolButton1 = ToolBar1->AddDivider(8, QStringLiteral("ToolButton1"));

    ClientArea = new QWidget(this);
    ClientArea->setObjectName(QStringLiteral("ClientArea"));
    layout->addWidget(ClientArea, 1);

    // Stays null until B_ConfiguraClick first needs a printer.
    PrintDialog1 = nullptr;

    // Handlers bound by name: the most derived override runs.
    B_Visualiza->OnClick = [this](QObject* s) { B_VisualizaClick(s); };
    B_Imprime->OnClick = [this](QObject* s) { B_ImprimeClick(s); };
    B_Sair->OnClick = [this](QObject* s) { B_SairClick(s); };

    siLang_F_Print_Form5 = new TsiLang(this);
    siLang_F_Print_Form5->setObjectName(QStringLiteral("siLang_F_Print_Form5"));
    // Adds one entry of three texts to the translation component. The position in the list stands
    // for the language, so each entry must keep the same order. The texts contain accents and are
    // read as UTF-8.
    const auto add = [this](QObject* target, const char* property,
                            std::initializer_list<const char*> texts) {
        QStringList list;
        for (const char* t : texts) list << QString::fromUtf8(t);
        siLang_F_Print_Form5->Add(target, QString::fromLatin1(property), list);
    };
    add(this, "caption", {"Relatorio", "Reporte", "Report"});
    add(B_Visualiza, "caption", {"&Visualiza", "&Ver", "&View"});
    add(B_Imprime, "caption", {"&Imprime", "&Imprime", "&Print"});
    add(B_Envia, "caption", {"&Envia", "&Envia", "&Send"});
    add(B_Sair, "caption", {"&Sair", "&Salir", "E&xit"});
    add(B_Visualiza, "hint",
        {"Exibir o relatório em vídeo", "Vea el informe en video", "View the report on video"});
    add(B_Imprime, "hint", {"Imprimir o relatório", "Imprimir el informe", "Print the report"});
    add(B_Envia, "hint", {"Enviar E-mail", "Enviar correo", "Send E-mail"});
    add(B_Sair, "hint", {"Fechar a janela", "Cierre la ventana", "Close the window"});
    // Attached last, once the entries are in place. Without a shared dispatcher the window keeps
    // the texts set above.
    if (sharedDispatcher()) siLang_F_Print_Form5->SetDispatcher(sharedDispatcher());

    // A small fixed window, centred on the screen.
    SetBorderStyle(bsSingle);
    SetClientSize(481, 199);
    Position = poScreenCenter;
}

// QPrinter is not a QObject, so no parent frees it. Deleting the null pointer of a window that
// never asked for a printer is harmless.
TF_Print_Form5::~TF_Print_Form5() { delete PrintDialog1; }

// Takes whatever handlers the constructors left on the two buttons and puts the guards in their
// place. It must run once, after the derived constructor has bound its handlers: a second run
// would save the guards themselves, and a click would then meet its own BotaoClicado flag and
// abort.
void TF_Print_Form5::FormCreate() {
    QCoreApplication::processEvents();
    EventoVisualizaFilho = B_Visualiza->OnClick;
    EventoImprimeFilho = B_Imprime->OnClick;
    B_Visualiza->OnClick = [this](QObject* s) { B_VisualizaClickPai(s); };
    B_Imprime->OnClick = [this](QObject* s) { B_ImprimeClickPai(s); };
    BotaoClicado = false;
}

// Clearing the active control comes first, so an edit in progress is completed before the handler
// reads the parameters. Abort leaves by exception before Reset exists, so a refused click does not
// clear the flag of the click still running.
void TF_Print_Form5::guarded(const TNotifyEvent& handler, QObject* Sender) {
    SetActiveControl(nullptr);
    if (BotaoClicado) Abort();
    BotaoClicado = true;
    // Its destructor clears the flag on a normal return and on an exception alike; otherwise one
    // failed report would block both buttons.
    struct Reset {
        TF_Print_Form5* form;
        ~Reset() { form->BotaoClicado = false; }
    } reset{this};
    if (handler) handler(Sender);
}

void TF_Print_Form5::B_VisualizaClickPai(QObject* Sender) { guarded(EventoVisualizaFilho, Sender); }
void TF_Print_Form5::B_ImprimeClickPai(QObject* Sender) { guarded(EventoImprimeFilho, Sender); }

// Empty on purpose of the pattern: a derived override can call the inherited handler first without
// effect.
void TF_Print_Form5::B_VisualizaClick(QObject*) {}
void TF_Print_Form5::B_ImprimeClick(QObject*) {}
void TF_Print_Form5::B_SairClick(QObject*) { Close(); }
void TF_Print_Form5::ToolButton6Click(QObject*) { Close(); }

void TF_Print_Form5::B_ConfiguraClick(QObject*) {
    // The printer is kept between calls, so the choices made in the dialog are still there the
    // next time.
    if (!PrintDialog1) PrintDialog1 = new QPrinter(QPrinter::HighResolution);
    QPrintDialog dialog(PrintDialog1, this);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    dialog.exec();
}

// The base handler runs first; key is a reference, so the Enter rule works on whatever the base
// left in it.
void TF_Print_Form5::FormKeyPress(QChar& key) {
    TForm::FormKeyPress(key);
    EnterKeyRule(*this, key);
}

void TF_Print_Form5::Preview(QObject*, TppReport* Report) {
    F_Preview = new TF_Preview(this);
    // Uses no member of the window because F_Preview is reachable from a local struct, that is,
    // not a member. Resetting the pointer after the delete keeps it from pointing at a released
    // window.
    struct Release {
        ~Release() {
            delete F_Preview;
            F_Preview = nullptr;
        }
    } release;
    F_Preview->Execute(Report);
}

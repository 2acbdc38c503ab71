// The ledger window and the entry window.
#include "trial_balance_dialog/LedgerWindow.h"

#include <QApplication>
#include <QVBoxLayout>

#include "forms/U_Preview.h"
#include "trial_balance/BooksCheck.h"

namespace {

// All three sections are alike, so negatives show without a sign and the D/C column tells a
// balance's side.
const QString kAmount = QStringLiteral(",0.00;,0.00;,0.00");

// Makes a label with a fixed black text colour, whatever the application's palette says. The
// parent owns it, so callers keep the pointer without deleting it.
QLabel* infoLabel(QWidget* parent, const char* name, bool bold = false) {
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    QFont f = l->font();
    f.setBold(bold);
    l->setFont(f);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, Qt::black);
    l->setPalette(p);
    return l;
}

// The names must be fields of DS, so the callers open the dataset first.
void amountFormats(TDataSet& ds, std::initializer_list<const char*> names) {
    for (const char* n : names) ds.FieldByName(QString::fromLatin1(n)).DisplayFormat = kAmount;
}

}  // namespace

// Linhas is declared before DS_Linhas and Relatorio in the class, so it is constructed before the
// two that point to it and destroyed after them. The window opens without lines until SetLedger
// gives it a ledger.
LedgerWindow::LedgerWindow(QWidget* owner)
    : TF_Single_Form5(owner), DS_Linhas(&Linhas), Relatorio(&Linhas) {
    setObjectName(QStringLiteral("F_Razao"));
    SetCaption(QStringLiteral("Razão"));
    SetClientSize(900, 560);

    B_Imprime = AddButton("B_Imprime", QStringLiteral("&Imprime"),
                          QStringLiteral("Visualizar e imprimir o razão"));
    B_Imprime->OnClick = [this](QObject* s) { B_ImprimeClick(s); };
    B_Exportar = AddButton("B_Exportar", QStringLiteral("E&xportar"),
                           QStringLiteral("Exportar o razão para planilha ou PDF"));
    B_Exportar->OnClick = [this](QObject* s) { B_ExportarClick(s); };
    B_Lancamento = AddButton("B_Lancamento", QStringLiteral("&Lançamento"),
                             QStringLiteral("Ver o lançamento inteiro da linha"));
    B_Lancamento->OnClick = [this](QObject* s) { B_LancamentoClick(s); };
    B_Lancamento->setFixedWidth(80);  // its caption is longer than the others

    auto* v = new QVBoxLayout(ClientArea);
    v->setContentsMargins(8, 6, 8, 8);
    v->setSpacing(3);
    L_Conta = infoLabel(ClientArea, "L_Conta", true);
    L_Empresa = infoLabel(ClientArea, "L_Empresa");
    L_Periodo = infoLabel(ClientArea, "L_Periodo");
    v->addWidget(L_Conta);
    v->addWidget(L_Empresa);
    v->addWidget(L_Periodo);
    Grid = new TDBGrid(ClientArea);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->SetDataSource(&DS_Linhas);
    Grid->AddColumn(QStringLiteral("DATA"), QStringLiteral("Data"), 78);
    Grid->AddColumn(QStringLiteral("LANCAMENTO"), QStringLiteral("Lançamento"), 74);
    Grid->AddColumn(QStringLiteral("FILIAL"), QStringLiteral("Filial"), 42);
    Grid->AddColumn(QStringLiteral("CLASSIFICACAO"), QStringLiteral("Conta"), 110);
    Grid->AddColumn(QStringLiteral("HISTORICO"), QStringLiteral("Histórico"), 250);
    Grid->AddColumn(QStringLiteral("DEBITO"), QStringLiteral("Débito"), 92);
    Grid->AddColumn(QStringLiteral("CREDITO"), QStringLiteral("Crédito"), 92);
    Grid->AddColumn(QStringLiteral("SALDO"), QStringLiteral("Saldo"), 100);
    Grid->AddColumn(QStringLiteral("SIGLA_SALDO"), QStringLiteral("D/C"), 30);
    // The double click goes through the button's handler, so both open the same entry: that of the
    // dataset's current line.
    Grid->OnDblClick = [this] { B_LancamentoClick(Grid); };
    // The stretch factor gives the grid the height left over when the window grows; the labels
    // keep theirs.
    v->addWidget(Grid, 1);
    L_Conferencia = infoLabel(ClientArea, "L_Conferencia", true);
    L_Conferencia->setWordWrap(true);
    v->addWidget(L_Conferencia);
}

// The grid is a child widget, which Qt destroys in the base class, after the members DS_Linhas and
// Linhas are gone. It is detached here so that it holds no pointer to a dead data source.
LedgerWindow::~LedgerWindow() {
    Grid->SetDataSource(nullptr);
    Linhas.Close();
}

// Takes RESULT by value to move it into the dataset without copying its lines. The labels and the
// caption are therefore filled first; the move comes last.
void LedgerWindow::SetLedger(trial_balance::LedgerResult result) {
    L_Conta->setText(result.titulo());
    L_Empresa->setText(result.empresa + QStringLiteral("    Filial: ") + result.cabecalho.filial);
    L_Periodo->setText(QStringLiteral("Período: ") + result.periodo +
                       (result.semEncerramento
                            ? QStringLiteral(" (sem o movimento de encerramento do exercício)")
                            : QString()));
    L_Conferencia->setText(result.conferencia.texto());
    QPalette p = L_Conferencia->palette();
    // Dark green when the ledger agrees with the trial balance, red when it does not, replacing
    // the black that infoLabel set.
    p.setColor(QPalette::WindowText, result.conferencia.confere() ? QColor(0, 100, 0) : Qt::red);
    L_Conferencia->setPalette(p);
    SetCaption(QStringLiteral("Razão - ") + result.classificacao + QStringLiteral(" - ") +
               result.periodo);
    std::vector<trial_balance::LedgerResult> one;
    // RESULT is moved from here on and must not be read below this line.
    one.push_back(std::move(result));
    Linhas.SetLedgers(std::move(one));
    Linhas.Open();
    // The fields are looked up by name after the open, and the grid's model is reset after the
    // formats so that it shows the amounts with them.
    amountFormats(Linhas, {"DEBITO", "CREDITO", "SALDO"});
    Grid->Model()->Reset();
    // The lines are in memory: all of them in the grid at once.
    while (Grid->Model()->canFetchMore({})) Grid->Model()->fetchMore({});
    // Leaves the first line current, which is the one "Lançamento" would act on until the user
    // picks another.
    Linhas.First();
}

// Prepare runs with its default first page, so a ledger printed from here is numbered from 1.
void LedgerWindow::B_ImprimeClick(QObject*) {
    Relatorio.Prepare();
    Relatorio.Report()->SetDeviceScreen();
    // A preview of its own: the trial balance's preview may be open under this window.
    TF_Preview preview(this);
    // The report reads its lines from Linhas, the dataset the grid shows, so generating it moves
    // the grid's current line. The line is set back to the first afterwards, not to the one the
    // user had selected.
    preview.Execute(Relatorio.Report());
    Linhas.First();
}

void LedgerWindow::B_ExportarClick(QObject*) {
    Relatorio.Prepare();
    Exportacao.exportar_relatorio(&Linhas, Relatorio.Report(), 0);
    // The export also reads through Linhas and displaces the current line, as the preview does.
    Linhas.First();
}

void LedgerWindow::B_LancamentoClick(QObject*) {
    const std::int64_t lancamento = Linhas.LancamentoAtual();
    // Zero marks a line with no entry behind it, such as a heading or a total; the click is then
    // ignored without a message.
    if (lancamento == 0) return;
    LedgerEntryWindow entry(this);
    // The entry is read before the window is shown, so an error in reading it leaves this handler
    // with no entry window having appeared.
    entry.SetEntry(trial_balance::RunLedgerEntry(lancamento));
    entry.ShowModal();
}

// Sees the key before the base form, whose Enter rule would otherwise take it.
void LedgerWindow::FormKeyPress(QChar& key) {
    QWidget* active = ActiveControl();
    // The focus may be on a widget inside the grid and not on the grid itself, so both cases
    // count.
    if (key == QLatin1Char('\r') && active && (active == Grid || Grid->isAncestorOf(active))) {
        // Clearing the key marks it as used up, so the Enter that opened the entry does nothing
        // more when the window closes.
        key = QChar();
        B_LancamentoClick(Grid);
        return;
    }
    TF_Single_Form5::FormKeyPress(key);
}

// Same arrangement as the ledger window: the grid is bound to a dataset that stays empty until
// SetEntry.
LedgerEntryWindow::LedgerEntryWindow(QWidget* owner) : TF_Single_Form5(owner), DS_Itens(&Itens) {
    setObjectName(QStringLiteral("F_Lancamento"));
    SetCaption(QStringLiteral("Lançamento"));
    SetClientSize(760, 320);
    auto* v = new QVBoxLayout(ClientArea);
    v->setContentsMargins(8, 6, 8, 8);
    v->setSpacing(3);
    L_Lancamento = infoLabel(ClientArea, "L_Lancamento", true);
    L_Historico = infoLabel(ClientArea, "L_Historico");
    v->addWidget(L_Lancamento);
    v->addWidget(L_Historico);
    Grid = new TDBGrid(ClientArea);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->SetDataSource(&DS_Itens);
    Grid->AddColumn(QStringLiteral("FILIAL"), QStringLiteral("Filial"), 42);
    Grid->AddColumn(QStringLiteral("CLASSIFICACAO"), QStringLiteral("Conta"), 110);
    Grid->AddColumn(QStringLiteral("CONTA"), QStringLiteral("Red."), 50);
    Grid->AddColumn(QStringLiteral("DESCRICAO"), QStringLiteral("Descrição"), 300);
    Grid->AddColumn(QStringLiteral("DEBITO"), QStringLiteral("Débito"), 100);
    Grid->AddColumn(QStringLiteral("CREDITO"), QStringLiteral("Crédito"), 100);
    v->addWidget(Grid, 1);
}

// Detached before the members go, for the same reason as in the ledger window.
LedgerEntryWindow::~LedgerEntryWindow() {
    Grid->SetDataSource(nullptr);
    Itens.Close();
}

// The texts are read from ENTRY before it is moved into the dataset. An entry without an origin
// says so in the heading instead of leaving the place blank.
void LedgerEntryWindow::SetEntry(trial_balance::LedgerEntry entry) {
    L_Lancamento->setText(QStringLiteral("Lançamento %1 de %2%3")
                              .arg(static_cast<long long>(entry.lancamento))
                              .arg(entry.data.toString(QStringLiteral("dd/MM/yyyy")))
                              .arg(entry.origem.isEmpty()
                                       ? QStringLiteral(" - sem origem")
                                       : QStringLiteral(" - origem ") + entry.origem));
    L_Historico->setText(QStringLiteral("Histórico: ") + entry.historico);
    SetCaption(QStringLiteral("Lançamento %1").arg(static_cast<long long>(entry.lancamento)));
    Itens.SetEntry(std::move(entry));
    Itens.Open();
    // Needs the open dataset, and comes before the reset that makes the grid read it anew.
    amountFormats(Itens, {"DEBITO", "CREDITO"});
    Grid->Model()->Reset();
    while (Grid->Model()->canFetchMore({})) Grid->Model()->fetchMore({});
}

// The ledger is run before the window is built, so a request that fails opens no window. ShowModal
// returns when the user closes it, and the window and its lines are then destroyed with this
// scope.
void OpenLedgerWindow(QWidget* owner, const trial_balance::LedgerRequest& request) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    trial_balance::LedgerResult result;
    try {
        // Override cursors stack up in Qt, so the one set above needs exactly one restore on each
        // way out; the catch restores it before the caller shows its error.
        result = trial_balance::RunLedger(request);
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
    LedgerWindow window(owner);
    window.SetLedger(std::move(result));
    window.ShowModal();
}

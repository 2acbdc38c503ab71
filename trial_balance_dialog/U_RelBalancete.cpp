// The trial balance dialog: controls, their places and tab order, the handlers that keep
// the branch list and the fiscal-year configuration of the chosen company current, and the
// tool bar's handler: the choice of output for the run (TrialBalanceRun.h) and,
// afterwards, the write-back of the last page number to the book's configuration.
#include "trial_balance_dialog/U_RelBalancete.h"

#include <QDate>
#include <QDateTime>
#include <QKeyEvent>
#include <QPalette>

#include "lookup/C_PesquisaGlobal5.h"
#include "platform/core/Exception.h"
#include "platform/report/Report.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "routines/U_VELOR.h"
#include "trial_balance_dialog/LedgerDrillDown.h"
#include "trial_balance_dialog/TrialBalanceWorkbook.h"

namespace {

// The inherited tool bar takes the top of the client area; controls are placed in
// client-area pixels and moved below it.
constexpr int kToolBarHeight = 37;

// Background of the branch box while it is locked for a company whose branches can't be chosen.
const QColor kInactiveBorder(212, 208, 200);

// Names, places and sizes a new control and returns it with its own type, so creation and
// placement fit in one assignment. With neither size given the control takes its natural size;
// with only one given, the other comes from its size hint, as for a check box with just a width.
template <class W>
W* at(W* widget, const char* name, int left, int top, int width = -1, int height = -1) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->move(left, top);
    if (width > 0 || height > 0)
        widget->resize(width > 0 ? width : widget->sizeHint().width(),
                       height > 0 ? height : widget->sizeHint().height());
    else
        widget->adjustSize();
    return widget;
}

// A label right-aligned against its field, at LEFT and as wide as its caption.
QLabel* rightLabel(QWidget* parent, const char* name, const QString& caption, int left, int top) {
    // The width is measured in the font the label has at this moment. A later font change doesn't
    // measure again, so the caller has to resize the label itself.
    auto* l = new QLabel(caption, parent);
    const QFontMetrics fm(l->font());
    at(l, name, left, top, fm.horizontalAdvance(caption), fm.height() + 1);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

// A check box at LEFT, TOP; WIDTH where a field stands beside it, else as wide as it needs.
QCheckBox* checkBox(QWidget* parent, const char* name, const QString& caption, int left, int top,
                    int width = -1) {
    return at(new QCheckBox(caption, parent), name, left, top, width);
}

QRadioButton* radio(QWidget* parent, const char* name, const QString& caption, int left, int top) {
    return at(new QRadioButton(caption, parent), name, left, top);
}

// LENGTH limits the characters typed, MIN and MAX the value. VerificaPeriodo reads the limits back
// from the month and year boxes, so its message follows the numbers passed here.
TNumEdit* numEdit(QWidget* parent, const char* name, int left, int top, int width, double min,
                  double max, int length) {
    auto* e = at(new TNumEdit(parent), name, left, top, width, 21);
    e->SetAlignment(Qt::AlignHCenter);
    e->SetDecimals(0);
    e->SetMinValue(min);
    e->SetMaxValue(max);
    e->SetMaxLength(length);
    return e;
}

// Changes a copy of the widget's palette in one role, which leaves its text and selection colours
// as they were.
void paintBase(QWidget* w, const QColor& color) {
    QPalette p = w->palette();
    p.setColor(QPalette::Base, color);
    w->setPalette(p);
}

}  // namespace

// The report and the data sources borrow the queries held by this form and by Statements, so all
// of them share one cursor per query. Members are initialised in the order the class declares
// them, not in the order of this list: Layout has to be declared before ppRelatorio, which is
// obtained from it.
TF_RelBalancete::TF_RelBalancete(QWidget* owner)
    : TF_Print_Form5(owner),
      DSEmpresa(&Q_Empresa),
      DSIpressao(&Q_Impressao),
      Q_Relatorio(Statements.Q_Relatorio),
      Q_Id(Statements.Q_Id),
      Q_Liberacao(Statements.Q_Liberacao),
      DS_Relatorio(&Statements.Q_Relatorio),
      Layout(&Statements.Q_Relatorio, &Q_Empresa),
      ppRelatorio(Layout.ppRelatorio()) {
    setObjectName(QStringLiteral("F_RelBalancete"));
    SetCaption(QStringLiteral("Balancete"));
    SetClientSize(508, 541);
    SetBorderStyle(bsSingle);

    Q_Empresa.SQL.Assign(trial_balance::EmpresaSql());
    Q_Filial.SQL.Assign(trial_balance::FilialSql());
    Q_Impressao.SQL.Assign(trial_balance::ImpressaoSql());

    QWidget* c = ClientArea;
    // Tops are written as measured with the tool bar included and shifted up by its height: the
    // company box at 66 lands at 29 in the client area.
    const int t = -kToolBarHeight;
    Label1 = rightLabel(c, "Label1", QStringLiteral("Empresa"), 47, 70 + t);
    DBLookupComboBox1 = at(new TDBLookupComboBox(c), "DBLookupComboBox1", 93, 66 + t, 356, 21);
    DBLookupComboBox1->SetListSource(&DSEmpresa, QStringLiteral("CODIGO_EMPRESA"),
                                     QStringLiteral("EMPRESA"));
    Label2 = rightLabel(c, "Label2", QStringLiteral("Filial"), 68, 94 + t);
    MemoFilial = at(new QPlainTextEdit(c), "MemoFilial", 93, 91 + t, 73, 59);
    MemoFilial->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves on to the next control; otherwise it would put a tab character into a branch code,
    // as each line of this box is read as one branch.
    MemoFilial->setTabChangesFocus(true);
    // The filter catches F3 here, which opens the branch lookup.
    MemoFilial->installEventFilter(this);
    b_filial = at(new TSpeedButton(c), "b_filial", 169, 92 + t, 21, 21);
    b_filial->SetCaption(QStringLiteral("..."));
    Label4 = rightLabel(c, "Label4", QStringLiteral("Mês"), 68, 158 + t);
    NumEdit3 = numEdit(c, "NumEdit3", 93, 154 + t, 23, 1, 12, 2);
    Label21 = rightLabel(c, "Label21", QStringLiteral("Ano"), 125, 158 + t);
    NumEdit2 = numEdit(c, "NumEdit2", 149, 154 + t, 43, 1980, 9999, 4);
    // A year is not an amount: with the separator on, 2024 would be shown grouped in thousands.
    NumEdit2->SetShowSeparator(false);

    GroupBox1 = at(new QGroupBox(QStringLiteral("Opções de Impressão"), c), "GroupBox1", 25,
                   187 + t, 457, 329);
    QFont bold = GroupBox1->font();
    bold.setBold(true);
    // Children inherit the group's bold font, so the plain one is derived here and handed to them
    // once they all exist.
    GroupBox1->setFont(bold);
    QWidget* g = GroupBox1;
    QFont plain = bold;
    plain.setBold(false);
    CheckBox8 = checkBox(g, "CheckBox8", QStringLiteral("Filtrar Classificação"), 24, 21, 112);
    Edit2 = at(new QLineEdit(g), "Edit2", 137, 18, 95, 21);
    // Shown only while CheckBox8 is ticked; Request ignores its text otherwise. NumEdit1 and
    // CheckBox4 work as the same kind of pair.
    Edit2->setVisible(false);
    CheckBox4 = checkBox(g, "CheckBox4", QStringLiteral("Imprimir até o nível"), 24, 44, 113);
    NumEdit1 = numEdit(g, "NumEdit1", 138, 41, 25, 1, 9, 1);
    NumEdit1->SetValue(1);
    NumEdit1->setVisible(false);
    CheckBox6 = checkBox(g, "CheckBox6", QStringLiteral("Ocultar contas sem movimentação"), 24, 68);
    CheckBox6->setChecked(true);
    CheckBox1 = checkBox(g, "CheckBox1",
                         QStringLiteral("Imprimir Assinaturas no final do relatório"), 24, 91);
    CheckBox5 =
        checkBox(g, "CheckBox5",
                 QStringLiteral("Desconsiderar movimento de encerramento do exercício"), 24, 115);
    CheckBox2 = checkBox(g, "CheckBox2",
                         QStringLiteral("Utilizar numeração de páginas do Diário Geral"), 24, 140);
    Label6 = rightLabel(g, "Label6", QStringLiteral("No. Livro:"), 67, 161);
    Label5 = at(new QLabel(QStringLiteral("###"), g), "Label5", 115, 161);
    Label7 = rightLabel(g, "Label7", QStringLiteral("Página inicial:"), 48, 177);
    Label8 = at(new QLabel(QStringLiteral("###"), g), "Label8", 115, 177);
    for (QLabel* value : {Label5, Label8}) {
        QFont f = bold;
        value->setFont(f);
        QPalette p = value->palette();
        p.setColor(QPalette::WindowText, QColor(0, 0, 128));
        value->setPalette(p);
        value->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        // A fixed width, since the placeholder is later replaced by a book or page number of
        // another length.
        value->resize(60, value->height());
    }
    CheckBox3 = checkBox(g, "CheckBox3", QStringLiteral("Gravar numeração "), 180, 171);
    QFont italic = plain;
    italic.setItalic(true);
    CheckBox3->setFont(italic);
    for (QWidget* hidden :
         std::initializer_list<QWidget*>{Label5, Label6, Label7, Label8, CheckBox3})
        hidden->setVisible(false);
    RadioButton1 = radio(g, "RadioButton1", QStringLiteral("Ordem Classificação"), 23, 203);
    RadioButton2 = radio(g, "RadioButton2", QStringLiteral("Ordem Alfabética"), 180, 203);
    RadioButton1->setChecked(true);
    CheckBox7 = checkBox(g, "CheckBox7", QStringLiteral("Balancete de Abertura"), 24, 226);
    GroupBox2 =
        at(new QGroupBox(QStringLiteral("Imprimir Texto"), g), "GroupBox2", 24, 245, 408, 69);
    RadioButton3 = radio(GroupBox2, "RadioButton3", QStringLiteral("Apenas na 1ª folha"), 10, 18);
    RadioButton4 = radio(GroupBox2, "RadioButton4", QStringLiteral("Todas as folhas"), 138, 18);
    RadioButton3->setChecked(true);
    Edit1 = at(new QLineEdit(GroupBox2), "Edit1", 8, 38, 391, 21);
    // The default text below takes 106 of these 120 characters, which leaves 14 for additions.
    Edit1->setMaxLength(120);
    Edit1->setText(QStringLiteral(
        "SALDOS INICIAIS EM 00/00/0000 QUE TRANSFERIMOS DO EXERCÍCIO CONTÁBL ANTERIOR PARA "
        "O EXERCÍCIO ORA INICIADO"));
    QFont small = plain;
    small.setPixelSize(10);
    Edit1->setFont(small);
    // The date to edit is at the start: the box shows its beginning, not its end, also
    // after the focus has passed through it.
    Edit1->setCursorPosition(0);
    Edit1->installEventFilter(this);
    // The search also returns the controls inside GroupBox2, so the parent test keeps this loop to
    // direct children. The two number labels stay bold and CheckBox3 keeps its italic.
    for (QWidget* w : GroupBox1->findChildren<QWidget*>()) {
        if (w != Label5 && w != Label8 && w != CheckBox3 && w->parentWidget() == GroupBox1)
            w->setFont(plain);
    }
    // Edit1 is left out to keep its small font, without which the long default text would show
    // even less of itself.
    for (QWidget* w : GroupBox2->findChildren<QWidget*>())
        if (w != Edit1) w->setFont(plain);
    GroupBox2->setFont(plain);
    // The numbering captions were measured in the group's bold font: as wide as their plain text.
    for (QLabel* caption : {Label6, Label7})
        caption->resize(QFontMetrics(plain).horizontalAdvance(caption->text()), caption->height());
    // These belong to the opening trial balance and wait for CheckBox7, whose handler enables
    // them.
    for (QWidget* w : std::initializer_list<QWidget*>{RadioButton3, RadioButton4, Edit1})
        w->setEnabled(false);

    // Tab order.
    QWidget* order[] = {DBLookupComboBox1, MemoFilial,   NumEdit3,     NumEdit2,
                        CheckBox8,         Edit2,        CheckBox4,    NumEdit1,
                        CheckBox6,         CheckBox1,    CheckBox5,    CheckBox3,
                        CheckBox2,         RadioButton1, RadioButton2, CheckBox7,
                        RadioButton3,      RadioButton4, Edit1};
    // Each call links a control to the one before it, so the loop starts at 1 and has to run in
    // array order for the chain to hold.
    for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

    // Events.
    DBLookupComboBox1->OnCloseUp = [this] { DBLookupComboBox1CloseUp(); };
    // Leaving the box refreshes too, which covers a company picked with the keyboard while the
    // list stayed closed. Running twice does no harm: the branch list is rebuilt only when the
    // company differs from the last one.
    DBLookupComboBox1->OnExit = [this] { DBLookupComboBox1CloseUp(); };
    b_filial->OnClick = [this](QObject* s) { b_filialClick(s); };
    // The clicked signal answers the user only; a setChecked in code doesn't run these handlers,
    // so code that ticks a box must set the dependent controls itself.
    connect(CheckBox2, &QCheckBox::clicked, this,
            Guarded([this](bool) { CheckBox2Click(CheckBox2); }));
    connect(CheckBox4, &QCheckBox::clicked, this,
            Guarded([this](bool) { CheckBox4Click(CheckBox4); }));
    connect(CheckBox6, &QCheckBox::clicked, this,
            Guarded([this](bool) { CheckBox4Click(CheckBox6); }));
    connect(CheckBox7, &QCheckBox::clicked, this,
            Guarded([this](bool) { CheckBox7Click(CheckBox7); }));
    connect(CheckBox8, &QCheckBox::clicked, this,
            Guarded([this](bool) { CheckBox8Click(CheckBox8); }));

    // The three output buttons run the same handler; the base form binds B_Visualiza.
    B_Imprime->OnClick = [this](QObject* s) { B_VisualizaClick(s); };
    // The handler tells the outputs apart by the sender it is given: whatever is neither
    // B_Visualiza nor B_Imprime is treated as an export.
    B_Exportar->OnClick = [this](QObject* s) { B_VisualizaClick(s); };
    B_Exportar->SetVisible(true);

    // The report asks these while it lays out its pages, so the answer is the state of the
    // controls at that moment, not a copy taken when the run began.
    Layout.Abertura = [this] { return CheckBox7->isChecked(); };
    Layout.ApenasPrimeiraFolha = [this] { return RadioButton3->isChecked(); };

    Created();
}

TF_RelBalancete::~TF_RelBalancete() = default;

void TF_RelBalancete::FormCreate() {
    TF_Print_Form5::FormCreate();
    Q_Empresa.Open();
    // The box lists its companies through DSEmpresa, so the query has to be open before it is
    // refilled.
    DBLookupComboBox1->Refill();
    // No company and no date yet: no row until the company box first refreshes it.
    Q_Impressao.ParamByName(QStringLiteral("EMPRESA")).Clear();
    Q_Impressao.ParamByName(QStringLiteral("DATA")).Clear();
    Q_Impressao.Open();
}

void TF_RelBalancete::FormShow() {
    TF_Print_Form5::FormShow();
    const QDate today = QDate::currentDate();
    // The date goes in before the company is chosen: the refresh at the end of this method looks
    // up the configuration by the month and year shown in these boxes.
    NumEdit3->SetValue(today.month());
    NumEdit2->SetValue(today.year());
    for (QWidget* w : std::initializer_list<QWidget*>{RadioButton3, RadioButton4, Edit1})
        w->setEnabled(false);
    Edit1->setCursorPosition(0);
    // Forgets the company of an earlier showing, so the refresh below rebuilds the branch list
    // even when the default company is the same one.
    empresa = 0;

    TQuery q;
    q.SQL.Assign(trial_balance::EmpresaPadraoSql());
    q.ParamByName(QStringLiteral("CODIGO_EMPRESA")).SetAsInteger(GetEmpresaAtual().toInt());
    q.Open();
    // When the current company yields no row, nothing is preselected and the branch box isn't
    // filled here.
    if (!q.IsEmpty()) {
        DBLookupComboBox1->SetKeyValue(q.FieldByName(QStringLiteral("CODIGO_EMPRESA")).AsFloat());
        q.Close();
        // Called directly, so that branches and configuration follow the key just set without
        // waiting for the user to touch the box.
        DBLookupComboBox1CloseUp();
    }
}

void TF_RelBalancete::FormDestroy() {
    TF_Print_Form5::FormDestroy();
    Q_Empresa.Close();
    Q_Filial.Close();
    Q_Impressao.Close();
}

// Uses the same function as the run without the dialog, so both look up the configuration with the
// same date for a given month and year.
TDateTime TF_RelBalancete::firstDayOfMonth() const {
    return trial_balance::PrimeiroDiaDoMes(static_cast<int>(NumEdit3->Value()),
                                           static_cast<int>(NumEdit2->Value()));
}

// Checks month, then year, against the limits the boxes carry, and stops at the first one that
// fails with the focus on it. An empty box is tested by its text, because its numeric value alone
// can't tell "nothing typed" from a number.
void TF_RelBalancete::VerificaPeriodo() {
    struct Box {
        TNumEdit* edit;
        QString field;
    } const boxes[] = {{NumEdit3, QStringLiteral("Mês")}, {NumEdit2, QStringLiteral("Ano")}};
    for (const Box& b : boxes) {
        const QString typed = b.edit->text().trimmed();
        const double value = b.edit->Value();
        if (!typed.isEmpty() && value >= b.edit->MinValue() && value <= b.edit->MaxValue())
            continue;
        // For the month this reads "informe um número de 1 a 12."
        const QString limits = QStringLiteral("informe um número de %1 a %2.")
                                   .arg(static_cast<long long>(b.edit->MinValue()))
                                   .arg(static_cast<long long>(b.edit->MaxValue()));
        MessageDlg(
            typed.isEmpty()
                ? QStringLiteral("O campo \"%1\" não foi preenchido: %2").arg(b.field, limits)
                : QStringLiteral("O valor %1 do campo \"%2\" não é válido: %3")
                      .arg(typed, b.field, limits),
            mtError, mbOK);
        b.edit->setFocus();
        b.edit->selectAll();
        Abort();
    }
}

// Returns the chosen company's code, or 0 when none is chosen or the register doesn't hold it. It
// also moves Q_Empresa to that company, which the report header depends on, so the call matters
// even where only the code seems wanted.
double TF_RelBalancete::EmpresaEscolhida() {
    const QVariant key = DBLookupComboBox1->KeyValue();
    if (!key.isValid() || key.isNull()) return 0;
    // The company register stands on the chosen row: the header's name, CNPJ and
    // registration come from it, the figures from its code.
    const double codigo = key.toDouble();
    if (!Q_Empresa.Active() || Q_Empresa.IsEmpty()) return 0;
    // Locate runs only when the register stands on another row; a code it can't find counts as no
    // company.
    if (Q_Empresa.FieldByName(QStringLiteral("CODIGO_EMPRESA")).AsFloat() != codigo &&
        !Q_Empresa.Locate(QStringLiteral("CODIGO_EMPRESA"), codigo))
        return 0;
    return codigo;
}

// Besides stopping a run without a company, this puts the register on the chosen row just before
// the output, whatever moved it in the meantime.
void TF_RelBalancete::VerificaEmpresa() {
    if (EmpresaEscolhida() != 0) return;
    MessageDlg(QStringLiteral("É necessário informar a empresa!"), mtError, mbOK);
    DBLookupComboBox1->setFocus(Qt::OtherFocusReason);
    Abort();
}

void TF_RelBalancete::DBLookupComboBox1CloseUp() {
    // No company chosen (none by default, or one the user may not choose): no branches
    // and no configuration of another company.
    const double codigo = EmpresaEscolhida();
    // The configuration is read again on each call, even for an unchanged company, because the
    // month or year may have changed since.
    Q_Impressao.Close();
    Q_Impressao.ParamByName(QStringLiteral("EMPRESA")).SetAsFloat(codigo);
    Q_Impressao.ParamByName(QStringLiteral("DATA")).SetAsDateTime(firstDayOfMonth());
    Q_Impressao.Open();
    AtualizaNumeracaoLivro();

    // Stops here for the same company, so branches the user typed or removed survive another pass
    // through the box.
    if (codigo == empresa) return;
    Q_Filial.Close();
    Q_Filial.ParamByName(QStringLiteral("CODIGO_EMPRESA")).SetAsFloat(codigo);
    Q_Filial.Open();
    // Whether the query finds a row for this company decides two things below: which branches are
    // listed and whether the user may edit them.
    bool coligada = false;
    {
        TQuery test;
        test.SQL.Assign(trial_balance::ColigadaSql());
        test.ParamByName(QStringLiteral("codigo_empresa")).SetAsFloat(codigo);
        test.Open();
        coligada = !test.IsEmpty();
    }
    QStringList lines;
    for (Q_Filial.First(); !Q_Filial.Eof(); Q_Filial.Next()) {
        const int filial = Q_Filial.FieldByName(QStringLiteral("CODIGO_FILIAL")).AsInteger();
        // Branch 0 is the head office. From branches 0, 1 and 2, a company found by the test above
        // gets 1 and 2, any other gets all three.
        if (!coligada || filial > 0) lines << QString::number(filial);
    }
    MemoFilial->setPlainText(lines.join(QLatin1Char('\n')));
    // Box, colour and lookup button change together, so a list that is fixed also looks fixed and
    // can't be added to through the button.
    MemoFilial->setEnabled(!coligada);
    paintBase(MemoFilial, coligada ? kInactiveBorder : QColor(Qt::white));
    b_filial->setEnabled(!coligada);
    // Remembered only once the list is complete: if a query above throws, the next call tries
    // again instead of taking the work as done.
    empresa = codigo;
}

void TF_RelBalancete::AtualizaNumeracaoLivro() {
    const bool row = Q_Impressao.Active() && !Q_Impressao.IsEmpty();
    const double livro =
        row ? Q_Impressao.FieldByName(QStringLiteral("NUMERO_LIVRO")).AsFloat() : 0;
    const double pagina =
        row ? Q_Impressao.FieldByName(QStringLiteral("ULTIMA_PAGINA")).AsFloat() : 0;
    Label5->setText(QString::number(static_cast<long long>(livro)));
    // The stored number is the last page used, so the first page of the run is one more: 120 shows
    // 121, and with no configuration row it shows 1. The run itself takes 120 as its offset and
    // arrives at the same page.
    Label8->setText(QString::number(static_cast<long long>(pagina + 1)));
}

void TF_RelBalancete::CheckBox2Click(QObject*) {
    const bool on = CheckBox2->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{Label5, Label6, Label7, Label8, CheckBox3})
        w->setVisible(on);
    // The captions are brought up to date as they appear, from the configuration row held at that
    // moment.
    AtualizaNumeracaoLivro();
}

void TF_RelBalancete::CheckBox4Click(QObject*) { NumEdit1->setVisible(CheckBox4->isChecked()); }

void TF_RelBalancete::CheckBox7Click(QObject*) {
    const bool on = CheckBox7->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{RadioButton3, RadioButton4, Edit1})
        w->setEnabled(on);
}

void TF_RelBalancete::CheckBox8Click(QObject*) { Edit2->setVisible(CheckBox8->isChecked()); }

// Both %1 marks are replaced by the one argument. Code 0 makes DECODE compare the column with
// itself and so lists the branches of every company; the second SELECT adds the head office as
// branch 0. The code becomes part of the SQL text, so callers must pass a number.
QString TF_RelBalancete::BranchLookupSql(const QString& codigoEmpresa) {
    return QStringLiteral(
               "SELECT /*PRG # 8364*/ * FROM( SELECT F.CODIGO_FILIAL \"Código\", E.RAZAO_SOCIAL "
               "\"Razão Social\" "
               "FROM VELOR_FIS.FILIAL F, VELOR_FIS.EMPRESA E "
               "WHERE F.CODIGO_EMPRESA_FILIAL = E.CODIGO_EMPRESA AND F.ATIVO = 1 AND F.COLIGADA = "
               "0 "
               "AND F.CODIGO_EMPRESA = DECODE(%1, 0, F.CODIGO_EMPRESA, %1) "
               "UNION ALL SELECT 0 \"Código\", '<Matriz>' \"Razão Social\" FROM DUAL ) ORDER BY "
               "\"Código\"")
        .arg(codigoEmpresa);
}

void TF_RelBalancete::b_filialClick(QObject*) {
    // The branches of the chosen company only: with none chosen there are none to offer.
    VerificaEmpresa();
    // Focus goes to the branch box before the lookup opens, since that is where the chosen code
    // will be added.
    MemoFilial->setFocus();
    // The company code is a number read from the database, never text the user typed.
    const double codigo = EmpresaEscolhida();
    const QVariant chosen =
        F_PesquisaGlobal5->Open(BranchLookupSql(QString::number(static_cast<long long>(codigo))), 1,
                                2, 3, pgWordSearch, QString());
    // Nothing chosen leaves the list as it was.
    if (!chosen.isValid() || chosen.isNull()) return;
    QVariant value = chosen;
    // Numeric keys come back as floating point; going through an integer writes branch 3 as "3",
    // with no decimals or exponent.
    QString text = value.typeId() == QMetaType::Double
                       ? QString::number(static_cast<long long>(value.toDouble()))
                       : value.toString();
    // Appends a new line, which keeps the one-code-per-line form Request splits on. A branch
    // already listed is added again.
    MemoFilial->appendPlainText(text);
}

void TF_RelBalancete::MemoFilialKeyDown(int Key, Qt::KeyboardModifiers) {
    if (Key == Qt::Key_F3) b_filialClick(b_filial);
}

bool TF_RelBalancete::eventFilter(QObject* watched, QEvent* event) {
    // Only tidies what the box shows; the event still goes on to the base class, so normal focus
    // handling takes place.
    if (watched == Edit1 && event->type() == QEvent::FocusOut) {
        Edit1->deselect();
        Edit1->setCursorPosition(0);
    }
    if (watched == MemoFilial && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_F3) {
            Guard([&] { MemoFilialKeyDown(key->key(), key->modifiers()); });
            // F3 is consumed here, so neither the text box nor the form acts on it a second time.
            return true;
        }
    }
    return TF_Print_Form5::eventFilter(watched, event);
}

// Copies the controls into a request without checking them, so VerificaEmpresa and VerificaPeriodo
// have to run first. The level and the classification stay unset unless their boxes are ticked,
// and unset means no limit or filter, even if the hidden fields still hold a value.
trial_balance::TrialBalanceRequest TF_RelBalancete::Request() const {
    trial_balance::TrialBalanceRequest r;
    const QVariant key = DBLookupComboBox1->KeyValue();
    r.empresa = key.isValid() && !key.isNull() ? key.toDouble() : 0;
    // Blank lines are kept, and an empty box gives a list of one empty string, so readers of the
    // list have to allow for empty entries.
    r.filiais = MemoFilial->toPlainText().split(QLatin1Char('\n'));
    r.mes = static_cast<int>(NumEdit3->Value());
    r.ano = static_cast<int>(NumEdit2->Value());
    if (CheckBox4->isChecked()) r.nivel = static_cast<int>(NumEdit1->Value());
    if (CheckBox8->isChecked()) r.classificacao = Edit2->text();
    r.ordem = RadioButton1->isChecked() ? QLatin1Char('C') : QLatin1Char('A');
    r.desconsiderarEncerramento = CheckBox5->isChecked();
    r.ocultarSemMovimento = CheckBox6->isChecked();
    r.abertura = CheckBox7->isChecked();
    r.textoAbertura = Edit1->text();
    r.textoApenasPrimeiraFolha = RadioButton3->isChecked();
    return r;
}

void TF_RelBalancete::B_VisualizaClick(QObject* Sender) {
    TF_Print_Form5::B_VisualizaClick(Sender);
    // Both checks end the action before any query runs, and the company check also places the
    // register for the header.
    VerificaEmpresa();
    VerificaPeriodo();

    const TrialBalanceRunOptions options{DBLookupComboBox1->currentText(), CheckBox1->isChecked(),
                                         CheckBox2->isChecked()};
    try {
        const trial_balance::TrialBalanceRequest request = Request();
        RunTrialBalanceReport(
            Statements, Layout, Q_Impressao, request, options,
            [&](TppReport& report, const trial_balance::TrialBalanceResult& result) {
                // A preview doesn't report pages sent, so the final page stays the number on the
                // last footer produced while it was shown.
                if (Sender == B_Visualiza) {
                    report.SetDeviceScreen();
                    // A double click or Enter on an account's line opens its ledger.
                    AttachLedgerDrillDown(report, request, this);
                    // The drill-down is removed by a destructor, so it also goes when Preview
                    // throws. The report object is reused by later runs, which would otherwise
                    // keep a handler tied to this request.
                    struct Detach {
                        TppReport& r;
                        ~Detach() { DetachLedgerDrillDown(r); }
                    } detach{report};
                    Preview(Sender, &report);
                } else if (Sender == B_Imprime) {
                    report.SetDevicePrinter();
                    report.Print();
                    // The pages are laid out before the print dialog shows: only what really
                    // went to the printer counts (nothing when cancelled, the end of a range).
                    Layout.PagesSent(report.LastPageOutput);
                } else {
                    // The report outlives the run and may still hold the page of an earlier print;
                    // without the reset, a cancelled export would count those pages as its own.
                    report.LastPageOutput = 0;
                    // The workbook of this run: outlined rows and the sheet with the check.
                    WorkbookExtras = [request, result](TSpreadsheetWriter& xls, TDataSet& rows) {
                        // Request and result are held by value, because WorkbookExtras is a member
                        // and remains after this method has returned. The time is taken when the
                        // workbook is decorated.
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
        // Only faults in the input are turned into a message here; other exceptions pass on to the
        // caller. Abort also keeps the page write-back below from running.
        MessageDlg(e.Message(), mtError, mbOK);
        MemoFilial->setFocus();
        Abort();
    }

    // Saving needs both the book's numbering and the wish to record it. A final page of 0 means no
    // page went out, and writing it would restart the book's count.
    if (CheckBox2->isChecked() && CheckBox3->isChecked() && Layout.PaginaFinal() > 0)
        writeLastPage();
}

// Stores the final page number in the book's configuration, then in the row held in memory. That
// order matters: when the update fails the exception leaves before the second step, so memory
// still agrees with the database.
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
    // This is the printed number, offset included: a book at page 120 with eight pages sent is
    // stored as 128.
    update.ParamByName(QStringLiteral("ULTIMA_PAGINA")).SetAsFloat(Layout.PaginaFinal());
    update.ParamByName(QStringLiteral("EMPRESA"))
        .SetAsFloat(Q_Impressao.FieldByName(QStringLiteral("CODIGO_EMPRESA")).AsFloat());
    // The key comes from the row that supplied the offset, not from the month and year boxes, so
    // the update hits that row even if its start date is not the first day of the month shown.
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

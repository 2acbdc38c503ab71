// The report preview window.
#include "forms/U_Preview.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QScrollBar>
#include <QVBoxLayout>

#include "forms/NumEdit.h"
#include "platform/report/Report.h"
#include "platform/ui/Application.h"

// Shows a report in a maximized modal window with paging, zoom and print controls. The constructor
// builds the controls and binds their events; Execute hands the report to the viewer and then
// shows the window. Generation is started by the page box receiving the focus, and Executed keeps
// it to one successful run per showing. Page numbers travel both ways: leaving the box or pressing
// Enter sends its number to the viewer, and the viewer's PageChange writes the current page back.
// Keys pressed in the page box also scroll the viewer, which is why the focus is returned there
// after a zoom choice.
TF_Preview* F_Preview = nullptr;

namespace {

// The position of each text is the case number used in AdrockComboBox1Change, so reordering or
// inserting an item means changing that switch as well. The texts are UTF-8 and are decoded with
// fromUtf8 both when the list is filled and when it is searched.
const char* const kZoomItems[] = {"Largura da Página",
                                  "Página Inteira",
                                  "Tamanho Normal",
                                  "10%",
                                  "25%",
                                  "50%",
                                  "75%",
                                  "100%",
                                  "150%"};

// Builds one 25 by 25 button at a horizontal position inside its parent; the caller adds the
// caption, and the click handler is bound later. The positions used, 7, 34, 98 and 125, leave the
// gap from 59 to 98 for the page box.
TSpeedButton* pagingButton(QWidget* parent, const QString& name, int left, const QString& hint) {
    auto* b = new TSpeedButton(parent);
    b->setObjectName(name);
    b->SetHint(hint);
    b->setGeometry(left, 20, 25, 25);
    return b;
}

}  // namespace

// Creates the controls first and binds the handlers afterwards, so that setting initial values
// does not run them. Each control has the window or one of its panels as parent, and Qt deletes it
// with that parent.
TF_Preview::TF_Preview(QWidget* owner) : TForm(owner) {
    setObjectName(QStringLiteral("F_Preview"));
    SetCaption(QStringLiteral("Visualização"));
    setFont(MsSansSerif());
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    resize(979, 692);
    // The size set above is the one the window takes when the user restores it from the maximized
    // state.
    setWindowState(Qt::WindowMaximized);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    ToolBar1 = new TToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->ButtonHeight = 50;
    ToolBar1->ButtonWidth = 87;
    ToolBar1->setFixedHeight(55);
    B_Sair = new TSpeedButton(ToolBar1, QStringLiteral("&Sair"));
    B_Sair->setObjectName(QStringLiteral("B_Sair"));
    B_Sair->SetHint(QStringLiteral("Fechar a janela"));
    B_Sair->setFixedSize(65, 50);
    B_Imprime = new TSpeedButton(ToolBar1, QStringLiteral("&Imprime"));
    B_Imprime->setObjectName(QStringLiteral("B_Imprime"));
    B_Imprime->SetHint(QStringLiteral("Imprimir o relatório"));
    B_Imprime->setFixedSize(65, 50);
    ToolBar1->Add(B_Sair);
    ToolBar1->Add(B_Imprime);
    ToolButton7 = ToolBar1->AddDivider(8, QStringLiteral("ToolButton7"));

    Panel4 = new TPanel(ToolBar1);
    Panel4->setObjectName(QStringLiteral("Panel4"));
    Panel4->setFixedSize(543, 50);
    ToolBar1->Add(Panel4);

    Panel2 = new TPanel(Panel4);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setGeometry(0, 0, 155, 49);
    Panel2->setFrameShape(QFrame::Panel);
    Panel2->setFrameShadow(QFrame::Sunken);
    Label2 = new QLabel(QStringLiteral("Paginação"), Panel2);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setStyleSheet(QStringLiteral("color: navy"));
    Label2->move(7, 3);
    SpeedButton3 =
        pagingButton(Panel2, QStringLiteral("SpeedButton3"), 7, QStringLiteral("Primeira página"));
    SpeedButton4 =
        pagingButton(Panel2, QStringLiteral("SpeedButton4"), 34, QStringLiteral("Página anterior"));
    SpeedButton3->SetCaption(QStringLiteral("|<"));
    SpeedButton4->SetCaption(QStringLiteral("<"));
    NumEdit1 = new TNumEdit(Panel2);
    NumEdit1->setObjectName(QStringLiteral("NumEdit1"));
    NumEdit1->setGeometry(61, 19, 34, 24);
    NumEdit1->SetAlignment(Qt::AlignHCenter);
    // Without decimals the box refuses a separator, so only whole page numbers can be typed. No
    // range is set either: NumEdit1Exit corrects a number that is out of bounds.
    NumEdit1->SetDecimals(0);
    NumEdit1->SetShowSeparator(true);
    NumEdit1->SetValue(1);
    QFont bold = MsSansSerif(true);
    bold.setPixelSize(13);
    NumEdit1->setFont(bold);
    NumEdit1->setToolTip(QStringLiteral("Ir para a página ..."));
    SpeedButton5 =
        pagingButton(Panel2, QStringLiteral("SpeedButton5"), 98, QStringLiteral("Próxima página"));
    SpeedButton6 =
        pagingButton(Panel2, QStringLiteral("SpeedButton6"), 125, QStringLiteral("Última página"));
    SpeedButton5->SetCaption(QStringLiteral(">"));
    SpeedButton6->SetCaption(QStringLiteral(">|"));

    Panel3 = new TPanel(Panel4);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setGeometry(158, 0, 138, 49);
    Panel3->setFrameShape(QFrame::Panel);
    Panel3->setFrameShadow(QFrame::Sunken);
    Label3 = new QLabel(QStringLiteral("Zoom"), Panel3);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setStyleSheet(QStringLiteral("color: navy"));
    Label3->move(7, 3);
    AdrockComboBox1 = new QComboBox(Panel3);
    AdrockComboBox1->setObjectName(QStringLiteral("AdrockComboBox1"));
    AdrockComboBox1->setGeometry(7, 21, 124, 21);
    AdrockComboBox1->setToolTip(QStringLiteral("Zoom"));
    // Adding the first item already makes it current and emits currentIndexChanged; the handler is
    // connected further down and therefore does not run for it.
    for (const char* item : kZoomItems) AdrockComboBox1->addItem(QString::fromUtf8(item));

    ppViewer1 = new TppViewer(this);
    ppViewer1->setObjectName(QStringLiteral("ppViewer1"));
    ppViewer1->DeadSpace = 30;
    // Agrees with the first zoom item, which is the one FormShow selects.
    ppViewer1->SetZoomSetting(zsPageWidth);

    Panel1 = new TPanel(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(15);
    L_Status = new QLabel(QStringLiteral("..."), Panel1);
    L_Status->setObjectName(QStringLiteral("L_Status"));
    L_Status->setFont(MsSansSerif(true));
    L_Status->move(11, 0);
    L_Status->resize(900, 15);

    layout->addWidget(ToolBar1);
    // The stretch factor gives the viewer all the height that the fixed toolbar and status panel
    // leave.
    layout->addWidget(ppViewer1, 1);
    layout->addWidget(Panel1);

    PopupMenu1 = new TPopupMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Imprime1 = PopupMenu1->Add(QStringLiteral("Imprime"), QKeySequence(Qt::CTRL | Qt::Key_P),
                               QStringLiteral("Imprime1"));
    PopupMenu1->Add(QStringLiteral("-"), {}, QStringLiteral("N1"));
    Irparapgina1 =
        PopupMenu1->Add(QStringLiteral("Ir para página ..."), QKeySequence(Qt::CTRL | Qt::Key_G),
                        QStringLiteral("Irparapgina1"));
    Zoom1 = PopupMenu1->Add(QStringLiteral("Zoom"), QKeySequence(Qt::CTRL | Qt::Key_Z),
                            QStringLiteral("Zoom1"));
    PopupMenu1->Add(QStringLiteral("-"), {}, QStringLiteral("N3"));
    Sair1 = PopupMenu1->Add(QStringLiteral("Sair"), QKeySequence(Qt::Key_Escape),
                            QStringLiteral("Sair1"));

    // Bindings.
    B_Sair->OnClick = [this](QObject* s) { B_SairClick(s); };
    B_Imprime->OnClick = [this](QObject* s) { B_ImprimeClick(s); };
    SpeedButton3->OnClick = [this](QObject* s) { SpeedButton3Click(s); };
    SpeedButton4->OnClick = [this](QObject* s) { SpeedButton4Click(s); };
    SpeedButton5->OnClick = [this](QObject* s) { SpeedButton5Click(s); };
    SpeedButton6->OnClick = [this](QObject* s) { SpeedButton6Click(s); };
    // The menu entry presses the toolbar button instead of calling the handler, so both share one
    // path.
    Imprime1->OnClick = [this](QObject*) { B_Imprime->Click(); };
    // Taking the focus makes the box select its number, ready to be overtyped. The shortcut reason
    // also lets NumEdit1Enter retry a generation that failed.
    Irparapgina1->OnClick = [this](QObject*) { NumEdit1->setFocus(Qt::ShortcutFocusReason); };
    Zoom1->OnClick = [this](QObject*) { AdrockComboBox1->setFocus(Qt::ShortcutFocusReason); };
    Sair1->OnClick = [this](QObject*) { B_Sair->Click(); };
    // Emitted only when the index changes, so choosing the current item again does nothing.
    connect(AdrockComboBox1, &QComboBox::currentIndexChanged, this,
            Guarded([this](int) { AdrockComboBox1Change(AdrockComboBox1); }));
    connect(ppViewer1, &TppViewer::PageChange, this,
            Guarded([this] { ppViewer1PageChange(ppViewer1); }));
    connect(ppViewer1, &TppViewer::StatusChange, this,
            Guarded([this] { ppViewer1StatusChange(ppViewer1); }));
    NumEdit1->OnEnter = [this](QObject* s) { NumEdit1Enter(s); };
    NumEdit1->OnExit = [this](QObject* s) { NumEdit1Exit(s); };
    // The filter sees an event before the box does; eventFilter depends on this to note the focus
    // reason before OnEnter runs.
    NumEdit1->installEventFilter(this);

    // The page box is the first control that takes the focus.
    setTabOrder(NumEdit1, AdrockComboBox1);
    // No report is set yet, so an OnEnter raised now would return without generating anything.
    NumEdit1->setFocus();
    Created();
}

TF_Preview::~TF_Preview() {
    // Detaches the report while the viewer still exists, since the base class destructors delete
    // the child controls after this body. The report itself is not deleted here.
    if (ppViewer1) ppViewer1->SetReport(nullptr);
}

// The report must be set before the window is shown, because NumEdit1Enter does nothing when the
// viewer has none. The call returns when the modal window closes, and the report stays set in the
// viewer until another Execute or the destructor changes it.
void TF_Preview::Execute(TppReport* Report) {
    ppViewer1->SetReport(Report);
    ShowModal();
}

// Clears both flags so that every showing generates the report again, even when the same window is
// reused.
void TF_Preview::FormShow() {
    Executed = false;
    m_generationFailed = false;
    // Without the blocker, resetting the list could run AdrockComboBox1Change, which changes the
    // zoom and moves the focus to the page box.
    const QSignalBlocker block(AdrockComboBox1);
    AdrockComboBox1->setCurrentIndex(0);
}

bool TF_Preview::eventFilter(QObject* watched, QEvent* event) {
    if (watched == NumEdit1) {
        switch (event->type()) {
            // Qt sends this event first to ask whether the focused control wants the key for
            // itself. Ignoring it and returning true keeps the box from claiming the key, so it
            // goes on to the menu's shortcut.
            case QEvent::ShortcutOverride: {
                // The menu's shortcuts win over the edit box's own (Ctrl+Z is its undo).
                auto* key = static_cast<QKeyEvent*>(event);
                const QKeySequence pressed(key->keyCombination());
                for (TMenuItem* item : {Imprime1, Irparapgina1, Zoom1, Sair1})
                    if (item->ShortCut() == pressed) {
                        event->ignore();
                        return true;
                    }
                break;
            }
            case QEvent::KeyPress: {
                auto* key = static_cast<QKeyEvent*>(event);
                Guard([&] { NumEdit1KeyDown(NumEdit1, key->key(), key->modifiers()); });
                break;  // not consumed: the box sees the key as well
            }
            case QEvent::FocusIn:
                // Recorded before the box handles the event, whose OnEnter leads to NumEdit1Enter,
                // where the reason is read.
                m_pageBoxFocusReason = static_cast<QFocusEvent*>(event)->reason();
                break;
            default:
                break;
        }
    }
    return TForm::eventFilter(watched, event);
}

// Generates the report on the first focus of a showing. A failure leaves Executed false, so a
// later focus can try again.
void TF_Preview::NumEdit1Enter(QObject*) {
    if (Executed) return;
    // A generation that failed is tried again when the user comes back to the page box,
    // not when the focus merely returns with the window (as it does when the error window
    // that reported the failure closes), which would report it again at once.
    if (m_generationFailed && m_pageBoxFocusReason == Qt::ActiveWindowFocusReason) return;
    TppReport* report = ppViewer1->Report();
    if (!report) return;
    // Set before the generation starts, so that the page box regaining the focus while it runs,
    // for example after another window closes, does not start a second one.
    Executed = true;
    try {
        report->PrintToDevices();
    } catch (...) {
        // Rethrown after the flags are set, so the error still reaches the Guard around OnEnter in
        // the page box.
        Executed = false;
        m_generationFailed = true;
        throw;
    }
    m_generationFailed = false;
}

// Runs both when the box loses the focus and when Enter is pressed in it, where the focus stays.
void TF_Preview::NumEdit1Exit(QObject*) {
    // Going through text turns a number too large for an int into 0 instead of an overflowed
    // value: 3000000000 does not fit in 32 bits, so toInt returns 0.
    ppViewer1->GotoPage(QString::number(static_cast<long long>(NumEdit1->Value())).toInt());
    // A page beyond the last (or before the first) shows the page the viewer went to.
    if (ppViewer1->PageCount() > 0) NumEdit1->SetValue(ppViewer1->AbsolutePageNo());
}

// Scrolls or pages the viewer while the focus stays in the page box. The box receives the same key
// afterwards, so Left, Right, Home and End move its caret as well.
void TF_Preview::NumEdit1KeyDown(QObject* Sender, int Key, Qt::KeyboardModifiers Shift) {
    QScrollBar* v = ppViewer1->verticalScrollBar();
    QScrollBar* h = ppViewer1->horizontalScrollBar();
    // Keeps only Shift, Ctrl and Alt, so the keypad flag does not spoil the comparisons below.
    // They ask for Ctrl alone: Ctrl+End goes to the last page, while Ctrl+Shift+End only scrolls
    // down.
    const Qt::KeyboardModifiers mods =
        Shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    switch (Key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            NumEdit1Exit(Sender);
            break;
        case Qt::Key_PageUp:
            // Scrolls within the page until its top is reached and only then turns back. The
            // scroll bar limits the value: from 30 with a step of 20, the target of -170 becomes
            // 0.
            if (v->value() != 0) {
                v->setValue(v->value() - 10 * v->singleStep());
            } else {
                ppViewer1->PriorPage();
                // Continues from the bottom of the previous page; the maximum is read after the
                // page change.
                v->setValue(v->maximum());
            }
            break;
        case Qt::Key_PageDown:
            // The mirror of PageUp: at the bottom the next page opens at its top. When the whole
            // page is visible the maximum is 0, so each press turns a page.
            if (v->value() != v->maximum()) {
                v->setValue(v->value() + 10 * v->singleStep());
            } else {
                ppViewer1->NextPage();
                v->setValue(0);
            }
            break;
        case Qt::Key_End:
            if (mods == Qt::ControlModifier)
                ppViewer1->LastPage();
            else
                v->setValue(v->maximum());
            break;
        case Qt::Key_Home:
            if (mods == Qt::ControlModifier)
                ppViewer1->FirstPage();
            else
                v->setValue(0);
            break;
        case Qt::Key_Left:
            h->setValue(h->value() - h->singleStep());
            break;
        case Qt::Key_Right:
            h->setValue(h->value() + h->singleStep());
            break;
        case Qt::Key_Up:
            v->setValue(v->value() - v->singleStep());
            break;
        case Qt::Key_Down:
            v->setValue(v->value() + v->singleStep());
            break;
        default:
            break;
    }
}

// SetValue does not raise OnExit, so writing the number here does not send the viewer to a page
// again.
void TF_Preview::ppViewer1PageChange(QObject*) { NumEdit1->SetValue(ppViewer1->AbsolutePageNo()); }

void TF_Preview::ppViewer1StatusChange(QObject*) { L_Status->setText(ppViewer1->Status()); }

// The paging buttons leave the page box alone; its number follows through the viewer's PageChange.
void TF_Preview::SpeedButton3Click(QObject*) { ppViewer1->FirstPage(); }
void TF_Preview::SpeedButton4Click(QObject*) { ppViewer1->PriorPage(); }
void TF_Preview::SpeedButton5Click(QObject*) { ppViewer1->NextPage(); }
void TF_Preview::SpeedButton6Click(QObject*) { ppViewer1->LastPage(); }

// Finds the chosen text in kZoomItems and switches on its position. A text that is not found
// leaves match at -1 and the zoom unchanged.
void TF_Preview::AdrockComboBox1Change(QObject*) {
    const QString text = AdrockComboBox1->currentText();
    int match = -1;
    for (int i = 0; i < int(std::size(kZoomItems)); ++i)
        if (text == QString::fromUtf8(kZoomItems[i])) {
            match = i;
            break;
        }
    switch (match) {
        case 0:
            ppViewer1->SetZoomSetting(zsPageWidth);
            break;
        case 1:
            ppViewer1->SetZoomSetting(zsWholePage);
            break;
        // Has the same effect as the "100%" item in case 7.
        case 2:
            ppViewer1->SetZoomPercentage(100);
            break;
        case 3:
            ppViewer1->SetZoomPercentage(10);
            break;
        case 4:
            ppViewer1->SetZoomPercentage(25);
            break;
        case 5:
            ppViewer1->SetZoomPercentage(50);
            break;
        case 6:
            ppViewer1->SetZoomPercentage(75);
            break;
        case 7:
            ppViewer1->SetZoomPercentage(100);
            break;
        case 8:
            ppViewer1->SetZoomPercentage(150);
            break;
        default:
            break;
    }
    // Gives the keyboard back to the page box, where NumEdit1KeyDown handles scrolling. It happens
    // for an unmatched text too, and it counts as a return that may retry a failed generation.
    NumEdit1->setFocus(Qt::OtherFocusReason);
}

void TF_Preview::B_ImprimeClick(QObject*) { ppViewer1->Print(); }

// Closing ends ShowModal, and with it Execute. The Escape shortcut of Sair1 arrives here through
// the B_Sair button.
void TF_Preview::B_SairClick(QObject*) { Close(); }

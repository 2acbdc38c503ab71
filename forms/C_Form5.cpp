// The single-purpose tool window: "Sair", Esc and the Enter-key rule.
#include "forms/C_Form5.h"

#include "platform/ui/Application.h"

// Builds a sizeable window on the TF_Global_Form5 template and wires its closing. Esc fires the
// menu item Sair1, Sair1Click clicks B_Sair, and the OnClick the button holds at that moment runs;
// by default that is B_SairClick, which closes the window. A derived window that rebinds the
// button therefore changes Esc too.
TF_Single_Form5::TF_Single_Form5(QWidget* owner) : TF_Global_Form5(owner) {
    setObjectName(QStringLiteral("F_Single_Form5"));
    SetBorderIcons(true, false);
    SetBorderStyle(bsSizeable);
    // Replaces the white text colour that the base constructor has just set.
    SetFontColor(this, Qt::black);
    KeyPreview = true;

    B_Sair = new TSpeedButton(ToolBar1, QStringLiteral("&Sair"));
    B_Sair->setObjectName(QStringLiteral("B_Sair"));
    B_Sair->SetHint(QStringLiteral("Fechar a tela"));
    B_Sair->OnClick = [this](QObject* s) { B_SairClick(s); };
    ToolBar1->Add(B_Sair);

    PopupMenu3 = new TPopupMenu(this);
    PopupMenu3->setObjectName(QStringLiteral("PopupMenu3"));
    Sair1 = PopupMenu3->Add(QStringLiteral("&Sair"), QKeySequence(Qt::Key_Escape),
                            QStringLiteral("Sair1"));
    Sair1->OnClick = [this](QObject* s) { Sair1Click(s); };
}

void TF_Single_Form5::B_SairClick(QObject*) { Close(); }

void TF_Single_Form5::Sair1Click(QObject*) { B_Sair->Click(); }

void TF_Single_Form5::FormCreate() { TApplication::ProcessMessages(); }

void TF_Single_Form5::FormKeyPress(QChar& key) { EnterKeyRule(*this, key); }

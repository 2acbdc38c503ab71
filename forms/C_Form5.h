// TF_Single_Form5: the single-purpose tool window. Adds to the template the "Sair" button,
// Esc that clicks it (through the pop-up menu item Sair1) and the Enter-key rule.
#pragma once

#include "forms/C_Global_Form5.h"
#include "forms/WindowParts.h"

class TF_Single_Form5 : public TF_Global_Form5 {
    Q_OBJECT
  public:
    explicit TF_Single_Form5(QWidget* owner = nullptr);

    TSpeedButton* B_Sair;  // "&Sair", closes the window
    TPopupMenu* PopupMenu3;
    TMenuItem* Sair1;  // "&Sair", shortcut Esc: clicks B_Sair

    // Published handlers; derived windows override and call the inherited one first.
    virtual void B_SairClick(QObject* Sender);  // closes the window
    virtual void Sair1Click(QObject* Sender);   // runs whatever B_Sair's OnClick is now
    void FormCreate() override;                 // processes pending window events
    void FormKeyPress(QChar& key) override;     // the Enter-key rule
    void FormShow() override {}
    void FormDestroy() override {}
};

// TF_Global_Form5: the visual template of the module's tool windows. A white tool bar panel
// across the top (a thin white strip, the tool bar of flat buttons, a bevel line below it)
// above the client area where derived windows place their controls. No behaviour of its own.
#pragma once

#include "forms/WindowParts.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"

class TF_Global_Form5 : public TForm, public TToolBarPanel {
    Q_OBJECT
  public:
    explicit TF_Global_Form5(QWidget* owner = nullptr);

    TPanel* Panel_Separator_1;  // 1 wide, first control of the tool bar
    QWidget* ClientArea;        // below the tool bar panel; derived windows' controls go here
};

// The text colour of a window's font (the form's WindowText).
void SetFontColor(QWidget* window, const QColor& color);

// TF_Global_Form5: the visual template of the module's tool windows. A white tool bar panel
// across the top (a thin white strip, the tool bar of flat buttons, a bevel line below it)
// above the client area where derived windows place their controls. No behaviour of its own.
#pragma once

#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"

class TF_Global_Form5 : public TForm {
    Q_OBJECT
  public:
    explicit TF_Global_Form5(QWidget* owner = nullptr);

    TPanel* Panel_ToolBar;      // aligned top, 37 high, white
    TBevel* Bevel_Panel;        // bottom line of the tool bar panel, 3 high
    TPanel* Panel_TopToolBar;   // white strip of 5 above the tool bar
    TToolBar* ToolBar1;         // buttons 26 high, from the left
    TPanel* Panel_Separator_1;  // 1 wide, first control of the tool bar
    QWidget* ClientArea;        // below the tool bar panel; derived windows' controls go here
};

// The text colour of a window's font (the form's WindowText).
void SetFontColor(QWidget* window, const QColor& color);

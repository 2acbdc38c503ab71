// What the module's base windows share without sharing a class: the white tool bar across
// the top (the global and single windows, the report dialog base, the lookup dialogs) and
// the Enter-key rule of windows with key preview.
// Exported: TToolBarPanel, MakeToolBarPanel, EnterKeyRule, IsMemo.
#pragma once

#include <QChar>

#include "platform/ui/Controls.h"

class QVBoxLayout;
class QWidget;
class TForm;

// The parts of the tool bar panel, named as the windows name them. A window with the bar
// derives from this as well, so the parts are its components.
struct TToolBarPanel {
    TPanel* Panel_ToolBar = nullptr;     // aligned top, 37 high, white
    TPanel* Panel_TopToolBar = nullptr;  // white strip of 5 above the tool bar
    TToolBar* ToolBar1 = nullptr;        // buttons 26 high, from the left, on white
    TBevel* Bevel_Panel = nullptr;       // bottom line of the panel, 3 high

  protected:
    // Builds the panel in WINDOW and the window's vertical layout (no margins, no spacing)
    // with the panel as its first row; returns that layout for the rows below. The window
    // adds its buttons to ToolBar1.
    QVBoxLayout* MakeToolBarPanel(QWidget* window);
    // A 65 x 26 flat button named NAME at the end of ToolBar1.
    TSpeedButton* AddButton(const char* name, const QString& caption, const QString& hint = {});
};

// The Enter-key rule of windows with key preview: Enter in a data grid (or a control inside
// one) moves its selected column one to the right, wrapping to 0 after the last, and still
// reaches the grid; in a multi-line text box it reaches the box (a new line); anywhere else
// it is swallowed and the focus moves to the next control in tab order. Other keys pass
// unchanged.
void EnterKeyRule(TForm& form, QChar& key);
// Whether a control is a multi-line text box for the rule above.
bool IsMemo(const QWidget* control);

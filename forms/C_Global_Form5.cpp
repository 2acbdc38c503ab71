// The visual template of the tool windows.
#include "forms/C_Global_Form5.h"

#include <QVBoxLayout>

// Lays out the empty window template: MakeToolBarPanel creates the tool bar and the form's layout,
// then the separator goes into the bar and ClientArea takes the remaining height. SetFontColor
// changes two roles on a copy of the palette, so the window's other colours stay.
void SetFontColor(QWidget* window, const QColor& color) {
    QPalette p = window->palette();
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::Text, color);
    window->setPalette(p);
}

TF_Global_Form5::TF_Global_Form5(QWidget* owner) : TForm(owner) {
    setObjectName(QStringLiteral("F_Global_Form5"));
    SetCaption(QStringLiteral("<Inserir um Título>"));
    SetBorderIcons(true, true);
    SetBorderStyle(bsSingle);
    SetClientSize(398, 210);
    Position = poScreenCenter;
    setFont(MsSansSerif());
    SetFontColor(this, Qt::white);

    // Must come before the first use of ToolBar1.
    QVBoxLayout* formLayout = MakeToolBarPanel(this);

    Panel_Separator_1 = new TPanel(ToolBar1, Qt::white);
    Panel_Separator_1->setObjectName(QStringLiteral("Panel_Separator_1"));
    Panel_Separator_1->setFixedSize(1, 26);
    ToolBar1->Add(Panel_Separator_1);

    ClientArea = new QWidget(this);
    ClientArea->setObjectName(QStringLiteral("ClientArea"));
    formLayout->addWidget(ClientArea, 1);
}

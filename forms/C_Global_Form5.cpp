// The visual template of the tool windows.
#include "forms/C_Global_Form5.h"

#include <QVBoxLayout>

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

    auto* formLayout = new QVBoxLayout(this);
    formLayout->setContentsMargins(0, 0, 0, 0);
    formLayout->setSpacing(0);

    Panel_ToolBar = new TPanel(this, Qt::white);
    Panel_ToolBar->setObjectName(QStringLiteral("Panel_ToolBar"));
    Panel_ToolBar->setFixedHeight(37);
    auto* barLayout = new QVBoxLayout(Panel_ToolBar);
    barLayout->setContentsMargins(0, 0, 0, 0);
    barLayout->setSpacing(0);

    Panel_TopToolBar = new TPanel(Panel_ToolBar, Qt::white);
    Panel_TopToolBar->setObjectName(QStringLiteral("Panel_TopToolBar"));
    Panel_TopToolBar->setFixedHeight(5);

    ToolBar1 = new TToolBar(Panel_ToolBar);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->ButtonHeight = 26;
    ToolBar1->ButtonWidth = 70;
    ToolBar1->setFixedHeight(29);  // 30 in the design, overlapping the bevel by one pixel
    ToolBar1->setAutoFillBackground(true);
    QPalette white = ToolBar1->palette();
    white.setColor(QPalette::Window, Qt::white);
    ToolBar1->setPalette(white);

    Bevel_Panel = new TBevel(Panel_ToolBar);
    Bevel_Panel->setObjectName(QStringLiteral("Bevel_Panel"));
    Bevel_Panel->setFixedHeight(3);

    barLayout->addWidget(Panel_TopToolBar);
    barLayout->addWidget(ToolBar1);
    barLayout->addWidget(Bevel_Panel);

    Panel_Separator_1 = new TPanel(ToolBar1, Qt::white);
    Panel_Separator_1->setObjectName(QStringLiteral("Panel_Separator_1"));
    Panel_Separator_1->setFixedSize(1, 26);
    ToolBar1->Add(Panel_Separator_1);

    ClientArea = new QWidget(this);
    ClientArea->setObjectName(QStringLiteral("ClientArea"));
    formLayout->addWidget(Panel_ToolBar);
    formLayout->addWidget(ClientArea, 1);
}

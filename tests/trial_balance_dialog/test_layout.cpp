// Places, sizes and readability of the module's windows, read from the shown widgets: each
// control where its window's design puts it, every caption inside its box in the window's
// own font, no two visible controls over each other, and the windows centred on the
// screen at a fixed size where the design says so.
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QScreen>
#include <QStyleOptionButton>
#include <QToolButton>

#include "DialogFixture.h"
#include "errors/U_Erro.h"
#include "errors/U_ProcessarContabilizacaoInconsistencia.h"
#include "forms/C_Print_Form5.h"
#include "lookup/C_PesquisaGlobal.h"
#include "lookup/C_PesquisaGlobal2.h"
#include "lookup/C_PesquisaGlobal5Report.h"

using namespace dlgtest;

namespace {

// A control's place as the window's design gives it: left, top, width and height in pixels
// from the top-left of the window's client area, or of the named container (a group box or
// a panel); -1 where the design leaves the value to the control.
struct Place {
    // Looked up as the widget's objectName, and repeated in the failure trace as "window.control".
    const char* name;
    const char* relativeTo;  // "" for the client area
    // Only width and height may be left open with -1. The left and top values are compared as they
    // stand, so every entry needs a real position.
    int left, top, width, height;
};

// Turns a design name into a widget. An empty name gives the window itself, which is how an empty
// relativeTo comes to mean the client area. The search goes down through nested containers, so a
// control inside two group boxes is found by its name alone. An unknown name gives null, which the
// caller has to check.
QWidget* child(QWidget* window, const char* name) {
    if (!*name) return window;
    return window->findChild<QWidget*>(QString::fromLatin1(name));
}

// Compares each listed control with its design and goes on after a wrong number, so one run shows
// every misplaced control up to the first missing one. A missing widget ends this helper through
// ASSERT_NE, leaving the later entries unchecked, but the calling test continues.
void expectPlaces(QWidget* window, std::initializer_list<Place> places) {
    for (const Place& p : places) {
        SCOPED_TRACE(std::string(window->objectName().toStdString()) + "." + p.name);
        QWidget* w = child(window, p.name);
        QWidget* origin = child(window, p.relativeTo);
        ASSERT_NE(w, nullptr);
        ASSERT_NE(origin, nullptr);
        // mapTo adds up the offsets from parent to parent, so the origin has to be an ancestor of
        // the control. Edit1 is at (8, 38) in GroupBox2, which is at (24, 245) in GroupBox1,
        // itself at (25, 187): from the client area that makes (57, 470).
        const QPoint at = w->mapTo(origin, QPoint(0, 0));
        EXPECT_EQ(at.x(), p.left);
        EXPECT_EQ(at.y(), p.top);
        if (p.width >= 0) {
            EXPECT_EQ(w->width(), p.width);
        }
        if (p.height >= 0) {
            EXPECT_EQ(w->height(), p.height);
        }
    }
}

QString shownText(QString text) {
    // The accelerator's "&" is not drawn; "&&" is one "&".
    text.replace(QLatin1String("&&"), QStringLiteral("\x01"));
    // The order matters: the doubled marks are already parked as \x01, so only accelerator marks
    // are removed here. "P&&L &Total" becomes "P\x01L &Total", then "P\x01L Total", then "P&L
    // Total". Removing first would lose the "&" that is really drawn.
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

// Widgets whose inside is the control's own business (scroll bars of a memo, the edit of a
// combo box) and that count as one control.
bool isLeafControl(QWidget* w) {
    // The base classes bring in their descendants: QAbstractButton covers check boxes, radio
    // buttons and tool buttons, and QAbstractScrollArea covers multi-line edits and lists. A group
    // box is left out on purpose, since the controls inside it must still be compared with one
    // another.
    return qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w) ||
           qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) ||
           qobject_cast<QAbstractScrollArea*>(w) || qobject_cast<QAbstractSpinBox*>(w);
}

// A group box plays both parts in the overlap check: it takes up room among its siblings and is
// also a container to look into. Any other non-leaf widget, such as a plain panel, is only looked
// into.
bool isControl(QWidget* w) { return isLeafControl(w) || qobject_cast<QGroupBox*>(w); }

// Every caption of a label, check box, radio button, button or group box fits its box,
// measured with the control's own font.
void expectCaptionsFit(QWidget* window) {
    const auto widgets = window->findChildren<QWidget*>();
    int checked = 0;
    for (QWidget* w : widgets) {
        // isVisibleTo also rules out a control whose container is hidden, so optional controls are
        // measured only if the test has shown them first. The "qt_" names belong to helper widgets
        // that Qt creates itself.
        if (!w->isVisibleTo(window) || w->objectName().startsWith(QLatin1String("qt_"))) continue;
        const QFontMetrics fm(w->font());
        const std::string name =
            window->objectName().toStdString() + "." +
            (w->objectName().isEmpty() ? std::string(w->metaObject()->className())
                                       : w->objectName().toStdString());
        if (auto* label = qobject_cast<QLabel*>(w)) {
            if (label->text().isEmpty()) continue;  // a picture
            // contentsRect leaves out the label's frame and margins, so the text is held to the
            // room it can really be drawn in.
            const QRect box = label->contentsRect();
            if (label->wordWrap()) {
                // The text is wrapped at the width of the box, so a caption that is too long shows
                // up as extra lines and therefore as too much height.
                const QRect needed = fm.boundingRect(box, Qt::TextWordWrap, label->text());
                EXPECT_LE(needed.height(), box.height()) << name;
            } else {
                // Measured as written, without shownText: a QLabel draws "&" literally unless it
                // has a buddy.
                EXPECT_LE(fm.horizontalAdvance(label->text()), box.width())
                    << name << " \"" << label->text().toStdString() << "\"";
                EXPECT_LE(fm.height(), box.height()) << name;
            }
            ++checked;
        } else if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
            // The caption's room is what the style leaves beside the indicator.
            auto* button = static_cast<QAbstractButton*>(w);
            // initFrom takes the rectangle, state and font metrics from the widget but knows
            // nothing of a button's caption, which is why the text is set separately.
            QStyleOptionButton option;
            option.initFrom(button);
            option.text = button->text();
            const bool radio = qobject_cast<QRadioButton*>(w) != nullptr;
            // If the style spends 20 pixels of a 120-pixel check box on the indicator and its gap,
            // the caption has to fit in the remaining 100. Comparing with the full width would let
            // a clipped caption pass.
            const QRect room = w->style()->subElementRect(
                radio ? QStyle::SE_RadioButtonContents : QStyle::SE_CheckBoxContents, &option, w);
            EXPECT_LE(fm.horizontalAdvance(shownText(button->text())), room.width())
                << name << " \"" << button->text().toStdString() << "\"";
            EXPECT_LE(fm.height(), w->height()) << name;
            ++checked;
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            // Check boxes and radio buttons are abstract buttons too, so their branch has to come
            // before this one; here the whole width counts as room. A button without text, showing
            // only a picture, has nothing to measure.
            if (button->text().isEmpty()) continue;
            EXPECT_LE(fm.horizontalAdvance(shownText(button->text())), button->width())
                << name << " \"" << button->text().toStdString() << "\"";
            ++checked;
        } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
            EXPECT_LE(fm.horizontalAdvance(shownText(group->title())), group->width()) << name;
            ++checked;
        }
    }
    // Guards against an empty pass: if every widget were skipped above, no expectation would have
    // run and the check would succeed without measuring anything.
    EXPECT_GT(checked, 0) << "no captions in " << window->objectName().toStdString();
}

// No two visible controls of one container cover each other, except the pairs the design
// lays one over the other.
void expectNoOverlaps(QWidget* window, const QStringList& designedOverlaps = {}) {
    // The window and every non-leaf descendant, at any depth, are examined one by one. Leaf
    // controls are not containers here, so their direct children are not compared with each other.
    std::vector<QWidget*> containers{window};
    for (QWidget* w : window->findChildren<QWidget*>())
        if (!isLeafControl(w)) containers.push_back(w);
    // Comparison stays within one container because geometry() is relative to the parent;
    // rectangles from different parents have no common origin. It also keeps a group box from
    // being reported against the controls it holds.
    for (QWidget* container : containers) {
        std::vector<QWidget*> controls;
        // children() gives direct children only and includes objects that are not widgets, such as
        // layouts, hence the null test after the cast. An excepted name drops that control from
        // every pair, not from a single one.
        for (QObject* o : container->children()) {
            auto* w = qobject_cast<QWidget*>(o);
            if (w && w->isVisibleTo(window) && isControl(w) &&
                !w->objectName().startsWith(QLatin1String("qt_")) &&
                !designedOverlaps.contains(w->objectName()))
                controls.push_back(w);
        }
        // Starting j at i + 1 takes each pair once and never a control with itself. Touching edges
        // are no overlap: a button at x 0 with width 65 covers columns 0 to 64, and its neighbour
        // starts at 65.
        for (size_t i = 0; i < controls.size(); ++i)
            for (size_t j = i + 1; j < controls.size(); ++j)
                EXPECT_FALSE(controls[i]->geometry().intersects(controls[j]->geometry()))
                    << window->objectName().toStdString() << ": "
                    << controls[i]->objectName().toStdString() << " and "
                    << controls[j]->objectName().toStdString() << " overlap";
    }
}

// Position and size are dependable only once the window is exposed and its pending events have
// run, so call this before reading any geometry. If the window is never exposed, the assertion
// ends this helper only and the caller carries on.
void showAndWait(QWidget* window) {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QApplication::processEvents();
}

// Measures the client area, since geometry() leaves out the frame, against the part of the screen
// not taken by task bars. One pixel of difference is allowed because centres are whole numbers: on
// a screen 1920 wide the centre is 959, and a window 481 wide has its centre at 959 or 960 when
// placed at 719 or 720.
void expectCentred(QWidget* window) {
    const QRect screen = window->screen()->availableGeometry();
    EXPECT_LE(std::abs(window->geometry().center().x() - screen.center().x()), 1)
        << window->objectName().toStdString();
    EXPECT_LE(std::abs(window->geometry().center().y() - screen.center().y()), 1)
        << window->objectName().toStdString();
}

}  // namespace

TEST_F(DialogTest, TrialBalanceDialogControlsAtTheirPlacesAndReadable) {
    openDatabase(Data::Demo);
    setCurrentCompany(1);
    openDialog();
    // Every optional control shown: the numbering labels, the filter and the level boxes.
    for (QCheckBox* box : {dialog->CheckBox2, dialog->CheckBox4, dialog->CheckBox8}) click(box);
    // The caption and overlap helpers skip hidden controls silently, so without this condition the
    // test could pass with the optional fields never measured.
    ASSERT_TRUE(dialog->Label5->isVisible() && dialog->Edit2->isVisible() &&
                dialog->NumEdit1->isVisible());
    EXPECT_EQ(dialog->size(), QSize(508, 541));
    // The tool bar buttons start at 0, 65, 130 and 195 with a width of 65 each, so they touch
    // without a gap.
    expectPlaces(dialog, {
                             {"B_Visualiza", "", 0, 5, 65, 26},
                             {"B_Imprime", "", 65, 5, 65, 26},
                             {"B_Exportar", "", 130, 5, 65, 26},
                             {"B_Sair", "", 195, 5, 65, 26},  // the hidden "Envia" takes no room
                             {"Label1", "", 47, 70, -1, -1},
                             {"DBLookupComboBox1", "", 93, 66, 356, -1},
                             {"Label2", "", 68, 94, -1, -1},
                             {"MemoFilial", "", 93, 91, 73, 59},
                             {"b_filial", "", 169, 92, 21, 21},
                             {"Label4", "", 68, 158, -1, -1},
                             {"NumEdit3", "", 93, 154, 23, -1},
                             {"Label21", "", 125, 158, -1, -1},
                             {"NumEdit2", "", 149, 154, 43, -1},
                             {"GroupBox1", "", 25, 187, 457, 329},
                             {"CheckBox8", "GroupBox1", 24, 21, -1, -1},
                             {"Edit2", "GroupBox1", 137, 18, 95, -1},
                             {"CheckBox4", "GroupBox1", 24, 44, -1, -1},
                             {"NumEdit1", "GroupBox1", 138, 41, 25, -1},
                             {"CheckBox6", "GroupBox1", 24, 68, -1, -1},
                             {"CheckBox1", "GroupBox1", 24, 91, -1, -1},
                             {"CheckBox5", "GroupBox1", 24, 115, -1, -1},
                             {"CheckBox2", "GroupBox1", 24, 140, -1, -1},
                             {"Label6", "GroupBox1", 67, 161, -1, -1},
                             {"Label5", "GroupBox1", 115, 161, -1, -1},
                             {"Label7", "GroupBox1", 48, 177, -1, -1},
                             {"Label8", "GroupBox1", 115, 177, -1, -1},
                             {"CheckBox3", "GroupBox1", 180, 171, -1, -1},
                             {"RadioButton1", "GroupBox1", 23, 203, -1, -1},
                             {"RadioButton2", "GroupBox1", 180, 203, -1, -1},
                             {"CheckBox7", "GroupBox1", 24, 226, -1, -1},
                             {"GroupBox2", "GroupBox1", 24, 245, 408, 69},
                             {"RadioButton3", "GroupBox2", 10, 18, -1, -1},
                             {"RadioButton4", "GroupBox2", 138, 18, -1, -1},
                             {"Edit1", "GroupBox2", 8, 38, 391, -1},
                         });
    // Right-aligned labels end before their fields; the two numbering captions end together.
    EXPECT_LT(dialog->Label1->geometry().right(), dialog->DBLookupComboBox1->x());
    // right() is the label's last pixel column, so a label ending at 92 passes against a field
    // starting at 93. Both values are relative to the parent, so label and field need the same
    // one.
    EXPECT_LT(dialog->Label2->geometry().right(), dialog->MemoFilial->x());
    EXPECT_LT(dialog->Label4->geometry().right(), dialog->NumEdit3->x());
    EXPECT_LT(dialog->Label21->geometry().right(), dialog->NumEdit2->x());
    EXPECT_LT(dialog->Label6->geometry().right(), dialog->Label5->x());
    EXPECT_LT(dialog->Label7->geometry().right(), dialog->Label8->x());
    expectCaptionsFit(dialog);
    expectNoOverlaps(dialog);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(DialogTest, ReportDialogsOpenCentredAtAFixedSize) {
    openDatabase(Data::Demo);
    setCurrentCompany(1);
    openDialog();
    expectCentred(dialog);
    // A fixed size: the window cannot be made larger or smaller.
    EXPECT_EQ(dialog->minimumSize(), QSize(508, 541));
    EXPECT_EQ(dialog->maximumSize(), QSize(508, 541));
    // The size limits say nothing about the title bar's buttons, so their flags are read
    // separately.
    EXPECT_FALSE(dialog->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(dialog->windowFlags() & Qt::WindowMinimizeButtonHint);

    TF_Print_Form5 base;
    showAndWait(&base);
    EXPECT_EQ(base.size(), QSize(481, 199));
    EXPECT_EQ(base.minimumSize(), base.maximumSize());
    expectCentred(&base);
    // Asks for more than the limits allow: the window must stay at 481 by 199, which shows that
    // they are enforced and not merely set.
    base.resize(700, 500);
    EXPECT_EQ(base.size(), QSize(481, 199));
}

// The four forms are created together but shown and deleted one at a time, so each is measured
// before the next appears. Assertions inside the helpers return only from the helper, so the
// delete at the end of each turn is still reached.
TEST_F(DialogTest, LookupDialogsOpenWhereTheirDesignsSay) {
    openDatabase(Data::Demo);
    auto* basic = new TF_PesquisaGlobal();
    auto* second = new TF_PesquisaGlobal2();
    auto* word = new TF_PesquisaGlobal5();
    auto* report = new TF_PesquisaGlobal5Report();
    struct Case {
        TForm* form;
        QSize client;
        QPoint at;  // a designed screen position; none: centred
    } cases[] = {
        {basic, {426, 336}, {}},
        {second, {705, 440}, {}},
        {word, {540, 438}, {209, 128}},
        {report, {526, 380}, {209, 128}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form->objectName().toStdString());
        showAndWait(c.form);
        EXPECT_EQ(c.form->size(), c.client);
        // isNull is true when both coordinates are 0, so the empty {} in the table selects
        // centring and (0, 0) cannot serve as a designed position.
        if (c.at.isNull()) {
            expectCentred(c.form);
        } else {
            // pos() is the outer corner including the window frame, while size() above is the
            // client area alone.
            EXPECT_EQ(c.form->pos(), c.at);
        }
        expectCaptionsFit(c.form);
        expectNoOverlaps(c.form);
        delete c.form;
    }
}

TEST_F(DialogTest, ToolWindowsControlsAtTheirPlacesAndReadable) {
    openDatabase(Data::Demo);
    auto* error = new TF_Erro();
    // The message itself is not measured: a memo counts as a scroll area, and the caption check
    // covers only labels, buttons and group titles.
    error->Memo1->setPlainText(QStringLiteral("Uma mensagem"));
    showAndWait(error);
    expectCentred(error);
    // Image2 ends at 14 + 57 = 71, the row where Memo1 begins, so the two touch but do not
    // overlap.
    expectPlaces(error, {
                            {"SpeedButton1", "", 270, 169, 100, 25},
                            {"Image2", "", 164, 14, 53, 57},
                            {"Memo1", "", 159, 71, 305, 90},
                        });
    expectCaptionsFit(error);
    expectNoOverlaps(error, {QStringLiteral("Image1")});  // the background picture
    delete error;

    auto* exportar = new TF_RelatorioExportar();
    showAndWait(exportar);
    expectCentred(exportar);
    // The path field ends at 75 + 331 = 406, which leaves six pixels before the button at 412.
    expectPlaces(exportar, {
                               {"Label1", "", 24, 78, -1, -1},
                               {"cxComboFormaExportar", "", 75, 74, 219, -1},
                               {"Label11", "", 23, 108, -1, -1},
                               {"caminho", "", 75, 104, 331, -1},
                               {"b_arquivo", "", 412, 103, 20, 22},
                           });
    EXPECT_LT(exportar->Label1->geometry().right(), exportar->cxComboFormaExportar->x());
    EXPECT_LT(exportar->Label11->geometry().right(), exportar->caminho->x());
    expectCaptionsFit(exportar);
    expectNoOverlaps(exportar);
    delete exportar;

    auto* list = new TF_ProcessarContabilizacaoInconsistencia();
    showAndWait(list);
    EXPECT_EQ(list->B_Imprime->size(), QSize(65, 26));
    expectCaptionsFit(list);
    expectNoOverlaps(list);
    delete list;

    auto* preview = new TF_Preview();
    showAndWait(preview);
    // The nested offsets add up: NumEdit1 is at 61 in Panel2, which is at 0 in Panel4, itself at
    // 138, so it appears at x 199 in the window. Panel2 ends at 155, three pixels before Panel3.
    // Moving Panel4 alone changes only its own entry here, because its contents are measured from
    // their panels.
    expectPlaces(preview, {
                              {"B_Sair", "", 0, 0, 65, 50},
                              {"B_Imprime", "", 65, 0, 65, 50},
                              {"Panel4", "", 138, 0, 543, 50},
                              {"Panel2", "Panel4", 0, 0, 155, 49},
                              {"SpeedButton3", "Panel2", 7, 20, 25, 25},
                              {"SpeedButton4", "Panel2", 34, 20, 25, 25},
                              {"NumEdit1", "Panel2", 61, 19, 34, 24},
                              {"SpeedButton5", "Panel2", 98, 20, 25, 25},
                              {"SpeedButton6", "Panel2", 125, 20, 25, 25},
                              {"Panel3", "Panel4", 158, 0, 138, 49},
                              {"AdrockComboBox1", "Panel3", 7, 21, 124, -1},
                          });
    expectCaptionsFit(preview);
    expectNoOverlaps(preview);
    delete preview;
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

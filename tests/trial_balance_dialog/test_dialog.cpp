// The trial balance dialog on the demo database: the company it opens on, its branch
// list, the typed and looked-up branches, the option controls and the book numbering
// labels.
#include <QAbstractItemView>

#include "DialogFixture.h"

using namespace dlgtest;

namespace {

struct OpeningCase {
    int current;       // the connection's current company
    double chosen;     // the company the dialog opens on
    QString branches;  // MemoFilial
    bool editable;     // MemoFilial and b_filial enabled
};

class OpeningTest : public DialogTest, public ::testing::WithParamInterface<OpeningCase> {};

}  // namespace

TEST_P(OpeningTest, OpensOnTheCurrentCompanyOrItsOwnerWithItsDefaultBranches) {
    const OpeningCase c = GetParam();
    openDatabase(Data::Demo);
    setCurrentCompany(c.current);
    openDialog();
    EXPECT_EQ(dialog->Caption(), QStringLiteral("Balancete"));
    EXPECT_EQ(dialog->DBLookupComboBox1->KeyValue().toDouble(), c.chosen);
    EXPECT_EQ(dialog->Q_Empresa.FieldByName("CODIGO_EMPRESA").AsFloat(), c.chosen);
    EXPECT_EQ(dialog->empresa, c.chosen);
    EXPECT_EQ(dialog->MemoFilial->toPlainText(), c.branches);
    EXPECT_EQ(dialog->MemoFilial->isEnabled(), c.editable);
    EXPECT_EQ(dialog->b_filial->isEnabled(), c.editable);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Companies, OpeningTest,
    ::testing::Values(
        OpeningCase{1, 1, QStringLiteral("0\n1"),
                    true},  // head office: 0 first, then default branches
        OpeningCase{2, 1, QStringLiteral("0\n1"), true},  // a plain branch opens on its owner
        OpeningCase{6, 6, QStringLiteral("0\n1"), true},  // another group
        OpeningCase{4, 4, QStringLiteral("3"),
                    false}));  // affiliated: its default branch, no head office, read-only

TEST_F(DialogTest, ControlsStartAsDesigned) {
    openDatabase(Data::Demo);
    setCurrentCompany(1);
    openDialog();
    const QDate today = QDate::currentDate();
    EXPECT_EQ(dialog->NumEdit3->Value(), today.month());
    EXPECT_EQ(dialog->NumEdit2->Value(), today.year());
    EXPECT_EQ(dialog->DBLookupComboBox1->currentText(),
              QStringLiteral("( 01) Boa Mesa Comércio de Alimentos Ltda"));
    EXPECT_TRUE(dialog->CheckBox6->isChecked());
    EXPECT_TRUE(dialog->RadioButton1->isChecked());
    EXPECT_TRUE(dialog->RadioButton3->isChecked());
    EXPECT_FALSE(dialog->RadioButton3->isEnabled());
    EXPECT_FALSE(dialog->Edit1->isEnabled());
    EXPECT_TRUE(dialog->B_Exportar->Visible());
    for (QWidget* hidden : std::initializer_list<QWidget*>{
             dialog->Edit2, dialog->NumEdit1, dialog->Label5, dialog->Label8, dialog->CheckBox3})
        EXPECT_TRUE(hidden->isHidden()) << hidden->objectName().toStdString();
    // Places below the inherited tool bar, in client-area pixels.
    EXPECT_EQ(dialog->DBLookupComboBox1->mapTo(dialog, QPoint(0, 0)), QPoint(93, 66));
    EXPECT_EQ(dialog->MemoFilial->mapTo(dialog, QPoint(0, 0)), QPoint(93, 91));
    EXPECT_EQ(dialog->Edit1->mapTo(dialog, QPoint(0, 0)), QPoint(25 + 24 + 8, 187 + 245 + 38));

    // Tab order from the company box through the options.
    dialog->DBLookupComboBox1->setFocus();
    QApplication::processEvents();
    QStringList order;
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order << QApplication::focusWidget()->objectName();
    }
    EXPECT_EQ(order, (QStringList{"MemoFilial", "NumEdit3", "NumEdit2", "CheckBox8"}));
}

TEST_F(DialogTest, OptionBoxesShowTheirFieldsAndKeepTheirState) {
    openDatabase(Data::Demo);
    setCurrentCompany(1);
    openDialog();
    click(dialog->CheckBox8);
    EXPECT_TRUE(dialog->Edit2->isVisible());
    click(dialog->CheckBox4);
    EXPECT_TRUE(dialog->NumEdit1->isVisible());
    click(dialog->CheckBox6);  // re-applies the level box, nothing else
    EXPECT_TRUE(dialog->NumEdit1->isVisible());
    EXPECT_FALSE(dialog->CheckBox6->isChecked());
    click(dialog->CheckBox7);
    EXPECT_TRUE(dialog->RadioButton4->isEnabled());
    EXPECT_TRUE(dialog->Edit1->isEnabled());

    click(dialog->CheckBox2);
    EXPECT_TRUE(dialog->CheckBox3->isVisible());
    click(dialog->CheckBox3);
    click(dialog->CheckBox2);
    EXPECT_FALSE(dialog->CheckBox3->isVisible());
    EXPECT_TRUE(dialog->CheckBox3->isChecked()) << "hidden, not unchecked";
}

TEST_F(DialogTest, BookLabelsFollowTheCompanyBoxNotTheYearAlone) {
    openDatabase(Data::Demo);
    setCurrentCompany(1);
    openDialog();
    click(dialog->CheckBox2);
    // Today has no fiscal year in the demo data.
    EXPECT_EQ(dialog->Label5->text(), QStringLiteral("0"));
    EXPECT_EQ(dialog->Label8->text(), QStringLiteral("1"));
    // 2024 of company 1: book 13, last page 37.
    setPeriod(3, 2024);
    EXPECT_EQ(dialog->Label5->text(), QStringLiteral("13"));
    EXPECT_EQ(dialog->Label8->text(), QStringLiteral("38"));
    // Changing the year alone leaves them on 2024.
    typeNumber(dialog->NumEdit2, 2023);
    EXPECT_EQ(dialog->Label8->text(), QStringLiteral("38"));
    setPeriod(3, 2023);
    EXPECT_EQ(dialog->Label5->text(), QStringLiteral("12"));
    EXPECT_EQ(dialog->Label8->text(), QStringLiteral("250"));
}

TEST_F(DialogTest, BranchListSurvivesTheSameCompanyAndReloadsForAnother) {
    openDatabase(Data::Demo);
    setCurrentCompany(1);
    openDialog();
    typeBranches(QStringLiteral("2"));
    setPeriod(3, 2024);
    EXPECT_EQ(dialog->MemoFilial->toPlainText(), QStringLiteral("2"));
    dialog->DBLookupComboBox1->setFocus();
    dialog->DBLookupComboBox1->SetKeyValue(6.0);
    QTest::keyClick(dialog->DBLookupComboBox1, Qt::Key_Tab);
    EXPECT_EQ(dialog->MemoFilial->toPlainText(), QStringLiteral("0\n1"));
    EXPECT_EQ(dialog->empresa, 6);
}

TEST_F(DialogTest, F3LooksUpABranchAndAppendsItsCodeEvenWhenListed) {
    openDatabase(Data::Demo);
    setCurrentCompany(1);
    openDialog();
    QString lookupStatement;
    onLookup = [&](TF_PesquisaGlobal5& l) {
        lookupStatement = l.Query->SQL.Text();
        EXPECT_EQ(l.ComboBox1->currentText(), QStringLiteral("Razão Social"));
        EXPECT_EQ(l.ComboBox2->currentText(), QStringLiteral("Contendo"));
        type(l.Word_Search, QStringLiteral("santos"));
        QTest::keyClick(l.Word_Search, Qt::Key_Return);
    };
    dialog->MemoFilial->setFocus();
    QTest::keyClick(dialog->MemoFilial, Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(dialog->MemoFilial->toPlainText(), QStringLiteral("0\n1\n2"));
    EXPECT_TRUE(lookupStatement.contains(QStringLiteral("DECODE(1, 0, F.CODIGO_EMPRESA, 1)")));

    // The same branch picked again with the button; a cancelled lookup changes nothing.
    onLookup = [&](TF_PesquisaGlobal5& l) {
        type(l.Word_Search, QStringLiteral("campinas"));
        QTest::keyClick(l.Word_Search, Qt::Key_Return);
    };
    click(dialog->b_filial);
    onLookup = [&](TF_PesquisaGlobal5& l) { QTest::keyClick(l.Word_Search, Qt::Key_Escape); };
    click(dialog->b_filial);
    EXPECT_EQ(dialog->MemoFilial->toPlainText(), QStringLiteral("0\n1\n2\n1"));
    // Enter in the memo starts a new line.
    QApplication::setActiveWindow(dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    QTest::keyClick(dialog->MemoFilial, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(dialog->MemoFilial, Qt::Key_Return);
    EXPECT_EQ(dialog->MemoFilial->toPlainText(), QStringLiteral("0\n1\n2\n1\n"));
    EXPECT_EQ(QApplication::focusWidget(), dialog->MemoFilial);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

namespace {

// Opens the company list with a click and clicks the item showing TEXT, as a hand does.
void chooseByMouse(TDBLookupComboBox* box, const QString& text) {
    QTest::mouseClick(box, Qt::LeftButton);
    QAbstractItemView* list = box->view();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list->window()));
    const int row = box->findText(text);
    ASSERT_GE(row, 0) << text.toStdString();
    const QRect item = list->visualRect(list->model()->index(row, 0));
    QTest::mouseMove(list->viewport(), item.center());
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item.center());
    QTest::qWait(20);
}

}  // namespace

// The connection's current company is one that does not exist (99) or one the user may
// not choose (5): the company box stays blank, no branches of another company are listed,
// and every output is refused with the message that asks for the company, the focus on
// the box; once a company is chosen by mouse, the report is that company's throughout.
class NoCompanyTest : public DialogTest, public ::testing::WithParamInterface<int> {};

TEST_P(NoCompanyTest, RunWithoutACompanyIsRefusedUntilOneIsChosen) {
    openDatabase(Data::Demo);
    setCurrentCompany(GetParam());
    openDialog();
    EXPECT_EQ(dialog->DBLookupComboBox1->currentText(), QString());
    EXPECT_EQ(dialog->MemoFilial->toPlainText(), QString());
    setPeriod(3, 2024);
    EXPECT_EQ(dialog->MemoFilial->toPlainText(), QString()) << "leaving the box chose nothing";
    // Branches typed by hand do not make up for the company.
    typeBranches(QStringLiteral("0"));
    for (QWidget* button : std::initializer_list<QWidget*>{dialog->B_Visualiza, dialog->B_Imprime,
                                                           dialog->B_Exportar, dialog->b_filial}) {
        SCOPED_TRACE(button->objectName().toStdString());
        DialogSeam::ClearMessages();
        dialog->MemoFilial->setFocus();
        click(button);
        ASSERT_EQ(DialogSeam::Messages().size(), 1u);
        EXPECT_EQ(DialogSeam::Messages()[0].text,
                  QStringLiteral("É necessário informar a empresa!"));
        EXPECT_EQ(DialogSeam::Messages()[0].type, mtError);
        EXPECT_EQ(QApplication::focusWidget(), dialog->DBLookupComboBox1);
    }
    EXPECT_EQ(previews, 0);
    EXPECT_EQ(dialog->MemoFilial->toPlainText(), QStringLiteral("0"));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();

    // Company 6 chosen in the list with the mouse: its branches, its header and its figures.
    TDBLookupComboBox* box = dialog->DBLookupComboBox1;
    chooseByMouse(box, QStringLiteral("( 06) Vale Verde Agropecuária Ltda"));
    EXPECT_EQ(box->KeyValue().toDouble(), 6.0);
    EXPECT_EQ(dialog->MemoFilial->toPlainText(), QStringLiteral("0\n1"));
    DialogSeam::ClearMessages();
    const ReportDocument doc = preview();
    EXPECT_TRUE(DialogSeam::Messages().empty());
    EXPECT_EQ(texts(doc, 1, "ppLabel29"), QStringList{"( 06) Vale Verde Agropecuária Ltda"});
    EXPECT_EQ(texts(doc, 1, "ppDBText16"), QStringList{"34.567.890/0001-30"});
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Companies, NoCompanyTest, ::testing::Values(99, 5));

// The header's logo is the logo of the company reported on, as its name and CNPJ are:
// the dialog opens on the connection's company 4 and reports on 1, then on 6, then on 4.
TEST_F(DialogTest, LogoIsTheReportedCompanysWhicheverTheConnectionsCompany) {
    openDatabase(Data::Demo);
    setCurrentCompany(4);
    openDialog();
    setPeriod(3, 2024);
    auto logoOf = [&](int company) {
        return QImage::fromData(
            scalar(
                QStringLiteral("SELECT LOGOTIPO FROM VELOR_FIS.EMPRESA WHERE CODIGO_EMPRESA = %1")
                    .arg(company))
                .toByteArray());
    };
    ASSERT_FALSE(logoOf(1) == logoOf(4)) << "the demo's companies have logos of their own";
    struct Case {
        const char* shown;
        int company;
    } cases[] = {{"( 01) Boa Mesa Comércio de Alimentos Ltda", 1},
                 {"( 06) Vale Verde Agropecuária Ltda", 6},
                 {"( 04) Rota Sul Transportes e Logística S.A.", 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.company);
        chooseByMouse(dialog->DBLookupComboBox1, QString::fromUtf8(c.shown));
        typeBranches(QStringLiteral("0"));
        const ReportDocument doc = preview();
        EXPECT_EQ(texts(doc, 1, "ppLabel29"), QStringList{QString::fromUtf8(c.shown)});
        const auto logo = doc.ItemsNamed(1, "ppImage1");
        ASSERT_EQ(logo.size(), 1u);
        EXPECT_TRUE(logo[0]->image == logoOf(c.company));
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// The branch list follows the company however the box changes it: by a search typed into
// the box (a code, or part of a name without regard to case or accents, as the lookup
// searches), by the arrow keys, or through the open list; without the focus leaving it.
TEST_F(DialogTest, BranchesFollowTheCompanyChosenByKeys) {
    openDatabase(Data::Demo);
    setCurrentCompany(1);
    openDialog();
    TDBLookupComboBox* box = dialog->DBLookupComboBox1;
    box->setFocus();
    QApplication::processEvents();
    auto typeIn = [&](QWidget* target, const QString& text) {
        QTest::qWait(QApplication::keyboardInputInterval() + 700);  // a new search
        type(target, text);
        QApplication::processEvents();
    };
    auto expectFollowed = [&](double company) {
        EXPECT_EQ(box->KeyValue().toDouble(), company);
        EXPECT_EQ(dialog->empresa, company);
        EXPECT_EQ(QApplication::focusWidget(), box) << "the focus stayed in the box";
    };

    typeIn(box, QStringLiteral("rota sul"));  // affiliated: its own branch, read-only
    expectFollowed(4);
    EXPECT_EQ(dialog->MemoFilial->toPlainText(), QStringLiteral("3"));
    EXPECT_FALSE(dialog->MemoFilial->isEnabled());

    typeIn(box,
           QStringLiteral("AGROPECUARIA"));  // "Vale Verde Agropecuária": case and accents aside
    expectFollowed(6);
    EXPECT_EQ(dialog->MemoFilial->toPlainText(), QStringLiteral("0\n1"));
    EXPECT_TRUE(dialog->MemoFilial->isEnabled());

    typeIn(box, QStringLiteral("4"));  // a code
    expectFollowed(4);
    EXPECT_EQ(dialog->MemoFilial->toPlainText(), QStringLiteral("3"));

    QTest::keyClick(box, Qt::Key_Up);
    QApplication::processEvents();
    const double above = box->KeyValue().toDouble();
    EXPECT_NE(above, 4);
    expectFollowed(above);
    EXPECT_TRUE(dialog->MemoFilial->isEnabled());
    EXPECT_NE(dialog->MemoFilial->toPlainText(), QStringLiteral("3"));

    typeIn(box, QStringLiteral("nada assim"));  // found nowhere: nothing changes
    expectFollowed(above);

    // With the list open, typing moves the highlight; Enter chooses.
    box->showPopup();
    QTest::qWait(50);
    typeIn(box->view(), QStringLiteral("rota"));
    QTest::keyClick(box->view(), Qt::Key_Return);
    QTest::qWait(20);
    expectFollowed(4);
    EXPECT_EQ(dialog->MemoFilial->toPlainText(), QStringLiteral("3"));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// A second trial balance opens beside the first, down and to the right, not on top of it.
TEST_F(DialogTest, ASecondDialogOpensBesideTheFirst) {
    openDatabase(Data::Demo);
    setCurrentCompany(1);
    openDialog();
    auto* second = Application().CreateForm<TF_RelBalancete>();
    second->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(second));
    const QPoint offset = second->frameGeometry().topLeft() - dialog->frameGeometry().topLeft();
    EXPECT_GE(offset.x(), 20);
    EXPECT_GE(offset.y(), 20);
    Application().ReleaseForm(second);
}

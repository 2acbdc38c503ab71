// The second-generation word-search lookup dialog.
#include "lookup/C_PesquisaGlobal2.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRadioButton>

// Shows the rows of a caller's SELECT in a modal dialog and returns one column of the row the user
// accepts. Open wraps the statement, prepares the search panel and then runs the dialog, so the
// panel is ready before ShowModal. The search button and the base's RunSearch hook meet in
// B_PesquisaClick, which hands the work to SearchByColumn. Keys come through UnhandledKey, where
// Enter in the grid means OK.
TF_PesquisaGlobal2* F_PesquisaGlobal2 = nullptr;

using namespace lookup;

TF_PesquisaGlobal2::TF_PesquisaGlobal2(QWidget* owner)
    : TF_PesquisaBase(owner, QStringLiteral("F_PesquisaGlobal2"), 705, 440, 8, false) {
    Position = poScreenCenter;

    QBoxLayout* rows = MakeSearchPanel(51, QBoxLayout::TopToBottom);
    rows->setSpacing(2);
    QBoxLayout* row2 = MakeColumnSearch(OperatorItems2(), QBoxLayout::LeftToRight);
    auto* row1 = new QHBoxLayout();
    row1->addWidget(ComboBox1);
    row1->addWidget(ComboBox2);
    row1->addWidget(Word_Search);
    row1->addStretch();
    B_Pesquisa = new TSpeedButton(Panel1, QStringLiteral("&Pesquisar"));
    B_Pesquisa->setObjectName(QStringLiteral("B_Pesquisa"));
    B_Pesquisa->setFixedSize(80, 26);
    B_Pesquisa->OnClick = [this](QObject*) { B_PesquisaClick(); };
    row2->addStretch();
    row2->addWidget(B_Pesquisa);
    rows->addLayout(row1);
    rows->addLayout(row2);
    setTabOrder(ComboBox1, ComboBox2);
    setTabOrder(ComboBox2, Word_Search);
    setTabOrder(Word_Search, RadioMinuscula);
    setTabOrder(RadioMinuscula, RadioMaiuscula);
    setTabOrder(RadioMaiuscula, RadioIdentico);

    MakeDBGrid();
    MakeMenus(QStringLiteral("&Pesquisar"), QStringLiteral("&Localizar"), {this, DBGrid1}, Panel1,
              DBGrid1);

    Created();
}

QVariant TF_PesquisaGlobal2::Open(const QString& SQL, int ResultField, int DefaultField,
                                  int DefaultOperator, pgStyle Style) {
    // Destroyed when Open returns or throws. The return expression is evaluated before that, so
    // CurrentValue still reads the row the user accepted.
    const QueryCloser closeQuery(Query.get());

    // The caller's text becomes a derived table, so it must be a SELECT that can stand in
    // parentheses, without a closing semicolon.
    OpenStatement(
        {QStringLiteral("SELECT * FROM ("), SQL, QStringLiteral(")"), kWhereMarker, kOrderMarker});

    const bool search = Style == pgWordSearch;
    Panel1->setVisible(search);
    B_Pesquisa->setVisible(search);
    Pesquisar1->setEnabled(search);
    if (search) {
        FillColumnChooser();
        Preselect(DefaultField, DefaultOperator);
    }

    return ShowModal() == mrOk ? CurrentValue(ResultField) : QVariant();
}

void TF_PesquisaGlobal2::FormShow() { FocusSearchOrGrid(Panel1->isVisible()); }

void TF_PesquisaGlobal2::B_PesquisaClick() { SearchByColumn(); }

bool TF_PesquisaGlobal2::DBGrid1KeyDown(QKeyEvent* key) {
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
    B_OKClick();
    return true;
}

bool TF_PesquisaGlobal2::UnhandledKey(QWidget* target, QKeyEvent* key) {
    // A grid key ends here even when DBGrid1KeyDown returns false; the base gets the keys of other
    // targets.
    if (target == DBGrid1) return DBGrid1KeyDown(key);
    return TF_PesquisaBase::UnhandledKey(target, key);
}

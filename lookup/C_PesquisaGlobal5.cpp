// The word-search lookup dialog.
#include "lookup/C_PesquisaGlobal5.h"

#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

#include "platform/ui/Application.h"
#include "platform/ui/Controls.h"

// Lists a caller's SELECT in a modal dialog with an optional search panel and returns one column
// of the accepted row. Open builds and opens the statement, fills the panel and stores the chosen
// style in Tag, which FormShow reads once ShowModal shows the dialog. A search runs SearchByColumn
// and then accepts the row if it is the single hit. ROWID stays in the result but is taken out of
// both the grid and the column chooser.
TF_PesquisaGlobal5* F_PesquisaGlobal5 = nullptr;

using namespace lookup;

TF_PesquisaGlobal5::TF_PesquisaGlobal5(QWidget* owner)
    : TF_PesquisaBase(owner, QStringLiteral("F_PesquisaGlobal5"), 540, 438, 0, true) {
    move(209, 128);
    // Set before MakeDBGrid, which is why QueryAfterOpen has to cope with a null DBGrid1.
    Query->AfterOpen = [this](TDataSet& ds) { QueryAfterOpen(ds); };

    QBoxLayout* panel = MakeSearchPanel(54, QBoxLayout::LeftToRight);
    QBoxLayout* radios = MakeColumnSearch(OperatorItems(), QBoxLayout::TopToBottom);
    radios->setSpacing(0);
    for (QRadioButton* radio : {RadioMaiuscula, RadioMinuscula, RadioIdentico})
        radio->setFont(ScreenFont(QStringLiteral("Tahoma"), 9, true));
    QObject::connect(Word_Search, &QLineEdit::textChanged, this,
                     Guarded([this](const QString&) { Word_SearchChange(); }));
    panel->addWidget(ComboBox1);
    panel->addWidget(ComboBox2);
    panel->addWidget(Word_Search);
    panel->addStretch();
    panel->addLayout(radios);
    setTabOrder(ComboBox1, ComboBox2);
    setTabOrder(ComboBox2, Word_Search);
    setTabOrder(Word_Search, RadioMaiuscula);

    MakeDBGrid();
    MakeMenus(QStringLiteral("&Localizar"), QStringLiteral("Localizar"), {this, DBGrid1},
              Word_Search, DBGrid1);

    Created();
}

QVariant TF_PesquisaGlobal5::Open(const QString& SQL, int ResultField, int DefaultField,
                                  int DefaultOperator, pgStyle Style, const QString& OrderField) {
    const QueryCloser closeQuery(Query.get());

    QStringList lines{QStringLiteral("SELECT * FROM ("), SQL, QStringLiteral(")"), kWhereMarker,
                      kOrderMarker};
    // With an OrderField, the first listing is already sorted by it; without one, the statement
    // ends at kOrderMarker.
    if (!OrderField.isEmpty())
        lines.append(QStringLiteral("ORDER BY ") + QuotedIdentifier(OrderField.trimmed()));
    OpenStatement(lines);

    const bool search = Style == pgWordSearch;
    B_Localiza->setVisible(search);
    Panel1->setVisible(search);
    Pesquisar1->setEnabled(search);
    Tag = search ? 1 : 0;
    if (search) {
        FillColumnChooser();
        Preselect(DefaultField, DefaultOperator);
        // ROWID is not offered; the preselected column stays the same.
        int rowid = -1;
        for (int i = 0; i < ComboBox1->count(); ++i) {
            if (ComboBox1->itemText(i).toUpper() == QLatin1String("ROWID")) rowid = i;
        }
        // The removal waits until Preselect has chosen from the full list. With ROWID at 0 and the
        // choice at 2, the same column stays chosen, now at 1. If ROWID itself was chosen, Qt
        // would move the choice to a neighbour, so it is cleared to -1.
        if (rowid >= 0) {
            const bool rowidChosen = ComboBox1->currentIndex() == rowid;
            ComboBox1->removeItem(rowid);
            if (rowidChosen) ComboBox1->setCurrentIndex(-1);
        }
    }

    return ShowModal() == mrOk ? CurrentValue(ResultField) : QVariant();
}

void TF_PesquisaGlobal5::FormShow() { FocusSearchOrGrid(Tag == 1); }

void TF_PesquisaGlobal5::B_LocalizaClick() {
    SearchByColumn();
    AcceptSingleHit();
}

void TF_PesquisaGlobal5::Word_SearchChange() {
    B_Localiza->setEnabled(!Word_Search->text().isEmpty());
}

void TF_PesquisaGlobal5::QueryAfterOpen(TDataSet& DataSet) {
    Q_UNUSED(DataSet);
    // The grid has made its columns from the result by now.
    if (!DBGrid1) return;
    // The hiding is tied to the opening of the query, so it is applied again when the statement is
    // reopened. The name is compared in capitals, so "rowid" is hidden too.
    for (int i = 0; i < DBGrid1->ColumnCount(); ++i) {
        TColumn& column = DBGrid1->Columns(i);
        if (column.FieldName.toUpper() == QLatin1String("ROWID")) {
            column.Visible = false;
            DBGrid1->setColumnHidden(column.Index, true);
        }
    }
}

// The consult tool window: search button and sort by column title.
#include "forms/C_Consult_Form5.h"

#include <QApplication>
#include <QPrinter>

#include "platform/db/DB.h"
#include "platform/ui/DBGrid.h"

namespace {

// Gives consult windows their toolbar and re-sorts a grid's query by a clicked column.
// CliqueTitulo goes from the column to its grid, data source and query, has SortedStatement
// rewrite the SQL lines, and opens the query again. The two marker comments stay in the SQL text,
// so a later sort finds the earlier ORDER BY and replaces it.
const QString kOrderByMarker = QStringLiteral("/* Clausula ORDER BY */");
const QString kWhereMarker = QStringLiteral("/* Clausula WHERE */");

// The wait cursor for the life of the object.
struct WaitCursor {
    // Override cursors form a stack, so each object must restore exactly once; that is why copying
    // is deleted.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace

QStringList SortedStatement(const QStringList& lines, const QString& fieldName) {
    int marker = 0;
    for (int i = 0; i < lines.size(); ++i)
        if (lines.at(i).contains(kOrderByMarker)) marker = i;
    QStringList out = lines;
    if (marker != 0) {
        // Everything from the last marker on is dropped: "select", "from t", marker, old ORDER BY
        // keeps the first two lines.
        out = lines.mid(0, marker);
    } else {
        out << kWhereMarker;
    }
    QString quoted = fieldName;
    // Doubling embedded quotes keeps the name one quoted identifier: a"b becomes "a""b".
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    out << kOrderByMarker << QStringLiteral("ORDER BY \"") + quoted + QLatin1Char('"');
    return out;
}

TF_Consult_Form5::TF_Consult_Form5(QWidget* owner) : TF_Single_Form5(owner) {
    setObjectName(QStringLiteral("F_Consult_Form5"));
    SetCaption(QStringLiteral("F_Consult_Form5"));
    SetBorderIcons(true, true);
    B_Sair->SetHint(QStringLiteral("Fechar a janela"));

    ToolButton1 = ToolBar1->AddDivider(8, QStringLiteral("ToolButton1"));

    B_Localiza = new TSpeedButton(ToolBar1, QStringLiteral("&Localizar"));
    B_Localiza->setObjectName(QStringLiteral("B_Localiza"));
    B_Localiza->SetHint(QStringLiteral("Localiza um registro"));
    B_Localiza->OnClick = [this](QObject* s) { B_LocalizaClick(s); };
    ToolBar1->Add(B_Localiza);

    b_detalhe = new TSpeedButton(ToolBar1, QStringLiteral("&Detalhes"));
    b_detalhe->setObjectName(QStringLiteral("b_detalhe"));
    b_detalhe->SetHint(QStringLiteral("Exibir detalhes do item selecionado"));
    ToolBar1->Add(b_detalhe);

    b_imprime = new TSpeedButton(ToolBar1, QStringLiteral("&Imprime"));
    b_imprime->setObjectName(QStringLiteral("b_imprime"));
    b_imprime->SetHint(QStringLiteral("Imprimir os dados da consulta"));
    ToolBar1->Add(b_imprime);

    b_grafico = new TSpeedButton(ToolBar1, QStringLiteral("&Gráfico"));
    b_grafico->setObjectName(QStringLiteral("b_grafico"));
    b_grafico->SetHint(QStringLiteral("Exibir o gráfico da consulta"));
    b_grafico->setVisible(false);
    ToolBar1->Add(b_grafico);
}

TF_Consult_Form5::~TF_Consult_Form5() { delete m_printer; }

QPrinter* TF_Consult_Form5::PrintDialog1() {
    // Created on first use and then shared, so printer settings last as long as the window, which
    // owns it.
    if (!m_printer) m_printer = new QPrinter(QPrinter::HighResolution);
    return m_printer;
}

void TF_Consult_Form5::B_LocalizaClick(QObject*) { SetActiveControl(nullptr); }

void TF_Consult_Form5::CliqueTitulo(TColumn& Column) {
    // Restored on every exit, including the exceptions below.
    WaitCursor wait;
    TDBGrid* grid = Column.Grid;
    TDataSource* source = grid ? grid->DataSource() : nullptr;
    auto* query = source ? dynamic_cast<TQuery*>(source->DataSet()) : nullptr;
    // A missing grid, data source or query all end here, before any SQL is changed.
    if (!query) throw Exception(QStringLiteral("A grade não está ligada a uma consulta."));
    query->SQL.Assign(SortedStatement(query->SQL.Lines(), Column.FieldName));
    query->Open();
}

// From the trial balance's preview to the ledger and to the entry, with real mouse and key
// events on the small ledger: a double click on the Caixa's line opens the Caixa's ledger of
// March 2024 on the run's branches; Enter on one of its lines opens that entry, both sides
// balanced; a click on the line of Vendas and Enter in the page open the ledger of Vendas; the
// ledger window's own preview prints its lines.
#include <QScrollBar>
#include <QTableView>

#include "tests/trial_balance_dialog/DialogFixture.h"
#include "trial_balance_dialog/LedgerWindow.h"

namespace {

class LedgerWindowTest : public dlgtest::DialogTest {
  protected:
    // The centre of the line of CLASSIFICACAO on the page the viewer shows, in viewport
    // pixels.
    static QPoint lineOf(TppViewer* viewer, const QString& classificacao) {
        const ReportDocument& doc = viewer->Report()->Document();
        for (const DrawItem* item : doc.ItemsNamed(viewer->AbsolutePageNo(), "ppDBText7"))
            if (item->text.trimmed() == classificacao) {
                const QPointF mm(item->box.center().x() + 60, item->box.center().y());
                const QPointF origin(viewer->DeadSpace - viewer->horizontalScrollBar()->value(),
                                     viewer->DeadSpace - viewer->verticalScrollBar()->value());
                return (origin + mm * viewer->ScaleFactor()).toPoint();
            }
        ADD_FAILURE() << "no line " << classificacao.toStdString() << " on page "
                      << viewer->AbsolutePageNo() << " of " << doc.PageCount() << ": "
                      << doc.PageTexts(viewer->AbsolutePageNo()).join('|').toStdString();
        return {};
    }
};

TEST_F(LedgerWindowTest, DoubleClickOrEnterOpensTheLedgerAndEnterOnALineItsEntry) {
    openDatabase(Data::Ledger);
    setCurrentCompany(1);
    openDialog();
    setPeriod(3, 2024);
    typeBranches("0\n1");

    struct Seen {
        QString conta, periodo, filial, conferencia;
        QStringList historicos;  // the grid's HISTORICO column
        QString saldoFinal;
    };
    std::vector<Seen> ledgers;
    QString entryTitle;
    QStringList entryAccounts;
    QStringList printed;
    int step = 0;
    DialogSeam::SetModalResponder([&](QWidget* window) {
        QApplication::setActiveWindow(window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        QApplication::processEvents();
        if (auto* p = qobject_cast<TF_Preview*>(window)) {
            if (step == 0) {
                // The trial balance: double click on the Caixa, then a click on Vendas and
                // Enter.
                EXPECT_TRUE(p->Executed);
                TppViewer* v = p->ppViewer1;
                step = 1;
                QTest::mouseDClick(v->viewport(), Qt::LeftButton, {}, lineOf(v, "1.1.01.001.0001"));
                QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, lineOf(v, "3.1.1"));
                EXPECT_TRUE(v->SelectedLine().has_value());
                QTest::keyClick(v, Qt::Key_Return);
            } else {
                // The ledger's own preview.
                printed = p->ppViewer1->Report()->Document().PageTexts(1);
            }
            QTest::keyClick(p, Qt::Key_Escape);
        } else if (auto* w = qobject_cast<LedgerWindow*>(window)) {
            Seen s;
            s.conta = w->L_Conta->text();
            s.periodo = w->L_Periodo->text();
            s.filial = w->L_Empresa->text();
            s.conferencia = w->L_Conferencia->text();
            QAbstractItemModel* m = w->Grid->model();
            for (int r = 0; r < m->rowCount(); ++r)
                s.historicos << m->index(r, 4).data().toString();
            s.saldoFinal = m->index(m->rowCount() - 2, 7).data().toString();
            ledgers.push_back(s);
            if (ledgers.size() == 1) {
                // Enter on the line of entry 8 (previous balance, 6, 7, 8).
                const QModelIndex row = m->index(3, 1);
                QTest::mouseClick(w->Grid->viewport(), Qt::LeftButton, {},
                                  w->Grid->visualRect(row).center());
                QTest::keyClick(w->Grid, Qt::Key_Return);
                QTest::mouseClick(w->B_Imprime, Qt::LeftButton);
            }
            QTest::keyClick(w, Qt::Key_Escape);
        } else if (auto* e = qobject_cast<LedgerEntryWindow*>(window)) {
            entryTitle = e->L_Lancamento->text();
            QAbstractItemModel* m = e->Grid->model();
            for (int r = 0; r < m->rowCount(); ++r)
                entryAccounts << m->index(r, 1).data().toString() + " " +
                                     m->index(r, 4).data().toString() + "/" +
                                     m->index(r, 5).data().toString();
            QTest::keyClick(e, Qt::Key_Escape);
        } else {
            ADD_FAILURE() << "unexpected window " << window->objectName().toStdString();
            window->close();
        }
    });
    click(dialog->B_Visualiza);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();

    ASSERT_EQ(ledgers.size(), 2u);
    EXPECT_EQ(ledgers[0].conta,
              QStringLiteral("Razão da conta 1.1.01.001.0001 (101) - Caixa Geral"));
    EXPECT_EQ(ledgers[0].periodo, QStringLiteral("Período: Março de 2024"));
    EXPECT_TRUE(ledgers[0].filial.endsWith(QStringLiteral("Filial: 0 / 1")))
        << ledgers[0].filial.toStdString();
    EXPECT_EQ(ledgers[0].historicos,
              (QStringList{"Saldo anterior", "teste", "teste", "teste", "teste", "Totais",
                           "Saldo atual", ledgers[0].conferencia}));
    EXPECT_EQ(ledgers[0].saldoFinal, QStringLiteral("100,00"));
    EXPECT_TRUE(ledgers[0].conferencia.contains(QStringLiteral("conferem")));
    // Vendas on branches 0 and 1: 3.1.10's three items, E9 and E11; not E12 of branch 2.
    EXPECT_EQ(ledgers[1].conta, QStringLiteral("Razão da conta 3.1.1 (301) - Vendas"));
    EXPECT_EQ(ledgers[1].historicos.count(QStringLiteral("teste")), 5);

    EXPECT_EQ(entryTitle, QStringLiteral("Lançamento 8 de 10/03/2024 - origem 1"));
    EXPECT_EQ(entryAccounts, (QStringList{"3.1.10 0,30/", "1.1.01.001.0001 /0,30", " 0,30/0,30"}));
    EXPECT_TRUE(printed.contains(QStringLiteral("Razão"))) << printed.join('|').toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("Saldo anterior")));
    EXPECT_TRUE(printed.contains(QStringLiteral("800,00")));
}

}  // namespace

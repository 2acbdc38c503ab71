// What the user reads when something goes wrong in the dialog, with the module's real
// error window installed as the application's handler: errors of every origin (typed
// month and year, database, file, printer, posting) show words; "Visualiza" checks the
// month and year as their boxes do and names the field; the opening text opens at its
// start.
#include <QLineEdit>

#include "DialogFixture.h"
#include "errors/U_Erro.h"
#include "errors/U_ProcessarContabilizacaoInconsistencia.h"
#include "platform/core/Exception.h"
#include "platform/ui/DBGrid.h"
#include "server/Posting.h"

using namespace dlgtest;

namespace {

// One window of the error handler, as the user saw it.
struct ErrorShown {
    QString window;  // F_Erro or F_ProcessarContabilizacaoInconsistencia
    QString text;    // the error window's text, or the list's descriptions one per line
};

class UserMessages : public DialogTest {
  protected:
    void SetUp() override {
        DialogTest::SetUp();
        openDatabase(Data::Demo);
        setCurrentCompany(1);
        F_Erro = Application().CreateForm<TF_Erro>();
        Application().SetOnException(
            [](const std::exception& e) { F_Erro->Translate(nullptr, e); });
        DialogSeam::SetModalResponder([this](QWidget* w) { onModal(w); });
        openDialog();
        setPeriod(3, 2024);
    }
    void TearDown() override {
        Application().SetOnException(nullptr);
        Application().ReleaseForm(F_Erro);
        F_Erro = nullptr;
        DialogTest::TearDown();
    }

    void onModal(QWidget* w) {
        if (auto* erro = qobject_cast<TF_Erro*>(w)) {
            shownErrors.push_back({w->objectName(), erro->Memo1->toPlainText()});
            QTest::mouseClick(erro->SpeedButton1, Qt::LeftButton);
        } else if (auto* list = qobject_cast<TF_ProcessarContabilizacaoInconsistencia*>(w)) {
            QStringList lines;
            QAbstractItemModel* m = list->cxGrid1->model();
            for (int r = 0; r < m->rowCount(); ++r)
                for (int c = 0; c < m->columnCount(); ++c)
                    if (m->headerData(c, Qt::Horizontal)
                            .toString()
                            .startsWith(QStringLiteral("Descri")))
                        lines << m->data(m->index(r, c)).toString();
            shownErrors.push_back({w->objectName(), lines.join(QLatin1Char('\n'))});
            QTest::mouseClick(list->B_Sair, Qt::LeftButton);
        } else {
            respond(w);
        }
    }

    // Types a value the numeric box refuses (the focus stays in it), then opens and
    // closes the company box's list, whose refresh reads the month and year as typed.
    void typeRefusedAndRefresh(TNumEdit* box, const QString& text) {
        box->setFocus();
        QApplication::processEvents();
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(box, Qt::Key_Delete);
        type(box, text);
        QTest::keyClick(box, Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), box) << "the box refuses the value";
        dialog->DBLookupComboBox1->showPopup();
        QApplication::processEvents();
        dialog->DBLookupComboBox1->hidePopup();
        QApplication::processEvents();
    }

    std::vector<ErrorShown> shownErrors;
};

}  // namespace

TEST_F(UserMessages, ErrorsOfEveryOriginShowWords) {
    struct Case {
        const char* origin;
        std::function<void()> act;
        QString window;
        QString text;  // the whole text shown
    };
    const QString missing = QString::fromStdString((dir / "nao-existe").string());
    const Case cases[] = {
        {"typed month", [&] { typeRefusedAndRefresh(dialog->NumEdit3, QStringLiteral("13")); },
         "F_Erro",
         QStringLiteral(
             "Mês informado inválido (13): o campo \"Mês\" aceita um número de 1 a 12.")},
        {"typed year",
         [&] {
             typeNumber(dialog->NumEdit3, 3);
             typeRefusedAndRefresh(dialog->NumEdit2, QStringLiteral("20"));
         },
         "F_Erro",
         QStringLiteral(
             "Ano informado inválido (20): o campo \"Ano\" aceita um número de 1980 a 9999.")},
        {"database, a message of the table",
         [&] {
             typeNumber(dialog->NumEdit2, 2024);
             typeBranches(QStringLiteral("0\nx"));
             click(dialog->B_Visualiza);
         },
         "F_Erro", QStringLiteral("Filial (x): Número inválido.")},
        {"database, no message in the table",
         [&] {
             typeBranches(QStringLiteral("0"));
             conn->exec("ALTER TABLE VELOR_FIS_CONFIGURACAO_EXERCICIO RENAME TO GUARDADA");
             // Leaving the company box refreshes the fiscal-year configuration.
             dialog->DBLookupComboBox1->setFocus();
             QApplication::processEvents();
             QTest::keyClick(dialog->DBLookupComboBox1, Qt::Key_Tab);
             conn->exec("ALTER TABLE GUARDADA RENAME TO VELOR_FIS_CONFIGURACAO_EXERCICIO");
         },
         "F_Erro",
         QStringLiteral("Erro do banco de dados (ORA-00942): a tabela ou view não existe "
                        "(VELOR_FIS_CONFIGURACAO_EXERCICIO)")},
        {"file",
         [&] {
             onExport = [&](TF_RelatorioExportar& e) {
                 e.cxComboFormaExportar->setCurrentIndex(1);
                 e.caminho->setText(missing + QStringLiteral("/balancete"));
                 click(e.B_Localiza);
             };
             click(dialog->B_Exportar);
             onExport = nullptr;
         },
         "F_Erro", QString()},
        {"printer", [&] { printTo(missing + QStringLiteral("/impresso.pdf")); }, "F_Erro",
         QStringLiteral("Não foi possível iniciar a impressão.")},
        {"posting, inconsistencies listed",
         [&] {
             Guard([&] {
                 server::JournalEntry entry;
                 entry.company = 1;
                 entry.date = "2024-03-10";
                 entry.history = "Sem itens";
                 server::post(*conn, entry);
             });
         },
         "F_ProcessarContabilizacaoInconsistencia", QString()},
        {"posting, nothing left to list",
         [] { Guard([] { throw Exception(QString::fromUtf8(server::kCtbOnlineError)); }); },
         "F_Erro",
         QStringLiteral("Lançamento contábil inconsistente: o lançamento não foi gravado.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.origin);
        shownErrors.clear();
        // The dialog is the active window again once the last error window closed and
        // its pending events went by.
        QTest::qWait(20);
        if (!QString::fromLatin1(c.origin).startsWith(QLatin1String("posting"))) {
            QApplication::setActiveWindow(dialog);
            ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
        }
        c.act();
        ASSERT_EQ(shownErrors.size(), 1u);
        EXPECT_EQ(shownErrors[0].window, c.window);
        const QString text = shownErrors[0].text.trimmed();
        EXPECT_FALSE(text.isEmpty());
        if (!c.text.isEmpty()) {
            EXPECT_EQ(text.toStdString(), c.text.toStdString());
        }
        if (std::string(c.origin) == "file") {
            EXPECT_TRUE(text.contains(missing)) << text.toStdString();
        }
        // Words, not a bare engine code.
        EXPECT_GE(text.split(QLatin1Char(' '), Qt::SkipEmptyParts).size(), 2) << text.toStdString();
    }
    EXPECT_EQ(previews, 0);
}

// "Visualiza" and "Exportar" refuse a month or year outside the limits of their boxes (or
// left empty) with a message that names the field; the focus goes to that box and nothing
// runs. Valid values then run.
TEST_F(UserMessages, OutputChecksMonthAndYearAsTheirBoxesDo) {
    struct Case {
        const char* month;
        const char* year;
        QString message;
        bool monthFocused;
    } cases[] = {
        {"", "2024",
         QStringLiteral("O campo \"Mês\" não foi preenchido: informe um número de 1 a 12."), true},
        {"0", "2024",
         QStringLiteral("O valor 0 do campo \"Mês\" não é válido: informe um número de 1 a 12."),
         true},
        {"13", "2024",
         QStringLiteral("O valor 13 do campo \"Mês\" não é válido: informe um número de 1 a 12."),
         true},
        {"3", "20",
         QStringLiteral(
             "O valor 20 do campo \"Ano\" não é válido: informe um número de 1980 a 9999."),
         false},
        {"3", "",
         QStringLiteral("O campo \"Ano\" não foi preenchido: informe um número de 1980 a 9999."),
         false},
    };
    int exports = 0;
    onExport = [&](TF_RelatorioExportar&) { ++exports; };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.month) + "/" + c.year);
        // The other box valid, then the bad value typed and left in its box.
        typeNumber(c.monthFocused ? dialog->NumEdit2 : dialog->NumEdit3,
                   QString::fromLatin1(c.monthFocused ? c.year : c.month).toInt());
        TNumEdit* bad = c.monthFocused ? dialog->NumEdit3 : dialog->NumEdit2;
        bad->setFocus();
        QApplication::processEvents();
        QTest::keyClick(bad, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(bad, Qt::Key_Delete);
        type(bad, QString::fromLatin1(c.monthFocused ? c.month : c.year));
        // "Exportar" reads the box as typed; "Visualiza" first takes the focus from it,
        // which the box refuses, showing its value (0 when empty) selected.
        for (QWidget* button : {static_cast<QWidget*>(dialog->B_Exportar),
                                static_cast<QWidget*>(dialog->B_Visualiza)}) {
            DialogSeam::ClearMessages();
            click(button);
            ASSERT_EQ(DialogSeam::Messages().size(), 1u);
            const QString expected =
                button == dialog->B_Visualiza &&
                        QString::fromLatin1(c.monthFocused ? c.month : c.year).isEmpty()
                    ? QString(c.message)
                          .replace(QStringLiteral("O campo"), QStringLiteral("O valor 0 do campo"))
                          .replace(QStringLiteral("não foi preenchido"),
                                   QStringLiteral("não é válido"))
                    : c.message;
            EXPECT_EQ(DialogSeam::Messages()[0].text.toStdString(), expected.toStdString());
            EXPECT_EQ(DialogSeam::Messages()[0].type, mtError);
            EXPECT_EQ(QApplication::focusWidget(), bad);
        }
    }
    EXPECT_EQ(previews, 0);
    EXPECT_EQ(exports, 0);
    EXPECT_TRUE(shownErrors.empty());
    EXPECT_FALSE(dialog->BotaoClicado);

    typeNumber(dialog->NumEdit3, 3);
    typeNumber(dialog->NumEdit2, 2024);
    DialogSeam::ClearMessages();
    const ReportDocument doc = preview();
    EXPECT_EQ(texts(doc, 1, "ppDBText2"), QStringList{"Referência: Março de 2024"});
    EXPECT_TRUE(DialogSeam::Messages().empty());
}

// The opening text shows its beginning ("SALDOS INICIAIS EM 00/00/0000", the date to edit)
// when the dialog opens and when opening mode enables it.
TEST_F(UserMessages, OpeningTextOpensAtItsStart) {
    auto startShown = [&] {
        // Where the box draws its cursor: at the left edge only when it shows the start.
        QLineEdit* e = dialog->Edit1;
        const QRect cursor = e->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        return e->cursorPosition() == 0 && std::abs(cursor.left()) < 8;
    };
    EXPECT_TRUE(dialog->Edit1->text().startsWith(QStringLiteral("SALDOS INICIAIS EM 00/00/0000")));
    EXPECT_TRUE(startShown());
    click(dialog->CheckBox7);
    ASSERT_TRUE(dialog->Edit1->isEnabled());
    EXPECT_TRUE(startShown());
    // Tab passes through the box (which selects the whole text and shows its end) and
    // leaves it: the start is shown again, the text as built in.
    const QString builtIn = dialog->Edit1->text();
    ASSERT_EQ(QApplication::focusWidget(), dialog->CheckBox7) << "the click left it there";
    QTest::keyClick(dialog->CheckBox7, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), dialog->RadioButton3);
    QTest::keyClick(dialog->RadioButton3, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), dialog->Edit1);
    EXPECT_FALSE(startShown()) << "inside the box the selection ends at the text's end";
    QTest::keyClick(dialog->Edit1, Qt::Key_Tab);
    ASSERT_NE(QApplication::focusWidget(), dialog->Edit1);
    EXPECT_TRUE(startShown());
    EXPECT_EQ(dialog->Edit1->text(), builtIn);
    // Leaving it backwards, after moving in it, as well.
    dialog->Edit1->setFocus(Qt::TabFocusReason);
    QTest::keyClick(dialog->Edit1, Qt::Key_End);
    QTest::keyClick(dialog->Edit1, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(startShown());
    // Shown again after closing: still from the start.
    dialog->hide();
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    EXPECT_TRUE(startShown());
}

// A branch line the server refuses (not a number): the error window names the line before
// the database's words, and the focus waits in the branch list.
TEST_F(UserMessages, ABranchLineThatIsNoNumberIsNamed) {
    typeNumber(dialog->NumEdit3, 3);
    typeNumber(dialog->NumEdit2, 2024);
    typeBranches(QStringLiteral("0\n 1a"));
    click(dialog->B_Visualiza);
    ASSERT_EQ(shownErrors.size(), 1u);
    EXPECT_EQ(shownErrors[0].text.toStdString(), "Filial ( 1a): Número inválido.");
    EXPECT_EQ(QApplication::focusWidget(), dialog->MemoFilial);
    EXPECT_EQ(previews, 0);
}

// With "Imprimir até o nível" ticked, an empty level or one outside 1 to 9 is refused in
// words naming the box, the focus goes to it and nothing runs; unticked, the box is not
// read.
TEST_F(UserMessages, LevelOutsideItsLimitsIsRefused) {
    typeNumber(dialog->NumEdit3, 3);
    typeNumber(dialog->NumEdit2, 2024);
    click(dialog->CheckBox4);
    ASSERT_TRUE(dialog->NumEdit1->isVisible());
    struct Case {
        const char* typed;
        QString message;
    } cases[] = {
        {"", QStringLiteral("O campo \"Imprimir até o nível\" não foi preenchido: informe um "
                            "número de 1 a 9.")},
        {"0", QStringLiteral("O valor 0 do campo \"Imprimir até o nível\" não é válido: "
                             "informe um número de 1 a 9.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        TNumEdit* level = dialog->NumEdit1;
        level->setFocus();
        QApplication::processEvents();
        QTest::keyClick(level, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(level, Qt::Key_Delete);
        type(level, QString::fromLatin1(c.typed));
        DialogSeam::ClearMessages();
        click(dialog->B_Exportar);  // reads the box as typed
        ASSERT_EQ(DialogSeam::Messages().size(), 1u);
        EXPECT_EQ(DialogSeam::Messages()[0].text.toStdString(), c.message.toStdString());
        EXPECT_EQ(DialogSeam::Messages()[0].type, mtError);
        EXPECT_EQ(QApplication::focusWidget(), level);
    }
    EXPECT_EQ(previews, 0);
    // Unticked, the level is left out and the report runs.
    click(dialog->CheckBox4);
    DialogSeam::ClearMessages();
    EXPECT_GT(preview().PageCount(), 0);
    EXPECT_TRUE(DialogSeam::Messages().empty());
}

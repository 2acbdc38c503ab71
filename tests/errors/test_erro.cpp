// The error window: user-facing texts from the messages table, the technical information
// on the clipboard, the window's keys, silent aborts, a text that cannot be fetched, and
// errors that arrive while a window is showing.
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <stdexcept>

#include "platform/core/Exception.h"
#include "tests/errors/Fixture.h"

using namespace errtest;

namespace {

const QString kNotANumber = QStringLiteral("O valor informado não é um número.");

class Erro : public ErrorFixture {
  protected:
    // The base fixture comes first, then the connection, then the messages, since the builder
    // writes through `conn`. The first row and the last are found by error code, the middle one by
    // its key words.
    void SetUp() override {
        ErrorFixture::SetUp();
        open(emptyDatabase());
        server::Builder b(*conn);
        b.addMessage("ORA-01722", "", kNotANumber.toStdString());
        b.addMessage("", "CTB_ONLINE", "Lançamento contábil com problemas.");
        b.addMessage("ORA-20001", "", "Primeira linha\nSegunda linha");
        // Discards what the setup itself ran, so later searches see just the statements of the
        // test.
        takeStatements();
    }
};

TEST_F(Erro, DatabaseErrorInAHandlerShowsTheUserFacingText) {
    handlerWindow.click([] {
        TQuery q;
        q.SQL.Add(QStringLiteral("select to_number('abc') x from dual"));
        q.Open();
    });
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].window, QStringLiteral("F_Erro"));
    EXPECT_EQ(shown[0].text, kNotANumber);
    EXPECT_TRUE(F_Erro->MensagemTecnica().startsWith(QStringLiteral("ORA-01722")));
    // The click on OK made by onModal() has already closed the window when handlerWindow.click()
    // returns, which is why the result can be read here.
    EXPECT_FALSE(F_Erro->isVisible());
    EXPECT_EQ(F_Erro->ModalResult(), mrOk);
    EXPECT_TRUE(DialogSeam::Messages().empty());
}

// Which path an error takes and what the window shows for it.
TEST_F(Erro, MessagePathByRawMessage) {
    // The cases cover a match by code, a match by key words, a message with no row and no code,
    // and a database error with no row, whose code moves into brackets after a general phrase.
    struct Case {
        QString raw;
        QString text;  // shown in Memo1
    } cases[] = {
        {QStringLiteral("ORA-01722: número inválido ('x')"), kNotANumber},
        // The marker in lower case is no on-line posting error: the message path, whose
        // look-up ignores case and finds the key words.
        {QStringLiteral("ORA-20100: ctb_online - falha"),
         QStringLiteral("Lançamento contábil com problemas.")},
        // No row: the module's own text is shown as it is, never an empty window.
        {QStringLiteral("Erro sem texto cadastrado"), QStringLiteral("Erro sem texto cadastrado")},
        {QStringLiteral("ORA-00942: a tabela ou view não existe (X)"),
         QStringLiteral("Erro do banco de dados (ORA-00942): a tabela ou view não existe (X)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw.toStdString());
        // Windows and statements add up over the loop; without this reset the second case would
        // find two windows.
        shown.clear();
        takeStatements();
        handlerWindow.click([&] { throw Exception(c.raw); });
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].window, QStringLiteral("F_Erro"));
        EXPECT_EQ(shown[0].text, c.text);
        EXPECT_EQ(F_Erro->MensagemTecnica(), c.raw);
        const auto ran = takeStatements();
        // None of these messages may touch the posting inconsistencies: neither the recording
        // block nor the clearing block runs.
        EXPECT_EQ(find(ran, "GRAVA_INCONSISTENCIA"), -1);
        EXPECT_EQ(find(ran, "ZERA_INCONSISTENCIA"), -1);
    }
}

TEST_F(Erro, ErrorsThatAreNotFrameworkExceptionsAreShownToo) {
    // A plain standard exception takes the same look-up by code, and its what() text becomes the
    // technical message.
    handlerWindow.click([] { throw std::runtime_error("ORA-01722: número inválido"); });
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, kNotANumber);
    EXPECT_EQ(F_Erro->MensagemTecnica(), QStringLiteral("ORA-01722: número inválido"));
}

TEST_F(Erro, CopyPutsSixLinesOnTheClipboardAndEnterCloses) {
    // Emptied first, so text left by an earlier test cannot pass for the copied one.
    QGuiApplication::clipboard()->clear();
    react = [](QWidget* w) {
        auto* erro = qobject_cast<TF_Erro*>(w);
        ASSERT_NE(erro, nullptr);
        // Copied while the window is still up, before the Return key below closes it.
        erro->Copiarinformaestcnicas1->trigger();
        erro->activateWindow();
        // Keyboard focus exists just in an active window, so the focus check and the key press
        // have to wait for this.
        EXPECT_TRUE(QTest::qWaitForWindowActive(erro));
        EXPECT_TRUE(erro->Memo1->hasFocus());
        QTest::keyClick(erro->Memo1, Qt::Key_Return);  // "Fechar"
        // The window is closed from here, so onModal() finds it hidden and skips its own click on
        // OK.
        EXPECT_FALSE(erro->isVisible());
    };
    handlerWindow.click([] { throw Exception(QStringLiteral("ORA-20001: regra violada")); });
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, QStringLiteral("Primeira linha\nSegunda linha"));
    // The single "\n" inside the displayed text must come out as "\r\n", like the other line ends.
    // The six lines are a heading, two lines of text, a blank, the second heading and the raw
    // message.
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("****** Mensagem Exibida ******\r\n"
                             "Primeira linha\r\n"
                             "Segunda linha\r\n"
                             "\r\n"
                             "****** Mensagem Técnica ******\r\n"
                             "ORA-20001: regra violada\r\n"));
    EXPECT_EQ(F_Erro->ModalResult(), mrOk);
}

TEST_F(Erro, SilentAbortNeverOpensTheWindow) {
    handlerWindow.click([] { Abort(); });
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(DialogSeam::Messages().empty());
    EXPECT_TRUE(F_Erro->MensagemTecnica().isEmpty());
    // An abort must not even ask the database for a text; the look-up would show up in the trace
    // under this name.
    EXPECT_EQ(find(takeStatements(), "MENSAGEM_ERRO"), -1);
}

TEST_F(Erro, RawMessageShownWhenTheTextCannotBeFetched) {
    // The rename comes after the setup, so the rows exist but cannot be reached. The failed
    // look-up must neither replace the original error nor open a message box of its own.
    db->DatabaseName = QStringLiteral("Outra_Base");  // Data_Base no longer resolves
    handlerWindow.click([] { throw Exception(QStringLiteral("ORA-01722: número inválido")); });
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, QStringLiteral("ORA-01722: número inválido"));
    EXPECT_EQ(F_Erro->MensagemTecnica(), QStringLiteral("ORA-01722: número inválido"));
    EXPECT_TRUE(DialogSeam::Messages().empty());
}

TEST_F(Erro, ErrorsArrivingWhileTheWindowShowsFollowIt) {
    HandlerWindow* source = &handlerWindow;
    // Counts the windows that reach `react`. The first finds 0 and raises two more errors; the
    // next two find 1 and 2 and return, otherwise each window would add new errors without end.
    int raised = 0;
    react = [&](QWidget*) {
        // Two more errors from the module's windows while the first is on screen.
        if (raised++ > 0) return;
        // Guard() hands the error to the application's handler and returns while the first window
        // is still up, so both errors have to wait their turn.
        Guard([] { throw Exception(QStringLiteral("ORA-20001: segundo")); });
        Guard([] { throw Exception(QStringLiteral("ORA-01722: terceiro")); });
        EXPECT_EQ(shown.size(), 1u);  // not re-entered
    };
    source->click([] { throw Exception(QStringLiteral("Primeiro erro")); });
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].text, QStringLiteral("Primeiro erro"));
    EXPECT_EQ(shown[1].text, QStringLiteral("Primeira linha\nSegunda linha"));
    EXPECT_EQ(shown[2].text, kNotANumber);
    // Depth 1 shows that the windows came one after another; one opened on top of another would
    // have recorded 2.
    for (const Shown& s : shown) EXPECT_EQ(s.depth, 1);
    // The technical message belongs to the latest error shown, here the third.
    EXPECT_EQ(F_Erro->MensagemTecnica(), QStringLiteral("ORA-01722: terceiro"));
    EXPECT_TRUE(DialogSeam::Messages().empty());
}

TEST_F(Erro, WindowLayout) {
    EXPECT_EQ(F_Erro->Caption(), QStringLiteral("Mensagem"));
    // The flag is tested by itself, since the window carries other flags as well.
    EXPECT_TRUE(F_Erro->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(F_Erro->size(), QSize(479, 208));
    EXPECT_EQ(F_Erro->SpeedButton1->text(), QStringLiteral("&OK"));
    EXPECT_TRUE(F_Erro->Memo1->isReadOnly());
    EXPECT_EQ(F_Erro->Memo1->palette().color(QPalette::Text), QColor(0, 0, 0x80));
    EXPECT_EQ(F_Erro->Fechar1->shortcut(), QKeySequence(Qt::Key_Return));
    EXPECT_EQ(F_Erro->Copiarinformaestcnicas1->text(),
              QStringLiteral("Copiar informações técnicas"));
    EXPECT_FALSE(F_Erro->Image1->pixmap().isNull());
    EXPECT_FALSE(F_Erro->Image2->pixmap().isNull());
}

}  // namespace

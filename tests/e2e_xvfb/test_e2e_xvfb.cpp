// One run of the whole path on a real X server, as a user drives it: the trial balance
// dialog on a copy of the demo database, "Visualiza" into the preview, "Imprime" in the
// preview through the real print dialog into a PDF file, then "Exportar" into the export
// dialog writing the report as PDF, confirmed in the real message box. Every modal window
// runs its own event loop; the test acts on whichever window is up, by keys and clicks.
// Run by CTest under xvfb-run with QT_QPA_PLATFORM=xcb.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

#include "forms/U_Preview.h"
#include "forms/U_RelatorioExportar.h"
#include "lookup/C_PesquisaGlobal5.h"
#include "platform/db/DB.h"
#include "platform/db/SqliteEngine.h"
#include "platform/report/Viewer.h"
#include "platform/ui/Application.h"
#include "server/Connection.h"
#include "tests/support/Demo.h"
#include "tests/support/Pdf.h"
#include "trial_balance_dialog/U_RelBalancete.h"

namespace {

// Runs ACTION once a modal window for which MATCH holds is the active modal widget,
// checking every 50 ms for up to 60 s; records a failure when none comes.
// Only the pending timer owns the poll (the poll sees itself through a weak pointer), so
// it is freed once it has run its action or given up.
void whenModal(std::function<bool(QWidget*)> match, std::function<void(QWidget*)> action) {
    const QDeadlineTimer deadline(60000);
    auto poll = std::make_shared<std::function<void()>>();
    const std::weak_ptr<std::function<void()>> self = poll;
    *poll = [=] {
        QWidget* w = QApplication::activeModalWidget();
        if (w && w->isVisible() && match(w)) {
            w->activateWindow();
            QApplication::setActiveWindow(w);
            EXPECT_TRUE(QTest::qWaitForWindowActive(w));
            action(w);
            return;
        }
        if (deadline.hasExpired()) {
            ADD_FAILURE() << "the expected modal window never came up";
            return;
        }
        QTimer::singleShot(50, [next = self.lock()] { (*next)(); });
    };
    QTimer::singleShot(50, [poll] { (*poll)(); });
}

template <class T>
bool is(QWidget* w) {
    return qobject_cast<T*>(w) != nullptr;
}

void typeNumber(QWidget* box, int value) {
    box->setFocus();
    QApplication::processEvents();
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClicks(box, QString::number(value));
    QTest::keyClick(box, Qt::Key_Tab);
}

}  // namespace

TEST(EndToEndOnX, DialogPreviewPrintToFileAndExport) {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"))
        << "run under xvfb-run with QT_QPA_PLATFORM=xcb";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string file = dir.filePath(QStringLiteral("demo.db")).toStdString();
    testsupport::copyDemo(file);
    auto conn = server::Connection::open(file);
    db::SqliteConnection engine(*conn);  // the handle the module adopts
    TDatabase db;
    db.DatabaseName = QStringLiteral("Data_Base");
    db.SetHandle(reinterpret_cast<std::uintptr_t>(&engine));
    {
        TQuery q;
        q.SQL.Add(QStringLiteral("BEGIN VELOR.PKG_VELOR.SET_EMPRESA(1); END;"));
        q.ExecSQL();
    }
    QStringList errors;
    Application().SetOnException(
        [&](const std::exception& e) { errors << QString::fromUtf8(e.what()); });

    F_PesquisaGlobal5 = Application().CreateForm<TF_PesquisaGlobal5>();
    TF_RelBalancete* dialog = Application().CreateForm<TF_RelBalancete>();
    dialog->show();
    // No window manager on the bare X server: the test gives the window the focus.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    dialog->activateWindow();
    QApplication::setActiveWindow(dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    typeNumber(dialog->NumEdit3, 3);
    typeNumber(dialog->NumEdit2, 2024);
    dialog->DBLookupComboBox1->setFocus();
    QTest::keyClick(dialog->DBLookupComboBox1, Qt::Key_Tab);

    // Preview, then printing from it through the real print dialog into a file.
    const QString printed = dir.filePath(QStringLiteral("impresso.pdf"));
    dialog->ppRelatorio->PrinterSetup.OutputFileName = printed;
    int previewPages = 0;
    bool printDialogSeen = false;
    whenModal(is<TF_Preview>, [&](QWidget* w) {
        auto* preview = static_cast<TF_Preview*>(w);
        EXPECT_TRUE(QTest::qWaitFor([&] { return preview->ppViewer1->PageCount() > 0; }, 30000));
        previewPages = preview->ppViewer1->PageCount();
        whenModal(is<QPrintDialog>, [&](QWidget* d) {
            printDialogSeen = true;
            // "Print to File (PDF)" is chosen with the report's file name: confirm.
            QTest::keyClick(d, Qt::Key_Return);
        });
        QTest::mouseClick(preview->B_Imprime, Qt::LeftButton);
        QTest::mouseClick(preview->B_Sair, Qt::LeftButton);
    });
    QTest::mouseClick(dialog->B_Visualiza, Qt::LeftButton);
    EXPECT_EQ(previewPages, 3);
    EXPECT_TRUE(printDialogSeen);

    // Export as PDF through the export dialog; the success message is a real message box.
    const QString exported = dir.filePath(QStringLiteral("exportado"));
    QString message;
    whenModal(is<TF_RelatorioExportar>, [&](QWidget* w) {
        auto* e = static_cast<TF_RelatorioExportar*>(w);
        e->cxComboFormaExportar->setCurrentIndex(1);
        e->caminho->setFocus();
        QTest::keyClicks(e->caminho, exported);
        whenModal(is<QMessageBox>, [&](QWidget* box) {
            message = static_cast<QMessageBox*>(box)->text();
            QTest::keyClick(box, Qt::Key_Return);
        });
        QTest::mouseClick(e->B_Localiza, Qt::LeftButton);
        QTest::mouseClick(e->B_Sair, Qt::LeftButton);
    });
    QTest::mouseClick(dialog->B_Exportar, Qt::LeftButton);
    EXPECT_EQ(message, QStringLiteral("Relatório exportado com sucesso"));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();

    // Both files hold the same three A4 pages with the footer.
    for (const QString& pdf : {printed, exported + QStringLiteral(".pdf")}) {
        SCOPED_TRACE(pdf.toStdString());
        ASSERT_TRUE(QFileInfo::exists(pdf));
        const QString info = testsupport::pdfInfo(pdf).text;
        EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+3\\b"))))
            << info.toStdString();
        EXPECT_TRUE(info.contains(QRegularExpression(
            QStringLiteral("Page size:\\s+59[56](\\.\\d+)? x 842(\\.\\d+)? pts"))))
            << info.toStdString();
        const QString text = testsupport::pdfText(pdf);
        EXPECT_TRUE(text.contains(QStringLiteral("Referência: Março de 2024")));
        EXPECT_EQ(text.count(QStringLiteral("Página:")), 3);
    }

    Application().ReleaseForm(dialog);
    Application().ReleaseForm(F_PesquisaGlobal5);
    F_PesquisaGlobal5 = nullptr;
    Application().SetOnException(nullptr);
    db.CloseDataSets();
}

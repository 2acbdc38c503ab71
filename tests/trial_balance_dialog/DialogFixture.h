// Helpers of the trial balance dialog tests: a database per test (a copy of the demo
// database, or the small hand-checked ledger, as a file or on the test cluster's server),
// the dialog shown offscreen and driven by
// keys and clicks, and one modal responder that answers whichever window opens (preview,
// export dialog, branch lookup) with the script of the test.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QTest>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "forms/U_Preview.h"
#include "forms/U_RelatorioExportar.h"
#include "lookup/C_PesquisaGlobal5.h"
#include "platform/db/DB.h"
#include "platform/db/SqliteEngine.h"
#include "platform/report/Report.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "server/Builder.h"
#include "server/Connection.h"
#include "tests/server_pg/Engines.h"
#include "tests/support/Books.h"
#include "tests/support/Demo.h"
#include "tests/support/Fixture.h"
#include "tests/support/Pdf.h"
#include "tests/support/Windows.h"
#include "tests/trial_balance/Ledger.h"
#include "trial_balance_dialog/U_RelBalancete.h"

namespace dlgtest {

using testsupport::exec;
using testsupport::kPointsPerMM;
using testsupport::pdfInfo;
using testsupport::PdfInfo;
using testsupport::pdfText;
using testsupport::PdfWord;
using testsupport::pdfWords;
using testsupport::scalar;

class DialogTest : public ::testing::Test {
  protected:
    enum class Data { Demo, Ledger };

    // Opens the test's database: a copy of the demo or a new ledger (user CONTADOR), on the
    // embedded engine or on the server (the demo made there by balancete seed; the ledger
    // file copied there).
    void openDatabase(Data data, pgtest::Engine on = pgtest::Engine::SQLite) {
        tempDir = std::make_unique<testsupport::TempDir>("velor-dialog");
        dir = tempDir->dir();
        const std::string file = (dir / "db.sqlite").string();
        server::OpenOptions o;
        if (data == Data::Demo) {
            testsupport::copyDemo(file);
        } else {
            o.create = true;
            o.user = "CONTADOR";
        }
        if (on == pgtest::Engine::PostgreSQL && data == Data::Demo) {
            serverDb = std::make_unique<pgtest::TempPgDatabase>("velor_demo");
            adoptEngine(db::PgConnection::open(QString::fromStdString(serverDb->url())));
            return;
        }
        conn = server::Connection::open(file, o);
        if (data == Data::Ledger) {
            ledger = tbtest::buildLedger(*conn);
            server::Builder b(*conn);
            b.addFiscalYear({1, "2024-01-01", "2024-12-31", 7, 120, "Maria Contadora",
                             "CRC 1SP-123", "José Diretor", "111.222.333-44"});
        }
        if (on == pgtest::Engine::PostgreSQL) {
            serverCopy = std::make_unique<pgtest::ServerCopy>(*conn, "contador");
            adoptEngine(serverCopy->connect());
        } else {
            adoptEngine(std::make_unique<db::SqliteConnection>(*conn));
        }
    }

    // The module's database component (alias Data_Base) on the engine connection E, which
    // the test keeps, as the host hands its connection over.
    void adoptEngine(std::unique_ptr<db::Connection> e) {
        engine = std::move(e);
        db = std::make_unique<TDatabase>();
        db->DatabaseName = QStringLiteral("Data_Base");
        db->SetHandle(reinterpret_cast<std::uintptr_t>(engine.get()));
    }

    void SetUp() override {
        DialogSeam::ClearMessages();
        DialogSeam::SetMessageResponder([this](const ShownMessage& m) {
            return m.type == mtConfirmation ? questionAnswer : int(mrOk);
        });
        DialogSeam::SetModalResponder([this](QWidget* window) { respond(window); });
        Application().SetOnException(
            [this](const std::exception& e) { errors << QString::fromUtf8(e.what()); });
    }

    void TearDown() override {
        if (dialog) Application().ReleaseForm(dialog);
        dialog = nullptr;
        if (F_PesquisaGlobal5) Application().ReleaseForm(F_PesquisaGlobal5);
        F_PesquisaGlobal5 = nullptr;
        DialogSeam::SetMessageResponder(nullptr);
        DialogSeam::SetModalResponder(nullptr);
        TppReport::SetPrintDialogResponder(nullptr);
        Application().SetOnException(nullptr);
        if (db) db->CloseDataSets();
        db.reset();
        engine.reset();
        serverCopy.reset();
        serverDb.reset();
        conn.reset();
        tempDir.reset();
        if (!dir.empty()) std::filesystem::remove_all(dir);
    }

    void setCurrentCompany(int company) {
        exec(QStringLiteral("BEGIN VELOR.PKG_VELOR.SET_EMPRESA(%1); END;").arg(company));
    }
    int keyListCount() {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM VELOR.CLAUSULA_IN WHERE CHAVE = 1"))
            .toInt();
    }

    // Creates and shows the dialog on the current company.
    void openDialog() {
        F_PesquisaGlobal5 = Application().CreateForm<TF_PesquisaGlobal5>();
        dialog = Application().CreateForm<TF_RelBalancete>();
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    }

    // Types TEXT into a widget key by key (accented letters as key events of their own).
    static void type(QWidget* target, const QString& text) {
        for (QChar c : text) {
            if (c.unicode() < 0x80)
                QTest::keyClicks(target, QString(c));
            else
                QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(c),
                                    Qt::NoModifier);
        }
    }

    // Replaces the number in a numeric box by typing, then leaves it with Tab.
    static void typeNumber(QWidget* box, int value) {
        box->setFocus();
        QApplication::processEvents();
        QTest::keyClick(box, Qt::Key_End);
        for (int i = 0; i < 6; ++i) QTest::keyClick(box, Qt::Key_Backspace);
        type(box, QString::number(value));
        QTest::keyClick(box, Qt::Key_Tab);
    }

    // Month and year typed, then the company box entered and left, which refreshes the
    // fiscal-year configuration with them.
    void setPeriod(int month, int year) {
        typeNumber(dialog->NumEdit3, month);
        typeNumber(dialog->NumEdit2, year);
        dialog->DBLookupComboBox1->setFocus();
        QApplication::processEvents();
        QTest::keyClick(dialog->DBLookupComboBox1, Qt::Key_Tab);
        QApplication::processEvents();
    }

    // Replaces the branch list by typing its lines.
    void typeBranches(const QString& lines) {
        dialog->MemoFilial->setFocus();
        QTest::keyClick(dialog->MemoFilial, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(dialog->MemoFilial, Qt::Key_Delete);
        const QStringList parts = lines.split(QLatin1Char('\n'));
        for (int i = 0; i < parts.size(); ++i) {
            if (i > 0) QTest::keyClick(dialog->MemoFilial, Qt::Key_Return);
            type(dialog->MemoFilial, parts[i]);
        }
    }

    void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }

    // Clicks "Visualiza" and returns a copy of the pages the preview showed (none when no
    // preview opened).
    ReportDocument preview() {
        ReportDocument shown;
        onPreview = [&](TF_Preview& p) {
            EXPECT_TRUE(p.Executed);
            shown = dialog->ppRelatorio->Document();
        };
        click(dialog->B_Visualiza);
        onPreview = nullptr;
        return shown;
    }

    // Clicks "Imprime" with the print dialog answered OK and the printer writing the PDF
    // file FILE.
    void printTo(const QString& file) {
        dialog->ppRelatorio->PrinterSetup.OutputFileName = file;
        TppReport::SetPrintDialogResponder([](QPrinter&, int) { return true; });
        click(dialog->B_Imprime);
    }

    // Clicks "Exportar" and, in the export dialog, writes the workbook XLSX ("Excel", the
    // first choice), then chooses "PDF" and writes the report to PDF (the dialog adds
    // ".pdf"). SEEN, when given, looks at the dialog as it opens.
    void exportWorkbookAndPdf(const QString& xlsx, const QString& pdf,
                              const std::function<void(TF_RelatorioExportar&)>& seen = nullptr) {
        onExport = [&](TF_RelatorioExportar& e) {
            if (seen) seen(e);
            EXPECT_EQ(e.cxComboFormaExportar->currentText(), QStringLiteral("Excel"));
            e.caminho->setFocus();
            type(e.caminho, xlsx);
            click(e.B_Localiza);
            e.cxComboFormaExportar->setFocus();
            QTest::keyClick(e.cxComboFormaExportar, Qt::Key_Down);
            ASSERT_EQ(e.cxComboFormaExportar->currentText(), QStringLiteral("PDF"));
            e.caminho->setFocus();
            e.caminho->selectAll();
            type(e.caminho, pdf);
            click(e.B_Localiza);
        };
        click(dialog->B_Exportar);
        onExport = nullptr;
    }

    static QStringList texts(const ReportDocument& doc, int page, const QString& element) {
        QStringList out;
        for (const DrawItem* item : doc.ItemsNamed(page, element)) out << item->text;
        return out;
    }

    std::unique_ptr<testsupport::TempDir> tempDir;
    std::filesystem::path dir;  // the test's folder
    std::unique_ptr<server::Connection> conn;
    std::unique_ptr<pgtest::TempPgDatabase> serverDb;  // the demo on the server
    std::unique_ptr<pgtest::ServerCopy> serverCopy;    // the ledger on the server
    std::unique_ptr<db::Connection> engine;            // the handle the module adopts
    std::unique_ptr<TDatabase> db;
    tbtest::Ledger ledger;
    TF_RelBalancete* dialog = nullptr;
    QStringList errors;
    int questionAnswer = mrNo;
    int previews = 0;
    std::function<void(TF_Preview&)> onPreview;
    std::function<void(TF_RelatorioExportar&)> onExport;
    std::function<void(TF_PesquisaGlobal5&)> onLookup;

    // Answers the window the test script expects; any other window is a failure.
    void respond(QWidget* window) {
        QApplication::setActiveWindow(window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        QApplication::processEvents();
        if (auto* p = qobject_cast<TF_Preview*>(window)) {
            ++previews;
            if (onPreview) onPreview(*p);
            QTest::keyClick(p->NumEdit1, Qt::Key_Escape);
        } else if (auto* e = qobject_cast<TF_RelatorioExportar*>(window)) {
            if (onExport) onExport(*e);
            QTest::keyClick(e->caminho, Qt::Key_Escape);
        } else if (auto* l = qobject_cast<TF_PesquisaGlobal5*>(window)) {
            EXPECT_TRUE(testsupport::waitForItemViews(l));
            if (onLookup) onLookup(*l);
            if (l->isVisible()) QTest::keyClick(l, Qt::Key_Escape);
        } else {
            ADD_FAILURE() << "unexpected window " << window->objectName().toStdString();
            window->close();
        }
    }
};

}  // namespace dlgtest

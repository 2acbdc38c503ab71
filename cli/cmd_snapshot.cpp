// `balancete snapshot`: pictures for the documentation, made from the real windows and
// the real report: the trial balance dialog on a company with March 2024 chosen (its
// default branches, or those given), the preview of that trial balance, and the ledger
// window that a double click on the preview's first analytic account opens.
#include <QApplication>
#include <QDir>
#include <QScrollBar>
#include <QTest>
#include <QTextStream>

#include "cli/Books.h"
#include "cli/Command.h"
#include "forms/U_Preview.h"
#include "lookup/C_PesquisaGlobal5.h"
#include "platform/core/Exception.h"
#include "platform/db/DB.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "trial_balance_dialog/LedgerWindow.h"
#include "trial_balance_dialog/U_RelBalancete.h"

namespace {

cli::OptionSpecs snapshotOptions() {
    return {{"db", "ARQUIVO", "banco de dados"},
            {"out", "PASTA", "pasta das imagens"},
            {"empresa", "N", "código da empresa (padrão: 1)"},
            {"filiais", "LISTA", "filiais separadas por vírgula (padrão: as da empresa)"}};
}

int runSnapshot(const QStringList& args) {
    QTextStream err(stderr);
    const cli::Options o(args, snapshotOptions());
    if (!o.error().isEmpty() || !o.has(QStringLiteral("db")) || !o.has(QStringLiteral("out"))) {
        err << "uso: balancete snapshot --db ARQUIVO --out PASTA [--empresa N] [--filiais LISTA]\n";
        return 2;
    }
    bool ok = false;
    const int empresa = o.value(QStringLiteral("empresa"), QStringLiteral("1")).toInt(&ok);
    if (!ok) {
        err << "balancete snapshot: --empresa deve ser um número\n";
        return 2;
    }
    const QString dir = o.value(QStringLiteral("out"));
    if (!QDir().mkpath(dir)) {
        err << "balancete snapshot: não foi possível criar a pasta " << dir << "\n";
        return 1;
    }
    // The dialog's outputs are runs of their own.
    const auto books = cli::openBooks(o.value(QStringLiteral("db")), {{}, false, false});
    {
        TQuery q;
        q.SQL.Add(QStringLiteral("BEGIN VELOR.PKG_VELOR.SET_EMPRESA(:empresa); END;"));
        q.ParamByName(QStringLiteral("empresa")).SetAsFloat(empresa);
        q.ExecSQL();
    }
    // Errors are printed, never shown in a window nobody can close.
    QString failure;
    Application().SetOnException(
        [&](const std::exception& e) { failure = QString::fromUtf8(e.what()); });
    DialogSeam::SetMessageResponder([&](const ShownMessage& m) {
        failure = m.text;
        return int(mrOk);
    });
    F_PesquisaGlobal5 = Application().CreateForm<TF_PesquisaGlobal5>();
    auto* dialog = Application().CreateForm<TF_RelBalancete>();
    dialog->show();
    if (!QTest::qWaitForWindowExposed(dialog)) err << "balancete snapshot: a janela não apareceu\n";
    // March 2024, the period the pictures show, as a user types it and leaves the company box.
    dialog->NumEdit3->SetValue(3);
    dialog->NumEdit2->SetValue(2024);
    dialog->DBLookupComboBox1CloseUp();
    // The branches of the trial balance to show, one per line as typed in the dialog.
    if (o.has(QStringLiteral("filiais")))
        dialog->MemoFilial->setPlainText(
            o.value(QStringLiteral("filiais")).split(QLatin1Char(',')).join(QLatin1Char('\n')));
    QApplication::processEvents();
    const QString file = QDir(dir).filePath(QStringLiteral("dialog.png"));
    bool saved = dialog->grab().save(file);
    // The preview of March 2024, as "Visualiza" shows it.
    const QString previewFile = QDir(dir).filePath(QStringLiteral("preview.png"));
    bool previewSaved = false;
    const QString ledgerFile = QDir(dir).filePath(QStringLiteral("ledger.png"));
    bool ledgerSaved = false;
    DialogSeam::SetModalResponder([&](QWidget* window) {
        if (auto* preview = qobject_cast<TF_Preview*>(window)) {
            QApplication::setActiveWindow(preview);
            preview->NumEdit1->setFocus();  // the first focus of the page box generates the report
            for (int i = 0; i < 20; ++i) QApplication::processEvents();
            previewSaved = preview->grab().save(previewFile);
            // A double click on the first line with a reduced number opens its ledger.
            TppViewer* v = preview->ppViewer1;
            const ReportDocument& doc = v->Report()->Document();
            const auto reduced = doc.ItemsNamed(1, QStringLiteral("ppDBText8"));
            for (const DrawItem* item : reduced) {
                if (item->text.trimmed().isEmpty()) continue;
                const QPointF origin(v->DeadSpace - v->horizontalScrollBar()->value(),
                                     v->DeadSpace - v->verticalScrollBar()->value());
                const QPointF at(100, item->box.center().y());
                QTest::mouseDClick(v->viewport(), Qt::LeftButton, {},
                                   (origin + at * v->ScaleFactor()).toPoint());
                break;
            }
        } else if (auto* ledger = qobject_cast<LedgerWindow*>(window)) {
            ledger->show();
            QApplication::setActiveWindow(ledger);
            for (int i = 0; i < 20; ++i) QApplication::processEvents();
            ledgerSaved = ledger->grab().save(ledgerFile);
        }
        window->close();
    });
    try {
        dialog->B_VisualizaClick(dialog->B_Visualiza);
    } catch (const EAbort&) {
        // The dialog refused the run; its message is the failure.
    }
    DialogSeam::SetModalResponder(nullptr);
    saved = saved && previewSaved && ledgerSaved;
    Application().ReleaseForm(dialog);
    Application().ReleaseForm(F_PesquisaGlobal5);
    F_PesquisaGlobal5 = nullptr;
    DialogSeam::SetMessageResponder(nullptr);
    Application().SetOnException(nullptr);
    books->CloseDataSets();
    if (!failure.isEmpty()) {
        err << "balancete snapshot: " << failure << "\n";
        return 1;
    }
    if (!saved) {
        err << "balancete snapshot: não foi possível gravar as imagens em " << dir << "\n";
        return 1;
    }
    QTextStream(stdout) << file << "\n" << previewFile << "\n" << ledgerFile << "\n";
    return 0;
}

}  // namespace

REGISTER_COMMAND(snapshot, "snapshot", "--db ARQUIVO --out PASTA [--empresa N] [--filiais LISTA]",
                 snapshotOptions(), runSnapshot);

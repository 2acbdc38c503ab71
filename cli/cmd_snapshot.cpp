// `balancete snapshot`: pictures for the documentation, made from the real windows and
// the real report: the trial balance dialog on a company with March 2024 chosen, and the
// preview of that company's trial balance for March 2024.
#include <QApplication>
#include <QDir>
#include <QTest>
#include <QTextStream>

#include "cli/Command.h"
#include "forms/U_Preview.h"
#include "lookup/C_PesquisaGlobal5.h"
#include "platform/db/DB.h"
#include "platform/db/Engine.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "trial_balance_dialog/U_RelBalancete.h"

namespace {

cli::OptionSpecs snapshotOptions() {
    return {{"db", "ARQUIVO", "banco de dados"},
            {"out", "PASTA", "pasta das imagens"},
            {"empresa", "N", "código da empresa (padrão: 1)"}};
}

int runSnapshot(const QStringList& args) {
    QTextStream err(stderr);
    const cli::Options o(args, snapshotOptions());
    if (!o.error().isEmpty() || !o.has(QStringLiteral("db")) || !o.has(QStringLiteral("out"))) {
        err << "uso: balancete snapshot --db ARQUIVO --out PASTA [--empresa N]\n";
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
    auto conn = db::connect(o.value(QStringLiteral("db")));
    TDatabase db;
    db.DatabaseName = QStringLiteral("Data_Base");
    db.SetHandle(reinterpret_cast<std::uintptr_t>(conn.get()));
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
    QApplication::processEvents();
    const QString file = QDir(dir).filePath(QStringLiteral("dialog.png"));
    bool saved = dialog->grab().save(file);
    // The preview of March 2024, as "Visualiza" shows it.
    const QString previewFile = QDir(dir).filePath(QStringLiteral("preview.png"));
    bool previewSaved = false;
    DialogSeam::SetModalResponder([&](QWidget* window) {
        if (auto* preview = qobject_cast<TF_Preview*>(window)) {
            QApplication::setActiveWindow(preview);
            preview->NumEdit1->setFocus();  // the first focus of the page box generates the report
            for (int i = 0; i < 20; ++i) QApplication::processEvents();
            previewSaved = preview->grab().save(previewFile);
        }
        window->close();
    });
    dialog->B_VisualizaClick(dialog->B_Visualiza);
    DialogSeam::SetModalResponder(nullptr);
    saved = saved && previewSaved;
    Application().ReleaseForm(dialog);
    Application().ReleaseForm(F_PesquisaGlobal5);
    F_PesquisaGlobal5 = nullptr;
    DialogSeam::SetMessageResponder(nullptr);
    Application().SetOnException(nullptr);
    db.CloseDataSets();
    if (!failure.isEmpty()) {
        err << "balancete snapshot: " << failure << "\n";
        return 1;
    }
    if (!saved) {
        err << "balancete snapshot: não foi possível gravar as imagens em " << dir << "\n";
        return 1;
    }
    QTextStream(stdout) << file << "\n" << previewFile << "\n";
    return 0;
}

}  // namespace

REGISTER_COMMAND(snapshot, "snapshot", "--db ARQUIVO --out PASTA [--empresa N]", snapshotOptions(),
                 runSnapshot);

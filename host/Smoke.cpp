// The smoke run: every export once, through real windows and events.
#include "host/Smoke.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <exception>

#include "host/Host.h"
#include "host/Session.h"

namespace host {

namespace {

// Drives a started host through its exports and checks the outcome after each step. The steps
// depend on their order: the settings are counted first, the modeless and then the modal window
// are opened and closed, and only then is the module released and the connection queried. The
// first check() that fails throws a Failure, which runSmoke() turns into one line of text and the
// result 1, so later steps do not run.
const QString kTitle = QStringLiteral("Balancete");

QWidget* visibleWindowTitled(const QString& title) {
    // Hidden windows are passed over, so a window that was closed but not destroyed does not count
    // as open.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == title) return w;
    return nullptr;
}

struct Failure {
    QString step;
};

void check(bool condition, const QString& step) {
    if (!condition) throw Failure{step};
}

}  // namespace

int runSmoke(Host& host, QTextStream& err) {
    try {
        check(countModuleSettings(host.connection()) == 0,
              QStringLiteral("DBSync não consumiu as configurações"));

        host.openBalancete(false);
        QApplication::processEvents();
        // QPointer becomes null if the window is deleted, so later tests of it do not touch freed
        // memory.
        QPointer<QWidget> modeless = visibleWindowTitled(kTitle);
        check(modeless, QStringLiteral("a janela do balancete não abriu"));
        modeless->close();
        QApplication::processEvents();
        check(modeless && !modeless->isVisible(),
              QStringLiteral("a janela do balancete não fechou"));

        // The modal window is answered from the event loop it runs.
        QString modalTitle;
        QTimer closer;
        closer.setInterval(20);
        // Each tick looks for an active modal window and does nothing until there is one. The
        // timer is stopped before the close, so no further tick acts on the same window. Whatever
        // modal window appears is closed, an error box too, and its title is kept for the check
        // below.
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                modalTitle = modal->windowTitle();
                closer.stop();
                modal->close();
            }
        });
        closer.start();
        // This call blocks until the modal window closes, which is why the timer has to be running
        // already.
        host.openBalancete(true);
        // If the call returned without a modal window being seen, the timer is still running;
        // modalTitle is then empty and the check fails.
        closer.stop();
        check(
            modalTitle == kTitle,
            QStringLiteral("a janela modal do balancete não abriu (viu: \"%1\")").arg(modalTitle));
        QApplication::processEvents();
        check(!visibleWindowTitled(kTitle),
              QStringLiteral("a janela modal do balancete ficou aberta"));

        host.stop();
        check(!host.moduleLoaded(), QStringLiteral("o módulo não foi descarregado"));
        // The query runs after the module is gone, so it shows that LibExit left the host's
        // connection open and its company unchanged.
        check(currentCompany(host.connection()) == host.options().company,
              QStringLiteral("a conexão do host não responde depois de LibExit"));
        return 0;
    } catch (const Failure& f) {
        err << "velor-host --smoke: " << f.step << '\n';
    } catch (const std::exception& e) {
        err << "velor-host --smoke: " << QString::fromUtf8(e.what()) << '\n';
    }
    return 1;
}

}  // namespace host

// The host's main window.
#include "host/HostWindow.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <exception>

#include "host/Host.h"
#include "server/PgServer.h"
#include "server/Target.h"

namespace host {

// Builds the main window and passes what the user does in it on to the Host. The two report
// actions and the closing of the window all run through call(), which shows a std::exception in a
// message box, so that it does not unwind into Qt's event dispatch. The quit action only closes
// the window, and closeEvent() then stops the host. The window holds the Host by reference, so the
// Host must outlive it.
HostWindow::HostWindow(Host& host, QWidget* parent) : QMainWindow(parent), m_host(host) {
    setWindowTitle(QStringLiteral("Velor"));
    resize(640, 400);
    QMenu* reports = menuBar()->addMenu(QStringLiteral("&Relatórios"));
    m_modeless = reports->addAction(QStringLiteral("&Balancete"));
    m_modal = reports->addAction(QStringLiteral("Balancete (&modal)"));
    reports->addSeparator();
    QAction* quit = reports->addAction(QStringLiteral("&Sair"));
    connect(m_modeless, &QAction::triggered, this,
            [this] { call([this] { m_host.openBalancete(false); }); });
    connect(m_modal, &QAction::triggered, this,
            [this] { call([this] { m_host.openBalancete(true); }); });
    connect(quit, &QAction::triggered, this, &QWidget::close);
    // A server is named as user@host:port/database: a password in the connection string
    // is never shown.
    const QString target = host.options().dbPath;
    // Only a server target passes through describe(); a target of the other kind is shown exactly
    // as it was given.
    auto* where =
        new QLabel(QStringLiteral("Banco de dados: %1")
                       .arg(server::isServerTarget(target.toStdString())
                                ? QString::fromStdString(server::pg::describe(target.toStdString()))
                                : target),
                   this);
    where->setObjectName(QStringLiteral("BancoDeDados"));
    where->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    where->setMargin(12);
    setCentralWidget(where);
    statusBar()->showMessage(QStringLiteral("Módulo carregado"));
}

template <class F>
void HostWindow::call(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        QMessageBox::critical(this, QStringLiteral("Erro"), QString::fromUtf8(e.what()));
    }
}

void HostWindow::closeEvent(QCloseEvent* event) {
    // An error in stop() is shown by call() and does not keep the window open, because the event
    // is accepted afterwards. main() calls stop() again once the event loop has ended, so stop()
    // has to bear a second call.
    call([this] { m_host.stop(); });
    event->accept();
}

}  // namespace host

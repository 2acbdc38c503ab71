// velor-host: the suite's host for a desktop. Opens the database, leaves the module's
// settings on the connection, loads libbalancete.so and offers the trial balance from a
// menu; on exit releases the module and unloads it.
#include <QApplication>
#include <QMessageBox>
#include <QTextStream>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "host/Host.h"
#include "host/HostWindow.h"
#include "host/Smoke.h"

namespace {

constexpr const char* kNoDisplay =
    "velor-host: é necessário um ambiente gráfico (um servidor X ou "
    "Wayland) para abrir o Velor";

// What the window system said while the application object was being made: kept, so
// that a display that cannot be opened ends in one Portuguese line instead of Qt's
// English lines and an abort.
QStringList& startupMessages() {
    static QStringList messages;
    return messages;
}

void startupHandler(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type != QtFatalMsg) {
        startupMessages() << message;
        return;
    }
    const QString display = qEnvironmentVariable("DISPLAY");
    QTextStream err(stderr);
    err << kNoDisplay;
    if (!display.isEmpty()) err << ": não foi possível conectar ao display " << display;
    err << ".\n";
    err.flush();
    std::_Exit(1);
}

}  // namespace

int main(int argc, char** argv) {
    QTextStream err(stderr);

    // The options are read before any window-system connection, so that --help and a bad
    // option answer on a machine without a display.
    QStringList args;
    for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    host::HostOptions options;
    QString error;
    if (!host::parseOptions(args, options, error)) {
        err << "velor-host: " << error << '\n' << host::usage();
        return 2;
    }
    if (options.help) {
        QTextStream(stdout) << host::usage();
        return 0;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        err << kNoDisplay << ": nenhum display definido (DISPLAY ou WAYLAND_DISPLAY).\n";
        return 1;
    }

    const QtMessageHandler previous = qInstallMessageHandler(startupHandler);
    QApplication app(argc, argv);
    qInstallMessageHandler(previous);
    for (const QString& message : startupMessages()) qWarning().noquote() << message;
    startupMessages().clear();
    QApplication::setApplicationName(QStringLiteral("velor-host"));

    host::Host h(options);
    try {
        h.start();
    } catch (const std::exception& e) {
        const QString text = QString::fromUtf8(e.what());
        err << "velor-host: " << text << '\n';
        if (!options.smoke) QMessageBox::critical(nullptr, QStringLiteral("Erro"), text);
        return 1;
    }
    if (options.smoke) return host::runSmoke(h, err);

    host::HostWindow window(h);
    window.show();
    const int rc = QApplication::exec();
    try {
        h.stop();
    } catch (const std::exception& e) {
        err << "velor-host: " << QString::fromUtf8(e.what()) << '\n';
        return 1;
    }
    return rc;
}

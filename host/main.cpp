// velor-host: the suite's host for a desktop. Opens the database, leaves the module's
// settings on the connection, loads libbalancete.so and offers the trial balance from a
// menu; on exit releases the module and unloads it.
#include <QApplication>
#include <QMessageBox>
#include <QTextStream>
#include <cstdio>
#include <exception>

#include "host/Host.h"
#include "host/HostWindow.h"
#include "host/Smoke.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("velor-host"));
    QTextStream err(stderr);

    host::HostOptions options;
    QString error;
    if (!host::parseOptions(QApplication::arguments().mid(1), options, error)) {
        err << "velor-host: " << error << '\n' << host::usage();
        return 2;
    }
    if (options.help) {
        QTextStream(stdout) << host::usage();
        return 0;
    }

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

// The `balancete` command line: demo database and trial balances without a window.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstdio>
#include <exception>
#include <optional>

#include "cli/Command.h"

namespace cli {

std::map<QString, Command>& commands() {
    static std::map<QString, Command> all;
    return all;
}

Options::Options(const QStringList& args, const QStringList& flags) {
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a.startsWith(QLatin1String("--"))) {
            const QString name = a.mid(2);
            if (flags.contains(name)) {
                m_values[name] = QStringLiteral("1");
            } else if (i + 1 < args.size()) {
                m_values[name] = args[++i];
            } else {
                m_error = QStringLiteral("a opção --%1 precisa de um valor").arg(name);
            }
        } else {
            m_positional << a;
        }
    }
}

bool Options::has(const QString& name) const { return m_values.count(name) > 0; }

QString Options::value(const QString& name, const QString& fallback) const {
    auto it = m_values.find(name);
    return it == m_values.end() ? fallback : it->second;
}

}  // namespace cli

static int usage() {
    QTextStream err(stderr);
    err << "uso: balancete COMANDO [opções]\n";
    for (const auto& [name, cmd] : cli::commands())
        err << "  balancete " << name << " " << cmd.usage << "\n";
    return 2;
}

int main(int argc, char** argv) {
    // Pages are painted with fonts, so a GUI application is needed; without a display it
    // runs offscreen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt asks for the session's runtime folder; started without a session (a plain shell,
    // cron, CI) the command gets a private one for its run instead of a warning per use.
    std::optional<QTemporaryDir> runtimeDir;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        runtimeDir.emplace(QDir::tempPath() + QStringLiteral("/balancete-runtime-XXXXXX"));
        if (runtimeDir->isValid())
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir->path()));
    }
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty() || args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h"))
        return usage();
    const QString name = args.takeFirst();
    auto it = cli::commands().find(name);
    if (it == cli::commands().end()) {
        QTextStream(stderr) << "balancete: comando desconhecido: " << name << "\n";
        return usage();
    }
    try {
        return it->second.run(args);
    } catch (const std::exception& e) {
        QTextStream(stderr) << "balancete: " << QString::fromUtf8(e.what()) << "\n";
        return 1;
    }
}

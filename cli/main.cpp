// The `balancete` command line: demo database and trial balances without a window.
//
// Built twice. `balancete-full` holds every command. `balancete` (VELOR_CLI_LIGHT) holds the
// trial balance on a database file and links neither the window system nor the PostgreSQL
// client, so that a script's trial balance does not pay for loading them; it hands every
// other command, a server target, and the list of commands to `balancete-full` beside it.
#ifdef VELOR_CLI_LIGHT
#include <unistd.h>

#include <QCoreApplication>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#else
#include <QApplication>
#endif
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>

#include "cli/Command.h"
#ifdef VELOR_CLI_LIGHT
#include "server/Target.h"
#endif

// The list of commands, on standard output for --help (exit 0), else on the error
// output (exit 2).
static int usage(bool asked = false) {
    QTextStream out(asked ? stdout : stderr);
    out << "uso: balancete COMANDO [opções]\n";
    for (const auto& [name, cmd] : cli::commands())
        out << "  balancete " << name << " " << cmd.usage << "\n";
    out << "balancete COMANDO --help mostra as opções do comando.\n";
    return asked ? 0 : 2;
}

// A command's own help: its usage line and one line per option.
static void commandHelp(QTextStream& out, const QString& name, const cli::Command& cmd) {
    out << "uso: balancete " << name << " " << cmd.usage << "\n";
    if (cmd.options.empty()) return;
    out << "opções:\n";
    for (const cli::OptionSpec& o : cmd.options) {
        QString left = QStringLiteral("--") + QLatin1String(o.name);
        if (o.value) left += QLatin1Char(' ') + QString::fromUtf8(o.value);
        out << "  " << left.leftJustified(30) << " " << QString::fromUtf8(o.help) << "\n";
    }
    out << "  " << QStringLiteral("--help").leftJustified(30) << " mostra esta ajuda\n";
}

#ifdef VELOR_CLI_LIGHT
// Replaces this process with the full program beside it, with the same arguments.
static int runFullProgram(char** argv) {
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string full = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string(argv[0]);
    full = full.substr(0, full.rfind('/') + 1) + "balancete-full";
    execv(full.c_str(), argv);
    std::fprintf(stderr, "balancete: não foi possível executar %s: %s\n", full.c_str(),
                 std::strerror(errno));
    return 1;
}
#endif

int main(int argc, char** argv) {
    // A command that paints pages needs a GUI application (offscreen without a display);
    // the others start without the window system, which saves its set-up.
    const auto named =
        argc > 1 ? cli::commands().find(QString::fromLocal8Bit(argv[1])) : cli::commands().end();
#ifdef VELOR_CLI_LIGHT
    if (named == cli::commands().end()) return runFullProgram(argv);
    for (int i = 2; i + 1 < argc; ++i)
        if (!std::strcmp(argv[i], "--db") && server::isServerTarget(argv[i + 1]))
            return runFullProgram(argv);
#endif
    // Qt asks for the session's runtime folder; started without a session (a plain shell,
    // cron, CI) the command gets a private one for its run instead of a warning per use.
    std::optional<QTemporaryDir> runtimeDir;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        runtimeDir.emplace(QDir::tempPath() + QStringLiteral("/balancete-runtime-XXXXXX"));
        if (runtimeDir->isValid())
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir->path()));
    }
    std::unique_ptr<QCoreApplication> app;
    if (named != cli::commands().end() && !named->second.windowSystem) {
        app = std::make_unique<QCoreApplication>(argc, argv);
    } else {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") &&
            qEnvironmentVariableIsEmpty("DISPLAY") &&
            qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef VELOR_CLI_LIGHT
        app = std::make_unique<QCoreApplication>(argc, argv);  // not reached: no such command
#else
        app = std::make_unique<QApplication>(argc, argv);
#endif
    }
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty()) return usage();
    if (args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h")) return usage(true);
    const QString name = args.takeFirst();
    auto it = cli::commands().find(name);
    if (it == cli::commands().end()) {
        QTextStream(stderr) << "balancete: comando desconhecido: " << name << "\n";
        return usage();
    }
    if (args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h"))) {
        QTextStream out(stdout);
        commandHelp(out, name, it->second);
        return 0;
    }
    // An option the command does not know ends the run before anything is done.
    const cli::Options checked(args, it->second.options);
    if (!checked.error().isEmpty()) {
        QTextStream err(stderr);
        err << "balancete " << name << ": " << checked.error() << "\n";
        commandHelp(err, name, it->second);
        return 2;
    }
    try {
        return it->second.run(args);
    } catch (const std::exception& e) {
        QTextStream(stderr) << "balancete: " << QString::fromUtf8(e.what()) << "\n";
        return 1;
    }
}

// Options and the module's lifecycle as the host drives it.
#include "host/Host.h"

#include <QFile>
#include <stdexcept>

#include "host/Session.h"

namespace host {

// Turns the command line into HostOptions and drives the loaded module through its life. start
// opens the database, stores the settings, loads the module and passes it the connection;
// openBalancete works only after that, and stop undoes the module part in reverse. The m_synced
// flag records whether the module holds the connection, and so whether it needs libExit before
// unloading.
QString usage() {
    return QStringLiteral(
        "uso: velor-host [--db ARQUIVO] [--language N] [--company N] [--module ARQUIVO] [--smoke]\n"
        "  --db ARQUIVO      banco de dados (padrão: $VELOR_DB ou out/demo.db)\n"
        "  --language N      idioma do módulo: 1 português, 2 espanhol, 3 inglês\n"
        "  --company N       empresa atual da conexão\n"
        "  --module ARQUIVO  biblioteca do módulo (padrão: libbalancete.so ao lado do programa)\n"
        "  --smoke           abre e fecha o balancete uma vez e sai\n");
}

// Options are written as they are read, so after a false return some may already be changed. A
// repeated option keeps its last value, and --help does not end the parsing: a later bad argument
// still fails.
bool parseOptions(const QStringList& args, HostOptions& options, QString& error) {
    options.dbPath = qEnvironmentVariable("VELOR_DB", QStringLiteral("out/demo.db"));
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--smoke")) {
            options.smoke = true;
            continue;
        }
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            options.help = true;
            continue;
        }
        const bool takesValue = a == QLatin1String("--db") || a == QLatin1String("--language") ||
                                a == QLatin1String("--company") || a == QLatin1String("--module");
        if (!takesValue) {
            error = QStringLiteral("opção desconhecida: %1").arg(a);
            return false;
        }
        if (i + 1 >= args.size()) {
            error = QStringLiteral("falta o valor de %1").arg(a);
            return false;
        }
        // Steps over the value, so the loop does not read it as an option, even if it starts with
        // "--".
        const QString value = args[++i];
        bool ok = true;
        if (a == QLatin1String("--db")) {
            options.dbPath = value;
        } else if (a == QLatin1String("--module")) {
            options.modulePath = value;
        } else if (a == QLatin1String("--language")) {
            options.language = value.toInt(&ok);
            // Text that is not a number fails in toInt; 4 converts but fails the range of 1 to 3.
            ok = ok && options.language >= 1 && options.language <= 3;
        } else {
            options.company = value.toLongLong(&ok);
        }
        if (!ok) {
            error = QStringLiteral("valor inválido para %1: %2").arg(a, value);
            return false;
        }
    }
    return true;
}

Host::Host(HostOptions options) : m_options(std::move(options)) {}

Host::~Host() {
    // An exception leaving a destructor would end the program, so errors from stop are dropped
    // here.
    try {
        stop();
    } catch (...) {
    }
}

void Host::start() {
    // The connection survives stop, so a later start reuses it.
    if (!m_connection) {
        // A database file or a PostgreSQL server. On SQLite the Oracle built-in functions
        // are registered by the host's code, so they outlive every module it loads.
        m_connection = db::connect(m_options.dbPath);
    }
    writeModuleSettings(*m_connection,
                        moduleSettings(*m_connection, m_options.language, m_options.company));
    setCurrentCompany(*m_connection, m_options.company);
    if (!m_module.loaded())
        m_module.load(m_options.modulePath.isEmpty() ? ModuleLibrary::defaultPath()
                                                     : m_options.modulePath);
    // The module receives the bare address while m_connection keeps ownership, so the connection
    // must outlive the module's use of it.
    m_module.dbSync(reinterpret_cast<std::uintptr_t>(m_connection.get()));
    // Set only once dbSync has returned; if it throws, stop unloads the module without calling
    // libExit.
    m_synced = true;
}

void Host::openBalancete(bool modal) const {
    if (!m_synced) throw std::runtime_error("O módulo não foi conectado ao banco de dados");
    m_module.openRelBalancete(modal);
}

void Host::stop() {
    if (!m_module.loaded()) return;
    if (m_synced) {
        // Cleared before the call, so if libExit throws, a second stop goes straight to unload.
        m_synced = false;
        m_module.libExit();
    }
    m_module.unload();
}

}  // namespace host

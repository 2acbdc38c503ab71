// The command table and the options of the command line.
#include "cli/Command.h"

namespace cli {

// Holds the table of commands and parses the arguments of the one being run. The static Registrar
// objects of other source files fill the table during start-up, so it is built on the first call,
// whatever order those files are initialized in.
std::map<QString, Command>& commands() {
    static std::map<QString, Command> all;
    return all;
}

Options::Options(const QStringList& args, const OptionSpecs& specs) {
    // Parsing stops at the first error, so error() has to be looked at before the values.
    for (int i = 0; i < args.size() && m_error.isEmpty(); ++i) {
        const QString& a = args[i];
        if (a.startsWith(QLatin1String("--"))) {
            const QString name = a.mid(2);
            const OptionSpec* spec = nullptr;
            for (const OptionSpec& s : specs)
                if (name == QLatin1String(s.name)) spec = &s;
            if (!spec) {
                m_error = QStringLiteral("opção desconhecida: %1").arg(a);
            } else if (!spec->value) {
                m_values[name] = QStringLiteral("1");
            } else if (i + 1 < args.size()) {
                // Takes the next argument as it stands, even one starting with "--"; a repeated
                // option keeps its last value.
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

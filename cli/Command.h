// Subcommands of the `balancete` command line. Each file cmd_*.cpp registers one with
// REGISTER_COMMAND; main() dispatches on the first argument.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace cli {

// One option a command accepts: "--name VALUE" when value is set, a flag "--name" when
// it is null; help is its line in the command's --help.
struct OptionSpec {
    const char* name;
    const char* value;
    const char* help;
};
using OptionSpecs = std::vector<OptionSpec>;

struct Command {
    QString usage;                                    // one line for the help text
    std::function<int(const QStringList& args)> run;  // args after the command name; exit code
    OptionSpecs options;                              // every option it accepts
    bool windowSystem = true;                         // paints: needs a GUI application
};

std::map<QString, Command>& commands();

struct Registrar {
    Registrar(const QString& name, Command command) { commands()[name] = std::move(command); }
};

// Options of the form "--name value" and flags "--name"; positional arguments in order.
// An option that SPECS does not list is an error naming it.
class Options {
  public:
    Options(const QStringList& args, const OptionSpecs& specs);
    bool has(const QString& name) const;
    QString value(const QString& name, const QString& fallback = {}) const;
    const QStringList& positional() const { return m_positional; }
    QString error() const { return m_error; }  // unknown or incomplete option, if any

  private:
    std::map<QString, QString> m_values;
    QStringList m_positional;
    QString m_error;
};

}  // namespace cli

#define REGISTER_COMMAND(ident, name, usage, options, fn)         \
    static cli::Registrar ident##_registrar(QStringLiteral(name), \
                                            cli::Command{QStringLiteral(usage), fn, options})

// A command that paints nothing: it runs without the window system.
#define REGISTER_CONSOLE_COMMAND(ident, name, usage, options, fn) \
    static cli::Registrar ident##_registrar(                      \
        QStringLiteral(name), cli::Command{QStringLiteral(usage), fn, options, false})

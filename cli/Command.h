// Subcommands of the `balancete` command line. Each file cmd_*.cpp registers one with
// REGISTER_COMMAND; main() dispatches on the first argument.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <string>

namespace cli {

struct Command {
    QString usage;                                    // one line for the help text
    std::function<int(const QStringList& args)> run;  // args after the command name; exit code
};

std::map<QString, Command>& commands();

struct Registrar {
    Registrar(const QString& name, Command command) { commands()[name] = std::move(command); }
};

// Options of the form "--name value" and flags "--name"; positional arguments in order.
class Options {
  public:
    Options(const QStringList& args, const QStringList& flags);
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

#define REGISTER_COMMAND(ident, name, usage, fn)                  \
    static cli::Registrar ident##_registrar(QStringLiteral(name), \
                                            cli::Command{QStringLiteral(usage), fn})

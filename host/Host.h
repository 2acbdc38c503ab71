// The host's side of the module's lifecycle: its own database connection, the settings
// it leaves for the module, loading the module and calling its exports in the required
// order (DBSync once, Ex_F_RelBalancete as often as asked, LibExit, unload).
// Exported: host::HostOptions, host::parseOptions, host::Host.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>

#include "host/ModuleLibrary.h"
#include "platform/db/Engine.h"

namespace host {

struct HostOptions {
    QString dbPath;         // --db FILE or server, else $VELOR_DB, else out/demo.db
    int language = 1;       // --language N: the LANGUAGE setting left for the module
    long long company = 1;  // --company N: the current company and DEFAULT COMPANY
    QString modulePath;     // --module FILE, else libbalancete.so beside the executable
    bool smoke = false;     // --smoke: run the module once through and exit
    bool help = false;
};

// Reads the command line (arguments after the program name). Returns false with ERROR
// set on an unknown option, a missing value or a value that is not a number.
bool parseOptions(const QStringList& args, HostOptions& options, QString& error);
QString usage();

class Host {
  public:
    explicit Host(HostOptions options);
    ~Host();  // stops when still running

    // Opens the database, writes the module's settings rows, sets the current company,
    // loads the module and calls DBSync with the connection. Throws on any failure (the
    // module's own errors included).
    void start();
    void openBalancete(bool modal) const;
    // LibExit and unload; the connection stays open. Does nothing when not started.
    void stop();
    bool moduleLoaded() const { return m_module.loaded(); }

    db::Connection& connection() const { return *m_connection; }
    const HostOptions& options() const { return m_options; }

  private:
    HostOptions m_options;
    std::unique_ptr<db::Connection> m_connection;
    ModuleLibrary m_module;
    bool m_synced = false;
};

}  // namespace host

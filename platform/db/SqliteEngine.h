// The SQLite engine: a connection over the database stand-in's server::Connection, with
// the Oracle built-in functions registered, and statements on the checked wrapper.
// Exported: db::SqliteConnection.
#pragma once

#include <memory>

#include "platform/db/Engine.h"

namespace server {
struct OpenOptions;
}

namespace db {

class SqliteConnection : public Connection {
  public:
    // Opens the database file (or ":memory:"); throws EDatabaseError.
    static std::unique_ptr<SqliteConnection> open(const QString& path,
                                                  const ConnectOptions& options = {});
    // Takes over an open stand-in connection.
    explicit SqliteConnection(std::unique_ptr<server::Connection> owned);
    // Uses a stand-in connection that the caller keeps open longer than this object.
    explicit SqliteConnection(server::Connection& borrowed);
    ~SqliteConnection() override;

    EngineKind kind() const override { return EngineKind::SQLite; }
    QString serverName() const override;
    QString user() const override;
    QString sessionName() const override;
    std::unique_ptr<Cursor> prepare(const QString& sql, const QStringList& params) override;
    void beginUnit() override;
    void commitUnit() override;
    void rollbackUnit() noexcept override;
    bool beginReadRun() override;
    void endReadRun() noexcept override;
    void setRole(const QString& role, const QString& password) override;
    void attach() override;
    server::Connection* sqlite() const override { return m_conn; }
    void readOnce() override;

  private:
    std::unique_ptr<server::Connection> m_owned;
    server::Connection* m_conn;
};

}  // namespace db

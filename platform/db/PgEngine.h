// The PostgreSQL engine on libpq. A query runs as a server cursor (DECLARE ... WITH HOLD),
// read in small batches as the reader moves, so a query may stay open while others run on
// the same connection and the client never holds a whole result. Right after connecting
// the engine opens the session on the server (SELECT velor.abre_sessao(): user check,
// search path, date style, the session's temporary tables).
// The connection itself is the server layer's libpq connection (server/PgServer.h).
// Exported: db::PgConnection.
#pragma once

#include <QHash>
#include <memory>
#include <vector>

#include "platform/db/Engine.h"

struct pg_conn;

namespace server::pg {
class PgConnection;
}

namespace db {

class PgConnection : public Connection {
  public:
    // The longest a statement runs, and a statement waits for another session's lock,
    // unless the connection string (options=-c statement_timeout=...) or the server says.
    static constexpr const char* kDefaultStatementTimeout = "10min";
    static constexpr const char* kDefaultLockTimeout = "30s";

    // Connects and opens the session; throws EDatabaseError naming the server.
    static std::unique_ptr<PgConnection> open(const QString& conninfo,
                                              const ConnectOptions& options = {});
    ~PgConnection() override;

    EngineKind kind() const override { return EngineKind::PostgreSQL; }
    QString serverName() const override;
    QString user() const override;
    QString sessionName() const override { return m_session; }
    std::unique_ptr<Cursor> prepare(const QString& sql, const QStringList& params) override;
    void beginUnit() override;
    void commitUnit() override;
    void rollbackUnit() noexcept override;
    bool beginReadRun() override;
    void endReadRun() noexcept override;
    void setRole(const QString& role, const QString& password) override;
    void attach() override {}
    bool readOnlySession() const override { return m_readOnly; }

    pg_conn* raw() const { return m_conn; }
    // Runs statements without parameters or rows; throws EDatabaseError.
    void exec(const QString& sql);
    // The field type of a type OID that is not one of the built-in ones (domains and
    // types of extensions), by its category; cached.
    TFieldType typeOf(unsigned oid);
    QString nextCursorName();
    // The types the server settled for the text places of a statement (KEY: its text and
    // the types sent), so that running it again asks once.
    const std::vector<unsigned>* placeTypes(const QString& key) const;
    void rememberPlaceTypes(const QString& key, std::vector<unsigned> types);

  private:
    PgConnection() = default;
    std::unique_ptr<server::pg::PgConnection> m_pg;
    pg_conn* m_conn = nullptr;  // m_pg's
    QString m_session;
    QString m_server;  // postgresql://user@host:port/database
    std::vector<std::pair<unsigned, TFieldType>> m_types;
    int m_cursors = 0;
    QHash<QString, std::vector<unsigned>> m_placeTypes;
    bool m_readOnly = false;        // velor.sessao_somente_leitura() when the session opened
    bool m_ownTransaction = false;  // beginUnit started a transaction block
};

}  // namespace db

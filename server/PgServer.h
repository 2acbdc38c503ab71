// The suite's database on a PostgreSQL server: the schema script (server/pg/*.sql, built
// into the library), the demo data loaded with COPY from the same generator as the
// embedded database, and on-line posting through the server's posting procedure.
//
// Session contract, for every client of such a database: right after connecting, run
//   SELECT velor.abre_sessao()
// once. It refuses a login whose upper-cased name is not a row of velor.usuario
// (ORA-01017), sets the session's search path (public, oracle: orafce's functions and DUAL)
// and date style (ISO, DMY), and creates the session-private objects as temporary tables:
// VELOR.VELOR_SESSION is pg_temp.velor_session, VELOR.CLAUSULA_IN pg_temp.clausula_in,
// VELOR_FIS.INCONSISTENCIA_CONTABILIZACAO pg_temp.inconsistencia_contabilizacao and
// VELOR.EMPRESAS_PERMITIDAS the view pg_temp.empresas_permitidas. On a server that only
// reads (velor.sessao_somente_leitura(): a hot standby) there are no temporary tables: those
// names are the views velor.sessao_velor_session, ... and rows are added with
// velor.sessao_insere('<table>', json row). Every other Oracle name
// SCHEMA.TABLE is the table schema.table; a stored routine SCHEMA.PACKAGE.NAME is the
// function schema.package_name (called with SELECT; the procedures return void), SCHEMA.NAME
// is schema.name. Oracle's USER is upper(session_user). SET ROLE VELOR_USER IDENTIFIED BY p
// is SELECT velor.set_role('VELOR_USER', p).
// Exported: server::pg::PgConnection, describe, errorText, createSchema, hasSchema, seed,
// seedTarget, describeTarget, copyDemo, copyTables, post, schemaScript.
#pragma once

#include <libpq-fe.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "server/Connection.h"
#include "server/Posting.h"
#include "server/Seed.h"
#include "server/Target.h"

namespace server::pg {

// "user@host:port/database" of a connection string, for messages (never the password);
// parts the string leaves out are left out, the host "localhost".
std::string describe(const std::string& conninfo);

// The one libpq connection of the system (the PostgreSQL engine of the access layer holds
// one too), closed on destruction. Errors are DbError with the server's text.
class PgConnection {
  public:
    // Seconds a connection waits for a server that does not answer, unless the connection
    // string (connect_timeout) or the environment (PGCONNECT_TIMEOUT) says otherwise.
    // A wait of 0 or less, which libpq takes for no limit, is this one too.
    static constexpr int kDefaultConnectTimeout = 10;

    // Connects to CONNINFO (a URI or a keyword string), as DEFAULT_USER (lower-cased) when
    // it names no user, with the application name "velor" and UTF-8 texts. Throws DbError
    // "Endereço de servidor de banco de dados inválido: ..." for a string libpq cannot
    // read, "Não foi possível conectar ao servidor de banco de dados <describe>: ..." when
    // the server refuses or cannot be reached, or does not answer within the connection
    // string's connect_timeout (PGCONNECT_TIMEOUT, else kDefaultConnectTimeout seconds);
    // none ever holds the password.
    explicit PgConnection(const std::string& conninfo, const std::string& defaultUser = {});
    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    PGconn* get() const { return m_conn; }
    // "host:port/database" of the connection.
    std::string where() const;
    // Runs statements without parameters; throws DbError.
    void exec(const std::string& sql);
    // Runs one statement with text parameters (nullptr = NULL); returns the rows as text,
    // a NULL as "NULL".
    std::vector<std::vector<std::string>> query(const std::string& sql,
                                                const std::vector<const char*>& params = {});
    // The first column of the first row ("" when there is no row).
    std::string scalar(const std::string& sql, const std::vector<const char*>& params = {});

  private:
    PGconn* m_conn = nullptr;
};

// The primary text of a failed result's error (the Oracle-style message the routines raise).
std::string errorText(const PGresult* result, PGconn* conn);

// The schema and server functions, as one script.
const std::string& schemaScript();

// True when the database holds this system's schemas (velor or velor_fis).
bool hasSchema(PgConnection& c);
// Runs the schema script (the caller chooses the transaction).
void createSchema(PgConnection& c);

// Gives a database made before the journal's ledger index that index, filled from its
// journal, when CONN may write it; does nothing when it has it, on a server that only reads,
// or when the login may not change the schema (the ledger's statements then name the
// missing table in their error).
void addLedgerIndex(PGconn* conn);

// Copies the rows of every table of an embedded database into the same tables on the
// server (which must be empty), with COPY; sets the identity sequences past the copied ids.
void copyTables(Connection& from, PgConnection& to);

// Loads the demo data into the database CONNINFO: made by the same generator as the
// embedded demo, then copied in one transaction with the schema. Refuses a database that
// holds the schema unless REPLACE (which drops it first); with REPLACE, refuses one that
// other sessions use, naming them (pg_stat_activity), unless END_SESSIONS, which ends them.
// Stores the hash of the role password when the deployment setting gives one. Counts are
// read back from the server.
SeedCounts seed(const std::string& conninfo, const SeedOptions& options = {}, bool replace = false,
                bool endSessions = false);

// The demo in TARGET: on the server it names (server::isServerTarget) as seed does, else in
// the database file TARGET as server::seedFile does (ENDSESSIONS applies to a server only).
SeedCounts seedTarget(const std::string& target, const SeedOptions& options, bool replace,
                      bool endSessions = false);
// TARGET as messages name it: the server as describe does, a file by its path.
std::string describeTarget(const std::string& target);

// Copies an embedded demo database (made by server::seed) into CONNINFO the same way.
SeedCounts copyDemo(Connection& demo, const std::string& conninfo, bool replace = false,
                    bool endSessions = false);

// Posts an entry through velor_fis.pkg_contabilizacao_contabiliza (outside any transaction
// block) and returns its id; throws DbError "ORA-20100: CTB_ONLINE ..." when refused.
std::int64_t post(PgConnection& c, const JournalEntry& entry);

}  // namespace server::pg

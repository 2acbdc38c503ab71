// Settings rows and current company, written through the access layer on the host's own
// connection, so they read the same on every engine.
#include "host/Session.h"

#include "platform/db/DB.h"
#include "platform/db/Engine.h"

namespace host {

namespace {

// A private alias of the access layer over the host's connection, for one operation.
class HostQuery {
  public:
    // The connection is lent by address as the database handle, so the statements run on the
    // caller's own connection and see its session state. The query is tied to the alias by
    // carrying the same DatabaseName.
    explicit HostQuery(db::Connection& connection) {
        m_db.DatabaseName = QStringLiteral("Velor_Host_Base");
        m_db.SessionName = connection.sessionName();
        m_db.SetHandle(reinterpret_cast<std::uintptr_t>(&connection));
        q.DatabaseName = m_db.DatabaseName;
    }
    // The query closes while the alias still has its handle. The handle is then dropped, because
    // the connection belongs to the caller and goes on being used.
    ~HostQuery() {
        q.Close();
        m_db.SetHandle(0);
    }
    HostQuery(const HostQuery&) = delete;
    HostQuery& operator=(const HostQuery&) = delete;

  private:
    TDatabase m_db;  // declared before the query: it outlives it

  public:
    TQuery q;
};

}  // namespace

// The order of this list counts: writeModuleSettings() numbers rows by position, so SERVER NAME
// gets 1 and DEFAULT COMPANY gets 7. Numbers are turned into decimal text because a row's value is
// a string.
std::vector<SettingRow> moduleSettings(const db::Connection& connection, int language,
                                       long long company) {
    return {
        {QStringLiteral("SERVER NAME"), connection.serverName()},
        {QStringLiteral("USER NAME"), connection.user()},
        {QStringLiteral("NET PROTOCOL"), QStringLiteral("TNS")},
        {QStringLiteral("OPEN MODE"), QStringLiteral("READ/WRITE")},
        {QStringLiteral("SQLPASSTHRU MODE"), QStringLiteral("SHARED AUTOCOMMIT")},
        {QStringLiteral("LANGUAGE"), QString::number(language)},
        {QStringLiteral("DEFAULT COMPANY"), QString::number(company)},
    };
}

void writeModuleSettings(db::Connection& connection, const std::vector<SettingRow>& rows) {
    HostQuery h(connection);
    h.q.SQL.SetText(QStringLiteral(
        "insert into velor.velor_session (name, c_value, n_value) values (:name, :c_value, "
        ":n_value)"));
    int order = 0;
    // One statement serves all the rows; the three parameters are bound anew before each
    // execution. The LANGUAGE row, sixth from moduleSettings(), is stored as name *BDE*LANGUAGE
    // with N_VALUE 6.
    for (const SettingRow& row : rows) {
        h.q.ParamByName(QStringLiteral("name")).SetAsString(QStringLiteral("*BDE*") + row.name);
        h.q.ParamByName(QStringLiteral("c_value")).SetAsString(row.value);  // "" is NULL
        h.q.ParamByName(QStringLiteral("n_value")).SetAsInteger(++order);
        h.q.ExecSQL();
    }
}

int countModuleSettings(db::Connection& connection) {
    HostQuery h(connection);
    // In LIKE the asterisks are ordinary characters and only the percent sign is a wildcard. A
    // count without grouping returns one row even when nothing matches, so the field can be read
    // without testing for an empty result.
    h.q.SQL.SetText(QStringLiteral(
        "select count(*) QUANTOS from velor.velor_session where name like '*BDE*%'"));
    h.q.Open();
    return h.q.FieldByName(QStringLiteral("QUANTOS")).AsInteger();
}

void setCurrentCompany(db::Connection& connection, long long company) {
    HostQuery h(connection);
    h.q.SQL.SetText(QStringLiteral("BEGIN VELOR.PKG_VELOR.SET_EMPRESA(:empresa); END;"));
    // The company is bound as a double, which is exact for whole numbers up to 2 to the 53rd
    // power; currentCompany() reads it back the same way.
    h.q.ParamByName(QStringLiteral("empresa")).SetAsFloat(static_cast<double>(company));
    h.q.ExecSQL();
}

std::optional<long long> currentCompany(db::Connection& connection) {
    HostQuery h(connection);
    h.q.SQL.SetText(QStringLiteral("select VELOR.PKG_VELOR.Get_Empresa EMPRESA from dual"));
    h.q.Open();
    const TField& f = h.q.FieldByName(QStringLiteral("EMPRESA"));
    // The null test comes before the conversion, so an unset company is reported as no value and
    // cannot be mistaken for company 0.
    if (h.q.IsEmpty() || f.IsNull()) return std::nullopt;
    return static_cast<long long>(f.AsFloat());
}

}  // namespace host

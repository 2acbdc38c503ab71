// What the suite's host does on its own connection before it hands it to a module: the
// connection settings rows the module reads at DBSync, and the current company.
// Exported: host::SettingRow, host::moduleSettings, host::writeModuleSettings,
// host::setCurrentCompany, host::currentCompany, host::countModuleSettings.
#pragma once

#include <QString>
#include <optional>
#include <vector>

namespace db {
class Connection;
}

namespace host {

// One settings row: NAME is the parameter name without the "*BDE*" marker.
struct SettingRow {
    QString name;
    QString value;
};

// The rows the suite leaves for a module: LANGUAGE, DEFAULT COMPANY and the usual
// parameters of the connection (server, user, pass-through mode, ...).
std::vector<SettingRow> moduleSettings(const db::Connection& connection, int language,
                                       long long company);

// Writes the rows into velor.velor_session as "*BDE*" + name, numbered in order
// (N_VALUE 1, 2, ...). Throws EDatabaseError.
void writeModuleSettings(db::Connection& connection, const std::vector<SettingRow>& rows);
// Rows of velor.velor_session whose name begins with "*BDE*".
int countModuleSettings(db::Connection& connection);

// Makes COMPANY the connection's current company (VELOR.PKG_VELOR.SET_EMPRESA).
void setCurrentCompany(db::Connection& connection, long long company);
// The connection's current company (VELOR.PKG_VELOR.GET_EMPRESA); none when unset.
std::optional<long long> currentCompany(db::Connection& connection);

}  // namespace host

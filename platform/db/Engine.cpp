// Engine choice by connection target.
#include "platform/db/Engine.h"

#ifndef VELOR_DB_NO_SERVER
#include "platform/db/PgEngine.h"
#endif
#include "platform/db/SqliteEngine.h"
#include "server/Target.h"

namespace db {

std::unique_ptr<Connection> connect(const QString& target, const ConnectOptions& options) {
#ifdef VELOR_DB_NO_SERVER
    if (server::isServerTarget(target.toStdString()))
        throw EDatabaseError(QStringLiteral("Este programa não abre servidores de banco de dados"));
#else
    if (server::isServerTarget(target.toStdString()))
        return PgConnection::open(target.trimmed(), options);
#endif
    return SqliteConnection::open(target, options);
}

}  // namespace db

// Engine choice by connection target.
#include "platform/db/Engine.h"

#include <QRegularExpression>

#ifndef VELOR_DB_NO_SERVER
#include "platform/db/PgEngine.h"
#endif
#include "platform/db/SqliteEngine.h"

namespace db {

bool isServerTarget(const QString& target) {
    const QString t = target.trimmed();
    if (t.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
        t.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive))
        return true;
    // A libpq keyword string: "host=... port=... dbname=...".
    static const QRegularExpression keyword(QStringLiteral("^[A-Za-z_]+\\s*="));
    return keyword.match(t).hasMatch();
}

std::unique_ptr<Connection> connect(const QString& target, const ConnectOptions& options) {
#ifdef VELOR_DB_NO_SERVER
    if (isServerTarget(target))
        throw EDatabaseError(QStringLiteral("Este programa não abre servidores de banco de dados"));
#else
    if (isServerTarget(target)) return PgConnection::open(target.trimmed(), options);
#endif
    return SqliteConnection::open(target, options);
}

}  // namespace db

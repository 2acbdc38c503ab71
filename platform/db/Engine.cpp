// Engine choice by connection target.
#include "platform/db/Engine.h"

#ifndef VELOR_DB_NO_SERVER
#include "platform/db/PgEngine.h"
#endif
#include "platform/db/SqliteEngine.h"
#include "server/Target.h"

namespace db {

// The kind starts as Null, and empty bytes or an empty text leave it there, because the last two
// cases set a kind only when something is left to bind. A type with no case of its own is bound as
// the text QVariant's toString gives, so a variant without a text form ends as Null.
BindValue bindValueOf(const QVariant& v) {
    BindValue b;
    if (!v.isValid() || v.isNull()) return b;
    switch (v.typeId()) {
        case QMetaType::Double:
        case QMetaType::Float:
            b.kind = BindValue::Kind::Number;
            b.number = v.toDouble();
            break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
        case QMetaType::Bool:
            b.kind = BindValue::Kind::Integer;
            b.integer = v.toLongLong();
            break;
        case QMetaType::QDateTime:
        case QMetaType::QDate:
            b.kind = BindValue::Kind::DateTime;
            // A QDate carries no time of day, so it becomes the start of that day: 31 March 2024
            // binds as 2024-03-31 00:00.
            b.dateTime = v.typeId() == QMetaType::QDate ? v.toDate().startOfDay() : v.toDateTime();
            break;
        case QMetaType::QByteArray:
            b.bytes = v.toByteArray();
            if (!b.bytes.isEmpty()) b.kind = BindValue::Kind::Bytes;
            break;
        default:
            b.bytes = v.toString().toUtf8();
            if (!b.bytes.isEmpty()) b.kind = BindValue::Kind::Text;
    }
    return b;
}

// The server test comes first, since a target it turns down is opened as a SQLite path. Only
// EDatabaseError is caught and thrown again with its text filtered; another exception passes
// through unchanged.
std::unique_ptr<Connection> connect(const QString& target, const ConnectOptions& options) {
    try {
#ifdef VELOR_DB_NO_SERVER
        if (server::isServerTarget(target.toStdString()))
            throw EDatabaseError(
                QStringLiteral("Este programa não abre servidores de banco de dados"));
#else
        if (server::isServerTarget(target.toStdString()))
            return PgConnection::open(target.trimmed(), options);
#endif
        return SqliteConnection::open(target, options);
    } catch (const EDatabaseError& e) {
        // A target that is neither a server nor a file may still hold a password.
        throw EDatabaseError(QString::fromStdString(
            server::withoutPassword(e.Message().toStdString(), target.toStdString())));
    }
}

}  // namespace db

// Statement texts written in C++ one SQL line per source line.
#pragma once

#include <QString>
#include <QStringList>
#include <initializer_list>

namespace db {

// The lines of a statement, read as UTF-8, as TQuery::SQL takes them.
inline QStringList lines(std::initializer_list<const char*> texts) {
    QStringList out;
    for (const char* t : texts) out << QString::fromUtf8(t);
    return out;
}

}  // namespace db

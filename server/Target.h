// What a database target names: a PostgreSQL server or a SQLite database file. Every
// program and layer that takes a target (--db, the host's database, the module's SERVER
// NAME) decides with this one function.
// Exported: server::isServerTarget.
#pragma once

#include <string_view>

namespace server {

// True when TARGET (blanks around it ignored) names a PostgreSQL server: a
// "postgresql://" or "postgres://" URI (any case), or a libpq keyword string, whose first
// word is a keyword followed by '=' ("host=db", "sslmode=require host=db", "host = db").
// Anything else is a database file path.
bool isServerTarget(std::string_view target);

}  // namespace server

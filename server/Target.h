// What a database target names: a PostgreSQL server or a SQLite database file. Every
// program and layer that takes a target (--db, the host's database, the module's SERVER
// NAME) decides with this one function.
// Exported: server::isServerTarget, server::withoutPassword.
#pragma once

#include <string>
#include <string_view>

namespace server {

// True when TARGET (blanks around it ignored) names a PostgreSQL server: a
// "postgresql://" or "postgres://" URI (any case), or a libpq keyword string, whose first
// word is a keyword followed by '=' ("host=db", "sslmode=require host=db", "host = db").
// Anything else is a database file path.
bool isServerTarget(std::string_view target);

// TEXT with every password TARGET holds taken out, also when TARGET cannot be read as a
// connection string: "user:secret@" of a URI becomes "user@", a "password=secret" (keyword
// or URI query) loses its value, and any other occurrence of the secret, raw or decoded,
// becomes "***". A message that shows a connection passes through it.
std::string withoutPassword(std::string text, std::string_view target);

}  // namespace server

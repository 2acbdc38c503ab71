// Server target or database file.
#include "server/Target.h"

#include <cctype>

namespace server {

namespace {

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

bool blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

}  // namespace

bool isServerTarget(std::string_view t) {
    while (!t.empty() && blank(t.front())) t.remove_prefix(1);
    if (startsWithNoCase(t, "postgresql://") || startsWithNoCase(t, "postgres://")) return true;
    // A keyword string: letters or '_', blanks, then '='. A path has a '/', '.' or other
    // character before any '='.
    size_t i = 0;
    while (i < t.size() && (std::isalpha(static_cast<unsigned char>(t[i])) || t[i] == '_')) ++i;
    if (i == 0) return false;
    while (i < t.size() && blank(t[i])) ++i;
    return i < t.size() && t[i] == '=';
}

}  // namespace server

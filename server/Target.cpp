// Server target or database file.
#include "server/Target.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace server {

namespace {

// Only the text is lowered, so the prefix must be given in lower case.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

// The cast matters because isspace is undefined for negative values, which bytes of accented
// letters can be.
bool blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

}  // namespace

bool isServerTarget(std::string_view t) {
    while (!t.empty() && blank(t.front())) t.remove_prefix(1);
    // URIs are tested first, since the keyword scan below would stop at their ':' and answer
    // false.
    if (startsWithNoCase(t, "postgresql://") || startsWithNoCase(t, "postgres://")) return true;
    // A keyword string: letters or '_', blanks, then '='. A path has a '/', '.' or other
    // character before any '='.
    size_t i = 0;
    while (i < t.size() && (std::isalpha(static_cast<unsigned char>(t[i])) || t[i] == '_')) ++i;
    // An empty target, or one starting with a digit, '/' or '.', is a file path.
    if (i == 0) return false;
    while (i < t.size() && blank(t[i])) ++i;
    // For "host = db" the scan stops at 4, skips the blank and finds '=' at 5, so it is a server.
    // "data/a=b" stops at '/' and is a file.
    return i < t.size() && t[i] == '=';
}

namespace {

// The secrets CONNINFO holds, as written: the password of a URI's user part, and the
// value of each "password=" (a keyword or a URI query parameter).
std::vector<std::string> passwordsOf(std::string_view target) {
    const std::string c(target);
    std::vector<std::string> found;
    const size_t scheme = c.find("://");
    if (scheme != std::string::npos) {
        const size_t start = scheme + 3;
        const size_t end = c.find_first_of("/?#", start);
        const size_t at = c.rfind('@', end == std::string::npos ? std::string::npos : end);
        if (at != std::string::npos && at > start) {
            const size_t colon = c.find(':', start);
            if (colon != std::string::npos && colon < at)
                found.push_back(c.substr(colon + 1, at - colon - 1));
        }
    }
    // The word also matches inside a longer keyword, so the value of "sslpassword=" is collected
    // as well.
    for (size_t p = c.find("password"); p != std::string::npos; p = c.find("password", p + 1)) {
        size_t v = p + 8;
        while (v < c.size() && c[v] == ' ') ++v;
        // Without '=' the word is not a keyword here, for example when it is part of a database
        // name.
        if (v >= c.size() || c[v] != '=') continue;
        ++v;
        while (v < c.size() && c[v] == ' ') ++v;
        size_t e = v;
        if (v < c.size() && c[v] == '\'') {
            // A backslash skips the next character, so an escaped quote does not end the value.
            // The skip can carry e past the end of the text, hence the min below.
            for (e = v + 1; e < c.size() && c[e] != '\''; ++e)
                if (c[e] == '\\') ++e;
            found.push_back(c.substr(v + 1, std::min(e, c.size()) - v - 1));
        } else {
            while (e < c.size() && c[e] != ' ' && c[e] != '&' && c[e] != '#') ++e;
            found.push_back(c.substr(v, e - v));
        }
    }
    std::vector<std::string> out;
    for (const std::string& f : found) {
        // An empty secret has nothing to hide.
        if (f.empty()) continue;
        out.push_back(f);
        // The decoded form, as a parser may echo it.
        std::string decoded;
        for (size_t i = 0; i < f.size(); ++i) {
            // "p%40ss" becomes "p@ss". A '%' without two hex digits after it is kept as it stands,
            // so stoi always gets valid input.
            if (f[i] == '%' && i + 2 < f.size() &&
                std::isxdigit(static_cast<unsigned char>(f[i + 1])) &&
                std::isxdigit(static_cast<unsigned char>(f[i + 2]))) {
                decoded += static_cast<char>(std::stoi(f.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else {
                decoded += f[i];
            }
        }
        // The decoded form is added only when it differs, after the raw one.
        if (decoded != f) out.push_back(decoded);
    }
    return out;
}

void replaceAll(std::string& text, const std::string& what, const std::string& with) {
    if (what.empty()) return;
    // The search resumes after the inserted text, so a replacement that contains the searched text
    // cannot loop forever. An empty search text would match everywhere, hence the return above.
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + with.size()))
        text.replace(p, what.size(), with);
}

}  // namespace

std::string withoutPassword(std::string text, std::string_view conninfo) {
    for (const std::string& secret : passwordsOf(conninfo)) {
        // The forms with context go before the bare secret. Were "***" put in first, ":s3@" would
        // already read ":***@" and could no longer shrink to "@".
        replaceAll(text, ":" + secret + "@", "@");
        replaceAll(text, "password=" + secret, "password=");
        // The quoted form loses its quotes together with the value.
        replaceAll(text, "password='" + secret + "'", "password=");
        replaceAll(text, secret, "***");
    }
    return text;
}

}  // namespace server

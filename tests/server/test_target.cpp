// Which targets name a PostgreSQL server and which a database file.
#include <gtest/gtest.h>

#include "server/Target.h"

namespace {

// A URI needs its scheme in full with both slashes, in upper or lower case; "postgresql:/db" is a
// file. A keyword string needs a plain word before its first "=", so "/tmp/host=1.db" and "=db"
// are files, while a slash after it, as in "host=/var/run/postgresql", does no harm. Leading
// blanks are skipped.
TEST(ServerTarget, UrisAndKeywordStringsAreServersEverythingElseAFile) {
    const struct {
        const char* target;
        bool server;
    } cases[] = {
        {"postgresql://velor@db:5432/livros", true},
        {"postgres://db/livros", true},
        {"PostgreSQL://db/livros", true},
        {"  postgresql://db/livros", true},
        {"host=db dbname=livros", true},
        {"sslmode=require host=db", true},
        {" host=db", true},
        {"\thost=db", true},
        {"host = db", true},
        {"service=escritorio", true},
        {"host=/var/run/postgresql dbname=x", true},
        {"out/demo.db", false},
        {"/tmp/host=1.db", false},
        {"./host=db", false},
        {"demo.db", false},
        {":memory:", false},
        {"postgresql:/db", false},
        {"host", false},
        {"=db", false},
        {"", false},
        {"   ", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(server::isServerTarget(c.target), c.server) << "[" << c.target << "]";
}

}  // namespace

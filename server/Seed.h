// Deterministic demo data: companies with branches, an affiliated company and companies the
// demo user may not see; a five-level Brazilian chart of accounts; fiscal years 2023 and
// 2024 with their book data; two years of entries posted on-line (with the year closing
// of 31/12/2023; SeedOptions::years grows the history backwards); closing releases; user messages
// for engine errors; logos as bitmaps. Exported: server::SeedOptions, server::SeedCounts,
// server::seed, server::seedFile, server::readSeedCounts, server::makeBitmap.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "server/Connection.h"

namespace server {

struct SeedOptions {
    int scale = 1;  // multiplies accounts, branches and entries of the main company (>= 1)
    // Years of entries, the last one kDemoLastYear, each with the same monthly volume; every
    // year before the last is closed on its 31/12 (>= 1; the demo has 2).
    int years = 2;
};

// The last year of the demo's entries (not closed).
inline constexpr int kDemoLastYear = 2024;

struct SeedCounts {
    std::int64_t companies = 0;
    std::int64_t branches = 0;  // FILIAL rows
    std::int64_t accounts = 0;
    std::int64_t entries = 0;       // journal entries
    std::int64_t items = 0;         // journal items
    std::int64_t mainAccounts = 0;  // accounts of the main company (code 1)
    std::int64_t mainBranches = 0;  // active branches of the main company
    std::int64_t mainItems = 0;     // journal items of the main company
};

// The demo user's main company: head office of the group, with branches 1 and 2.
inline constexpr std::int64_t kDemoCompany = 1;

// Fills an empty database (made with OpenOptions::create) in one transaction; counts
// are read back from the tables. Throws DbError; on an error nothing is kept.
SeedCounts seed(Connection& connection, const SeedOptions& options = {});

// Makes the demo database FILE: written beside it under a temporary name and renamed
// into place when complete. Throws DbError when FILE exists and REPLACE is off.
SeedCounts seedFile(const std::string& file, const SeedOptions& options = {}, bool replace = false);

// The counts of a seeded database, read back by COUNT_OF, which runs one COUNT statement
// written with the file's table names (VELOR_FIS_X) and returns its value.
SeedCounts readSeedCounts(const std::function<std::int64_t(const std::string& sql)>& countOf);

// A 24-bit BMP of WIDTH x HEIGHT: a two-colour logo (background, band and border).
std::string makeBitmap(int width, int height, std::uint32_t colour, std::uint32_t accent);

}  // namespace server

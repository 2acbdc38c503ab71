// Helpers for the database stand-in's tests: a fresh database file per test and small
// query shortcuts.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "server/Builder.h"
#include "server/Connection.h"
#include "tests/support/Fixture.h"

namespace servertest {

// A database file in a fresh temporary folder, removed at the end of the test.
class TempDb : public testsupport::TempDir {
  public:
    TempDb() : testsupport::TempDir("velor-server"), m_path(file("db.sqlite")) {}
    const std::string& path() const { return m_path; }

  private:
    std::string m_path;
};

using testsupport::count;
using testsupport::scalar;

}  // namespace servertest

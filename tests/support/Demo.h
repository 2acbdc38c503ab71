// The demo database (what `balancete seed` makes), seeded once per test program in the
// temporary folder and removed when the program ends. Tests that change it work on a copy.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "server/Seed.h"

namespace testsupport {

inline const std::string& demoFile() {
    static const std::filesystem::path path = [] {
        auto p = std::filesystem::temp_directory_path() /
                 ("velor-demo-" + std::to_string(::getpid()) + ".db");
        std::filesystem::remove(p);
        server::seedFile(p.string());
        return p;
    }();
    static const std::string text = path.string();
    // Declared after the path, so it is destroyed (and removes the file) before the path is.
    static const struct Remover {
        ~Remover() {
            std::error_code ignored;
            std::filesystem::remove(path, ignored);
        }
    } remover;
    return text;
}

// A copy of the demo at TARGET, for a test that changes it.
inline void copyDemo(const std::filesystem::path& target) {
    std::filesystem::copy_file(demoFile(), target,
                               std::filesystem::copy_options::overwrite_existing);
}

}  // namespace testsupport

// Test support: the small package archive A.LZH (A.INI and the module A.TXT, made by
// tools/make_package_fixtures.sh with jlha) that test trees name in their tool
// configuration, so that every archive a configuration names exists.
#pragma once
#include <filesystem>
#include <string>

namespace testsupport {

inline std::string PackageFixturePath() {
    return std::string(KEM_SOURCE_DIR) + "/tests/support/fixtures/A.LZH";
}

// Copies A.LZH into the host directory.
inline void PlacePackageA(const std::string& hostDir) {
    std::filesystem::copy_file(PackageFixturePath(), hostDir + "/A.LZH",
                               std::filesystem::copy_options::overwrite_existing);
}

} // namespace testsupport

// Test helper: a start directory in which the start-up's reading steps succeed, with
// VELDRAK.EXE, the language directory NL and the tool configuration ToolName + ".INI"
// (Veldrak 3.0B, the start directory itself as the package directory, holding the package
// A.LZH the configuration names). The configuration is
// consumed by every run, so a test writes it again before each one.
#pragma once
#include "support/package_fixture.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace drivertest {

// hostDir: the host directory of the start directory; dosDir: its DOS path with a final
// backslash (C:\ for a drive's root).
inline void WriteStartTree(const std::string& hostDir, const std::string& dosDir,
                           const std::string& toolName = "KEM") {
    std::filesystem::create_directories(hostDir + "/NL");
    std::ofstream(hostDir + "/VELDRAK.EXE", std::ios::binary) << "MZ";
    testsupport::PlacePackageA(hostDir);
    std::ofstream(hostDir + "/" + toolName + ".INI", std::ios::binary)
        << "[Veldrak]\r\nVersion=3.0B\r\n[Quom]\r\nFormat=1\r\nSourceDir=" << dosDir
        << "\r\nFiles=A.LZH\r\n";
}

} // namespace drivertest

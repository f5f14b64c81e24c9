// Shared set-up of the driver tests that run whole packages: a start tree in C:\ with
// VELDRAK.EXE, the language directory NL and the package directory PKG, package archives
// made by jlha, the tool configuration, and the screen lines captured.
#pragma once
#include "driver_fixture.h"

#include "platform/fault_injection.h"
#include "support/router_lines.h"

#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace drivertest {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;
using Files = std::vector<std::pair<std::string, std::string>>;

// The line after the reason why an archive is not read: how packages are made.
inline const std::string HowPackagesAreMade =
    "ERROR -   Make packages with header level 0 and -lh5-: jlha a0o5 NAME.LZH FILES";

// The lines with the figures of the memory reports replaced by N.
inline Lines WithoutMemoryFigures(Lines lines) {
    static const std::regex memory("Free memory [0-9]+ \\[B\\]");
    for (std::string& line : lines)
        line = std::regex_replace(line, memory, "Free memory N [B]");
    return lines;
}

// The lines of a file with CR LF ends.
inline Lines FileLines(const std::string& text) {
    Lines lines;
    size_t from = 0;
    for (size_t end; (end = text.find("\r\n", from)) != std::string::npos; from = end + 2)
        lines.push_back(text.substr(from, end - from));
    EXPECT_EQ(from, text.size()) << "text after the last line end";
    return lines;
}

// The lines of one package after its "Message  1003", memory report and "Install package"
// lines, up to the empty line that ends it (the one before the loop's memory report).
inline Lines PackageLines(const Lines& screen, const std::string& listed) {
    auto first = std::find(screen.begin(), screen.end(), "Message  1003 " + listed);
    EXPECT_GE(std::distance(first, screen.end()), 3) << listed;
    if (std::distance(first, screen.end()) < 3)
        return {};
    EXPECT_EQ(first[1], "InsPs: Free memory N [B]");
    EXPECT_EQ(first[2].rfind("Install package ", 0), 0u) << first[2];
    const auto end = std::adjacent_find(first, screen.end(), [](const auto& a, const auto& b) {
        return a.empty() && b == "InsPs: Free memory N [B]";
    });
    return Lines(first + 3, end);
}

// The CRC-16 of a member's data in a level-0 archive made wrong, the header kept valid: the
// member's extraction fails.
inline void DamageMemberCrc(std::string& archive, const std::string& member) {
    for (size_t at = 0; at + 22 < archive.size() && archive[at] != '\0';) {
        const size_t size = static_cast<uint8_t>(archive[at]);
        const size_t nameLength = static_cast<uint8_t>(archive[at + 21]);
        uint32_t packed = 0;
        for (int i = 3; i >= 0; --i)
            packed = (packed << 8) | static_cast<uint8_t>(archive[at + 7 + i]);
        if (archive.compare(at + 22, nameLength, member) == 0) {
            archive[at + 22 + nameLength] = static_cast<char>(archive[at + 22 + nameLength] ^ 1);
            uint8_t sum = 0;
            for (size_t i = at + 2; i < at + 2 + size; ++i)
                sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(archive[i]));
            archive[at + 1] = static_cast<char>(sum);
            return;
        }
        at += 2 + size + packed;
    }
    FAIL() << member << " not found";
}

class PackageTreeTest : public DriverTest {
  protected:
    void SetUp() override {
        DriverTest::SetUp();
        Capture.Attach();
        MakeHostDir("NL");
        MakeHostDir("PKG");
        WriteHost("VELDRAK.EXE", "MZ");
    }
    void TearDown() override {
        DriverTest::TearDown();
        dos::InitScreenForTesting(25, dos::BackEndKind::None);
    }

    // The tool configuration for Veldrak 3.0B in C:\, packages in C:\PKG\, extra [Quom] keys.
    void Configure(const std::string& files, const std::string& extra = "") {
        WriteHost("KEM.INI", "[Veldrak]\r\nVersion=3.0B\r\nLanguage=NL\r\n[Quom]\r\nFormat=1\r\n"
                             "SourceDir=C:\\PKG\\\r\nFiles=" +
                                 files + "\r\n" + extra);
    }

    // An archive made by jlha (level-0 headers, -lh5-) from the files, as C:\PKG\<name>.
    // The files carry the given modification time when it is not 0.
    // A.LZH: one module that adds A.TXT ("new a") to the NL directory of a 3.0B tree.
    void MakeOneFilePackage() {
        MakePackage("A.LZH", {{"A.INI", "[Package]\r\nName=Demo\r\nVersion=1.0\r\n[Veldrak]\r\n"
                                        "Version=3.0B\r\nLanguage=NL\r\n[Module-1]\r\n"
                                        "Name=A.TXT\r\nType=DOC\r\nAction=ADD\r\n"},
                              {"A.TXT", "new a"}});
    }

    void MakePackage(const std::string& name, const Files& files, time_t time = 0) {
        const std::string work = Host("JLHA");
        fs::create_directories(work);
        std::string names;
        for (const auto& [file, content] : files) {
            fs::create_directories(fs::path(work + "/" + file).parent_path());
            testsupport::WriteFile(work + "/" + file, content);
            if (time != 0) {
                const struct timeval times[2] = {{time, 0}, {time, 0}};
                ASSERT_EQ(utimes((work + "/" + file).c_str(), times), 0);
            }
            names += " '" + file + "'";
        }
        const std::string command = "cd '" + work + "' && jlha a0o5 OUT.LZH" + names + " 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        char buffer[4096];
        while (fread(buffer, 1, sizeof buffer, pipe) > 0) {
        }
        const int status = pclose(pipe);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
        fs::rename(work + "/OUT.LZH", Host("PKG/" + name));
        fs::remove_all(work);
    }

    // The screen lines since the last call, the free-memory figures replaced by N.
    Lines Screen() { return WithoutMemoryFigures(Capture.TakeAll()); }

    int RunKem(std::vector<std::string> parameters = {}) {
        return Run("kem", std::move(parameters));
    }

    // One whole run in a child process that kills itself (SIGKILL) before the n-th change
    // after the approval question; its wait status, -1 when no child could be made.
    int RunKilledAtChange(int n) {
        const pid_t child = fork();
        if (child < 0)
            return -1;
        if (child == 0) {
            dos::SetKeySource(std::make_unique<HookedKeys>("\r\r\r", [n] {
                dos::ResetFaults();
                dos::KillAtChange(n);
            }));
            _exit(RunKem());
        }
        int status = 0;
        return waitpid(child, &status, 0) == child ? status : -1;
    }

    testsupport::RouterLines Capture;
};

} // namespace drivertest

// The package loop run in-process on a start tree with package archives made by jlha: the
// order of its lines, the archive errors, the descriptor's extraction and clean-up, the log
// openings, the stamp and the record of installed packages.
#include "driver/package_loop.h"

#include "driver_fixture.h"

#include "descriptor/language_tables.h"
#include "descriptor/package_sections.h"
#include "foundation/variable_table.h"
#include "platform/dos_file.h"
#include "platform/dos_time.h"
#include "platform/screen_transcript.h"

#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <regex>
#include <sstream>

namespace drivertest {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;
using Files = std::vector<std::pair<std::string, std::string>>;

const std::string Banner = "KEM : Veldrak Installation Tool, v 1.19";
const std::string GoodDescriptor = "[Package]\r\nName=Demo\r\n[Module-1]\r\nName=A.TXT\r\n"
                                   "Type=TXT\r\n";

// The lines with the figures of the memory reports replaced by N.
Lines WithoutMemoryFigures(Lines lines) {
    static const std::regex memory("Free memory [0-9]+ \\[B\\]");
    for (std::string& line : lines)
        line = std::regex_replace(line, memory, "Free memory N [B]");
    return lines;
}

// Host modification time of a host path, in seconds.
time_t HostTime(const std::string& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mtime;
}

// The lines of a file with CR LF ends.
Lines FileLines(const std::string& text) {
    Lines lines;
    size_t from = 0;
    for (size_t end; (end = text.find("\r\n", from)) != std::string::npos; from = end + 2)
        lines.push_back(text.substr(from, end - from));
    EXPECT_EQ(from, text.size()) << "text after the last line end";
    return lines;
}

class PackageLoopTest : public DriverTest {
  protected:
    void SetUp() override {
        DriverTest::SetUp();
        dos::InitScreenWithBackEnd(25, std::make_unique<dos::TranscriptBackEnd>(
                                           [this](std::string_view s) { transcript_.append(s); }));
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
    void MakePackage(const std::string& name, const Files& files, time_t time = 0) {
        const std::string work = Host("JLHA");
        fs::create_directories(work);
        std::string names;
        for (const auto& [file, content] : files) {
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
    Lines Screen() {
        Lines lines;
        std::istringstream in(transcript_);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        transcript_.clear();
        return WithoutMemoryFigures(lines);
    }

    int RunKem(std::vector<std::string> parameters = {}) {
        return Run("kem", std::move(parameters));
    }

    std::string transcript_;
};

TEST_F(PackageLoopTest, EachPackageInTurnWithTheLogOpenedForEach) {
    MakePackage("A.LZH", {{"X.TXT", "x"}});
    MakePackage("B.LZH", {{"B.INI", "[Package]\r\nName=B\r\nColour=red\r\n[Module-1]\r\n"}});
    // Stored in lower case, and dated 2001-02-03 04:05:06 (local time).
    struct tm stamp {};
    stamp.tm_year = 101;
    stamp.tm_mon = 1;
    stamp.tm_mday = 3;
    stamp.tm_hour = 4;
    stamp.tm_min = 5;
    stamp.tm_sec = 6;
    stamp.tm_isdst = -1;
    const time_t descriptorTime = mktime(&stamp);
    MakePackage("C.LZH", {{"c.ini", GoodDescriptor}}, descriptorTime);
    Configure("A.LZH,B.LZH,C.LZH", "LogFile1=C:\\KEM.LOG\r\n");
    EXPECT_EQ(RunKem({"LOG"}), 0);
    const Lines screen = Screen();
    const Lines expected = {
        Banner,
        "Message  1003 A.LZH",
        "ERROR - No installation descriptor found",
        "Message  1004 C:\\PKG\\A.LZH",
        "Message  1000 ",
        "",
        "",
        "---------------------------------------",
        "",
        "Message  1003 B.LZH",
        "ERROR - INI line 3: Unrecognised field name \"Colour\"",
        "Message  1000 ",
        "",
        "",
        "---------------------------------------",
        "",
        "Message  1003 C.LZH",
        "",
        "                          Message  2000 ",
        "                          Message  2004 ",
        "                          Message  2005 ",
        "",
    };
    EXPECT_EQ(screen, expected);
    // Each package opens the log file again, after an empty line, with the log banner.
    const std::string opening = "19960704 093015 Open logfile";
    const Lines expectedLog = {
        opening,
        Banner,
        "Change directory to C:\\PKG",
        "InsPs: Free memory N [B]",
        "Install package C:\\PKG\\A.LZH",
        "ERROR - No installation descriptor found",
        "InsPs: Free memory N [B]",
        "",
        opening,
        Banner,
        "InsPs: Free memory N [B]",
        "Install package C:\\PKG\\B.LZH",
        "Reading installation descriptor",
        "ERROR - INI line 3: Unrecognised field name \"Colour\"",
        "Delete file C:\\PKG\\B.INI",
        "InsPs: Free memory N [B]",
        "",
        opening,
        Banner,
        "InsPs: Free memory N [B]",
        "Install package C:\\PKG\\C.LZH",
        "Reading installation descriptor",
        "Set date/time of C:\\PKG\\C.LZH",
        "InsPs: Free memory N [B]",
    };
    EXPECT_EQ(WithoutMemoryFigures(FileLines(ReadHost("KEM.LOG"))), expectedLog);
    // The failed package's descriptor goes, the one that reached the installation stays,
    // and only that archive takes the date and time of its descriptor.
    EXPECT_FALSE(HostExists("PKG/B.INI"));
    EXPECT_EQ(ReadHost("PKG/C.INI"), GoodDescriptor);
    EXPECT_EQ(HostTime(Host("PKG/C.LZH")), descriptorTime);
    EXPECT_NE(HostTime(Host("PKG/B.LZH")), descriptorTime);
    for (const char* name : {"SourceDirectory", "CatalogueDirectory", "FicScriptName"})
        EXPECT_EQ(Variables().FindVariable(name), nullptr) << name;
}

} // namespace
} // namespace drivertest

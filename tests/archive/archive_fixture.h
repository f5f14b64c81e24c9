// Shared set-up of the archive tests: drive C: on a fresh scratch directory, the archive
// module state reset, the committed fixtures, and the real archivers (jlha, lhasa, 7z)
// where they are installed.
#pragma once
#include "archive/archive_reset.h"
#include "archive/file_source.h"
#include "archive/lha_archive.h"
#include "support/archive_builder.h"
#include "support/generated_content.h"
#include "support/scratch_drive.h"

#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace archivetest {

namespace fs = std::filesystem;

using testsupport::BitWriter;
using testsupport::FixFirstHeaderSum;
using testsupport::GeneratedBytes;
using testsupport::GeneratedText;
using testsupport::LhaCrcOf;
using testsupport::ReadFile;
using testsupport::WriteFile;

// The time stamp of every fixture member: 3 February 2001, 04:05:06.
constexpr int32_t FixtureTime = 0x2A4320A3;

inline std::string Fixture(const std::string& name) {
    return ReadFile(std::string(KEM_SOURCE_DIR) + "/tests/archive/fixtures/" + name);
}

inline bool HaveTool(const char* name) {
    std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// Runs a shell command; its standard output, or nothing when it fails.
inline bool RunCommand(const std::string& command, std::string* output = nullptr) {
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return false;
    std::string text;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        text.append(buffer, n);
    int status = pclose(pipe);
    if (output)
        *output = std::move(text);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Writer calls of one extraction, with the data put together.
struct WriterLog {
    std::vector<WriterMode> Modes;
    std::vector<size_t> Blocks;
    std::string Data;

    ExtractWriter Writer() {
        return [this](LhaArchive&, WriterMode mode, const uint8_t* block, size_t count) {
            Modes.push_back(mode);
            if (mode == WriterMode::Data) {
                Blocks.push_back(count);
                Data.append(reinterpret_cast<const char*>(block), count);
            }
        };
    }
};

class ArchiveTest : public testsupport::ScratchDrive {
  protected:
    ArchiveTest() : ScratchDrive("archive") {}

  public:
    // Puts bytes on drive C: under an 8.3 name; returns the DOS path.
    std::string Place(const std::string& bytes, const std::string& dosName = "ARC.LZH") {
        WriteFile(Host(dosName), bytes);
        return "C:\\" + dosName;
    }
    std::string PlaceFixture(const std::string& fixture, const std::string& dosName = "ARC.LZH") {
        return Place(Fixture(fixture), dosName);
    }

    // Every member's bytes, in walk order, through Extract.
    std::vector<std::string> ExtractAll(LhaArchive& archive) {
        std::vector<std::string> members;
        for (int16_t i = 0; i < archive.MemberCount; ++i) {
            archive.GoTo(i);
            WriterLog log;
            EXPECT_EQ(archive.Extract(log.Writer()), ExtractStatus::Done) << "member " << i;
            members.push_back(log.Data);
        }
        return members;
    }

    // Makes an archive with jlha from files written in a host scratch directory.
    std::string MakeWithJlha(const std::string& command,
                             const std::vector<std::pair<std::string, std::string>>& files) {
        const std::string dir = Host("jlha-work");
        fs::create_directories(dir);
        std::string names;
        for (const auto& [name, content] : files) {
            WriteFile(dir + "/" + name, content);
            names += " " + name;
        }
        std::string out;
        EXPECT_TRUE(RunCommand(
            "cd '" + dir + "' && jlha " + command + " OUT.LZH" + names + " >/dev/null 2>&1", &out));
        std::string archive = ReadFile(dir + "/OUT.LZH");
        fs::remove_all(dir);
        return archive;
    }
};

} // namespace archivetest

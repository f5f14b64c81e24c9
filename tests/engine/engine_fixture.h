// Shared set-up of the engine tests: drive C: on a fresh scratch directory, the module
// state of everything the engine uses reset, and every line written to the output router
// captured from the screen; ShownLine() gives the screen form of a line written with its
// level letter.
#pragma once
#include "archive/crc.h"
#include "archive/file_source.h"
#include "archive/lha_archive.h"
#include "console/output_router.h"
#include "console/screen_window.h"
#include "engine/command_list.h"
#include "engine/directory_commands.h"
#include "engine/file_primitives.h"
#include "engine/rollback.h"
#include "foundation/run_flags.h"
#include "platform/screen.h"
#include "platform/screen_backend.h"
#include "support/scratch_drive.h"

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace enginetest {

namespace fs = std::filesystem;

// Collects the text the screen is given, as written.
class CaptureBackEnd : public dos::ScreenBackEnd {
  public:
    explicit CaptureBackEnd(std::string& sink) : sink_(sink) {}
    void TextWritten(std::string_view text, int, int, int, int) override { sink_.append(text); }

  private:
    std::string& sink_;
};

// A message line as the router shows it on the screen: the level letter replaced by its
// prefix (D two spaces, E "ERROR - ", T "COMMAND - ", W "WARNING - ", P nothing).
inline std::string ShownLine(std::string_view line) {
    const std::string rest(line.substr(1));
    switch (line.front()) {
    case 'D':
        return "  " + rest;
    case 'E':
        return "ERROR - " + rest;
    case 'T':
        return "COMMAND - " + rest;
    case 'W':
        return "WARNING - " + rest;
    default:
        return rest;
    }
}

inline std::vector<std::string> Shown(const std::vector<std::string>& lines) {
    std::vector<std::string> shown;
    for (const std::string& line : lines)
        shown.push_back(ShownLine(line));
    return shown;
}

// One member of a stored (-lh0-) level-0 archive.
struct Member {
    std::string Name; // at least 4 characters
    std::string Data;
};

// The bytes of a level-0 LHA archive storing the members uncompressed.
inline std::string BuildStoredArchive(const std::vector<Member>& members, uint32_t packedTime) {
    auto put32 = [](std::string& s, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    std::string archive;
    for (const Member& m : members) {
        uint16_t crc;
        LhaCrc16Init(crc);
        LhaCrc16Update(m.Data.data(), static_cast<ptrdiff_t>(m.Data.size()), crc);
        crc = LhaCrc16Value(crc);
        std::string body = "-lh0-";
        put32(body, static_cast<uint32_t>(m.Data.size()));
        put32(body, static_cast<uint32_t>(m.Data.size()));
        put32(body, packedTime);
        body.push_back(0x20); // attribute
        body.push_back(0);    // level
        body.push_back(static_cast<char>(m.Name.size()));
        body += m.Name;
        body.push_back(static_cast<char>(crc & 0xFF));
        body.push_back(static_cast<char>(crc >> 8));
        uint8_t sum = 0;
        for (char c : body)
            sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(c));
        archive.push_back(static_cast<char>(body.size()));
        archive.push_back(static_cast<char>(sum));
        archive += body;
        archive += m.Data;
    }
    archive.push_back(0);
    return archive;
}

// Names compared without case, as DOS does; a directory maps to "<DIR>".
using Tree = std::map<std::string, std::string>;

class EngineTest : public testsupport::ScratchDrive {
  protected:
    EngineTest() : ScratchDrive("engine") {}

    void SetUp() override {
        ScratchDrive::SetUp();
        InitRunFlags();
        InitSourceRegistry();
        InitEngine();
        CurrentBinariesCommand = nullptr;
        InitCurrentDirectory();

        Captured.clear();
        dos::InitScreenWithBackEnd(25, std::make_unique<CaptureBackEnd>(Captured));
        InitScreenWindows();
        InitOutputRouter();
        Router().AssignRouter("");
        Router().Rewrite();
    }

    void TearDown() override {
        InitEngine();
        DisposeSources(SourceRegistry());
        Archive.reset();
        InitRunFlags();
        ScratchDrive::TearDown();
    }

    void SetReadOnly(std::string_view relative, bool readOnly = true) const {
        fs::permissions(Host(relative), fs::perms::owner_write,
                        readOnly ? fs::perm_options::remove : fs::perm_options::add);
    }

    bool IsReadOnly(std::string_view relative) const {
        return (fs::status(Host(relative)).permissions() & fs::perms::owner_write) ==
               fs::perms::none;
    }

    static uint32_t Packed(uint16_t year, uint16_t month, uint16_t day, uint16_t hour = 12,
                           uint16_t minute = 0, uint16_t second = 0) {
        return dos::PackTime({year, month, day, hour, minute, second});
    }

    void SetTime(std::string_view dosPath, uint32_t packed) const {
        ASSERT_EQ(dos::SetFTime(dosPath, packed), 0) << dosPath;
    }

    // Makes the current directory of C: the given one and tells the engine.
    void ChangeTo(std::string_view dosPath) {
        ASSERT_EQ(dos::ChDir(dosPath), 0) << dosPath;
        InitCurrentDirectory();
    }

    // Every complete line written to the router since the last call.
    std::vector<std::string> TakeLines() {
        std::vector<std::string> lines;
        size_t start = 0;
        for (size_t end; (end = Captured.find("\r\n", start)) != std::string::npos; start = end + 2)
            lines.push_back(Captured.substr(start, end - start));
        Captured.erase(0, start);
        return lines;
    }

    // Opens C:\PKG\DEMO.LZH made of the members and registers one source per member.
    void OpenArchive(const std::vector<Member>& members, uint32_t packedTime) {
        WriteHost("PKG\\DEMO.LZH", BuildStoredArchive(members, packedTime));
        Archive = std::make_unique<LhaArchive>();
        ASSERT_EQ(Archive->Open("C:\\PKG\\DEMO.LZH"), OpenStatus::Opened);
        for (int16_t i = 0; i < static_cast<int16_t>(members.size()); ++i)
            new MemberSource(Archive.get(), i); // registered; disposed with the registry
    }

    // The whole tree below the root of C:, names upper-cased.
    Tree Snapshot() const {
        Tree tree;
        for (auto& entry : fs::recursive_directory_iterator(root_)) {
            std::string name = fs::relative(entry.path(), root_).string();
            for (char& c : name)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            if (entry.is_directory()) {
                tree[name] = "<DIR>";
            } else {
                tree[name] = testsupport::ReadFile(entry.path().string());
            }
        }
        return tree;
    }

    std::string Captured;
    std::unique_ptr<LhaArchive> Archive;
};

} // namespace enginetest

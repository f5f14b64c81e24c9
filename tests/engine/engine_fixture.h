// Shared set-up of the engine tests: drive C: on a fresh scratch directory, the module
// state of everything the engine uses reset, and every line written to the output router
// captured from the screen (TakeLines; Shown gives the screen form of lines written with
// their level letters).
#pragma once
#include "archive/archive_reset.h"
#include "archive/crc.h"
#include "archive/file_source.h"
#include "archive/lha_archive.h"
#include "console/console_reset.h"
#include "console/output_router.h"
#include "console/screen_window.h"
#include "engine/command_list.h"
#include "engine/directory_commands.h"
#include "engine/engine_reset.h"
#include "engine/file_primitives.h"
#include "engine/rollback.h"
#include "foundation/foundation_reset.h"
#include "foundation/run_flags.h"
#include "platform/screen.h"
#include "platform/screen_backend.h"
#include "support/archive_builder.h"
#include "support/router_lines.h"
#include "support/scratch_drive.h"

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace enginetest {

namespace fs = std::filesystem;

using testsupport::Shown;
using testsupport::ShownLine;

using testsupport::Member;

// Names compared without case, as DOS does; a directory maps to "<DIR>".
using Tree = std::map<std::string, std::string>;

class EngineTest : public testsupport::ScratchDrive {
  protected:
    EngineTest() : ScratchDrive("engine") {}

    void SetUp() override {
        ScratchDrive::SetUp();
        ResetFoundation();
        ResetArchive();
        ResetEngine();

        Screen.Attach();
        ResetConsole();
        Router().AssignRouter("");
        Router().Rewrite();
    }

    void TearDown() override {
        ResetEngine();
        DisposeSources(SourceRegistry());
        Archive.reset();
        ResetFoundation();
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
    std::vector<std::string> TakeLines() { return Screen.Take(); }

    // Opens C:\PKG\DEMO.LZH made of the members and registers one source per member.
    void OpenArchive(const std::vector<Member>& members, uint32_t packedTime) {
        WriteHost("PKG\\DEMO.LZH", testsupport::BuildArchive(members, packedTime));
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

    testsupport::RouterLines Screen;
    std::unique_ptr<LhaArchive> Archive;
};

} // namespace enginetest

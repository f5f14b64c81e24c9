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
#include "engine/crc_script.h"
#include "engine/directory_commands.h"
#include "engine/engine_reset.h"
#include "engine/file_primitives.h"
#include "engine/rollback.h"
#include "platform/fault_injection.h"
#include "platform/run_error.h"
#include "platform/screen.h"
#include "platform/screen_backend.h"
#include "support/archive_builder.h"
#include "support/router_lines.h"
#include "support/scratch_drive.h"
#include "support/tree_snapshot.h"

#include <functional>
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

// The tree below the root of C: as an undo must give it back: names as the host spells
// them, every file's bytes, permission bits and nanosecond time, directories by name and mode.
using Tree = testsupport::TreeSnapshot;
// What Differences finds between two trees that are the same.
inline const std::vector<std::string> NoChanges;

// How a run with a fault armed ended.
enum class RunEnd { Succeeded, CommandFailed, RunError };

class EngineTest : public testsupport::ScratchDrive {
  protected:
    EngineTest() : ScratchDrive("engine") {}

    void PlaceHost() override {
        ScratchDrive::PlaceHost();
        Screen.Attach();
    }
    void SetUp() override {
        ScratchDrive::SetUp();
        Router().AssignRouter("");
        Router().Rewrite();
    }

    void TearDown() override {
        DisposeSources(Sources);
        Archive.reset();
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
        InitCurrentDirectory(Installation);
    }

    // The text repeated and cut to the size.
    static std::string Content(const std::string& text, size_t size) {
        std::string content;
        while (content.size() < size)
            content += text;
        content.resize(size);
        return content;
    }

    // The sizes of the larger files WriteVeldrakFiles writes.
    struct FileSizes {
        size_t InstalledMain, Readme, NewMain, More;
    };

    // An installed tree below VELDRAK\NL (MAIN.PRG, MAIN.DAT of 1995, MAIN.TXT, README.TXT,
    // Lower.Cat in mixed case) and a package below VELDRAK\PKG with a new file for each of
    // them (MAIN.DAT of 1996, MORE.TXT to append to README.TXT, LOWER.CAT) and NEW2.PRG.
    void WriteVeldrakFiles(const FileSizes& sizes) {
        WriteHost("VELDRAK\\NL\\MAIN.PRG", Content("installed main program ", sizes.InstalledMain));
        WriteHost("VELDRAK\\NL\\MAIN.DAT", Content("installed data ", 500));
        SetTime("C:\\VELDRAK\\NL\\MAIN.DAT", Packed(1995, 1, 1));
        WriteHost("VELDRAK\\NL\\MAIN.TXT", "installed text");
        WriteHost("VELDRAK\\NL\\README.TXT", Content("readme ", sizes.Readme));
        WriteHost("VELDRAK\\NL\\Lower.Cat", "a name in mixed case");
        WriteHost("VELDRAK\\PKG\\MAIN.PRG", Content("new main program ", sizes.NewMain));
        WriteHost("VELDRAK\\PKG\\MAIN.DAT", Content("new data ", 700));
        SetTime("C:\\VELDRAK\\PKG\\MAIN.DAT", Packed(1996, 1, 1));
        WriteHost("VELDRAK\\PKG\\MORE.TXT", Content("more ", sizes.More));
        WriteHost("VELDRAK\\PKG\\NEW2.PRG", Content("new in a new directory ", 2100));
        WriteHost("VELDRAK\\PKG\\LOWER.CAT", "the same name, new contents");
    }

    // Catalogs and a CRC script larger than one copy block, so that a fault can also meet
    // their backup copies half-way: MU-LST-1.CAT with `entries` entries E1000.LST on,
    // BAR-BLK.CAT read-only with one entry, CRC-NL.BAT with a CRC line for each F1000.PRG on.
    void WriteCatalogsAndScript(int entries) {
        const std::string script = "C:\\VELDRAK\\LHA\\CRC-NL.BAT";
        std::string lines, block;
        for (int i = 0; i < entries; ++i) {
            const std::string n = std::to_string(1000 + i);
            lines += "E" + n + ".LST,entry number " + n + " of the list\r\n";
            block += std::string(
                         MakeCrcLine(script, "C:\\VELDRAK\\NL\\F" + n + ".PRG", "1234", "89ABCDEF")
                             .View()) +
                     "\r\n";
        }
        const std::string header = "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n";
        WriteHost("VELDRAK\\NL\\MU-LST-1.CAT", header + lines);
        WriteHost("VELDRAK\\NL\\BAR-BLK.CAT", header + "OLD.BLK,old\r\n");
        SetReadOnly("VELDRAK\\NL\\BAR-BLK.CAT");
        WriteHost("VELDRAK\\LHA\\CRC-NL.BAT", "@ECHO OFF\r\n" + block + "ECHO done\r\n");
    }

    // Pre-checks and executes the planned commands with the fault that arm() sets; the
    // faults are reset before and after, and `changes` gets the number of changes made.
    RunEnd ExecuteArmed(const std::function<void()>& arm, int& changes) {
        EXPECT_EQ(PrecheckCommands(Installation, Commands), PrecheckOutcome::Passed);
        dos::ResetFaults();
        arm();
        RunEnd outcome = RunEnd::Succeeded;
        try {
            if (ExecuteCommands(Installation, Commands) == Outcome::Failure)
                outcome = RunEnd::CommandFailed;
        } catch (const dos::RunErrorException&) {
            outcome = RunEnd::RunError;
        }
        changes = dos::ChangeCount();
        dos::ResetFaults();
        return outcome;
    }

    // The end of an armed run: one that did not succeed is undone, the commands go.
    RunEnd EndArmedRun(RunEnd outcome) {
        if (outcome != RunEnd::Succeeded)
            UndoInstallation(Installation);
        DisposeCommands(Commands);
        TakeLines();
        return outcome;
    }

    // Undoes a successful run too, then compares the tree with the one before the run.
    void UndoAndCompare(RunEnd outcome, const Tree& before, const std::string& what) {
        if (outcome == RunEnd::Succeeded)
            UndoInstallation(Installation);
        CommitRollback(Installation);
        TakeLines();
        EXPECT_EQ(ChangesFrom(before), NoChanges) << what;
    }

    // How a sweep of disk-full points ended: the number of runs and the last run's outcome.
    struct DiskFullSweep {
        int Cases;
        RunEnd Last;
    };

    // Runs with the disk running full after 0, step, 2 step... bytes (below `limit`), each
    // made by run() and checked by restored(), until one succeeds or a check fails.
    DiskFullSweep SweepDiskFull(int64_t step, int64_t limit,
                                const std::function<RunEnd(const std::function<void()>&)>& run,
                                const std::function<void(RunEnd, const std::string&)>& restored) {
        DiskFullSweep sweep{0, RunEnd::CommandFailed};
        for (int64_t bytes = 0; sweep.Last != RunEnd::Succeeded && bytes < limit; bytes += step) {
            sweep.Last = run([bytes] { dos::DiskFullAfter(bytes); });
            restored(sweep.Last, "disk full after " + std::to_string(bytes) + " bytes");
            ++sweep.Cases;
            if (HasFailure())
                break;
        }
        return sweep;
    }

    // Every complete line written to the router since the last call.
    std::vector<std::string> TakeLines() { return Screen.Take(); }

    // Opens C:\PKG\DEMO.LZH made of the members and adds one source per member to Sources.
    void OpenArchive(const std::vector<Member>& members, uint32_t packedTime) {
        WriteHost("PKG\\DEMO.LZH", testsupport::BuildArchive(members, packedTime));
        Archive = std::make_unique<LhaArchive>();
        ASSERT_EQ(Archive->Open("C:\\PKG\\DEMO.LZH"), OpenStatus::Opened);
        for (int16_t i = 0; i < static_cast<int16_t>(members.size()); ++i)
            Sources.Add<MemberSource>(Archive.get(), i); // disposed with the sources
    }

    // The whole tree below the root of C:, without the names in skip (relative, with slashes).
    Tree Snapshot(const std::set<std::string>& skip = {}) const {
        return testsupport::TakeTreeSnapshot(root_, skip);
    }

    // One line for each entry of the tree now that differs from the expected tree.
    std::vector<std::string> ChangesFrom(const Tree& expected,
                                         const std::set<std::string>& skip = {}) const {
        return testsupport::Differences(Snapshot(skip), expected);
    }

    testsupport::RouterLines Screen;
    std::unique_ptr<LhaArchive> Archive;
    SourceList Sources;   // the package's sources: after the archive, before the commands
    CommandList Commands; // what the test plans
};

} // namespace enginetest

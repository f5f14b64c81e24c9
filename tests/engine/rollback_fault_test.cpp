// The rollback proof: whatever change of an installation fails, and wherever a disk runs
// full or a break arrives, undoing leaves the tree as it was before the run (host names,
// contents, permission bits and modification times).
#include "engine_fixture.h"

#include "engine/file_commands.h"
#include "engine/undo_journal.h"
#include "platform/process.h"
#include "platform/run_error.h"

#include <algorithm>

namespace enginetest {
namespace {

// A command that raises a break, as the signal handler would, while the run goes on.
struct RaiseBreak : InstallCommand {
    Outcome Execute(InstallationState&) override {
        dos::RaiseBreakForTesting();
        return Outcome::Success;
    }
    bool IsModuleEnd() override { return false; }
};

// A source whose copy stops half-way with a run-time error and leaves the partial file
// behind, as a copy cut short by a break or a write error may.
struct CutShortSource : FileSource {
    CutShortSource(std::string name, std::string hostRoot)
        : Name(std::move(name)), HostRoot(std::move(hostRoot)) {}
    BoundedString<12> ShortName() override { return "CUT.PRG"; }
    BoundedString<79> FullName() override { return Name; }
    int32_t Size() override { return 10; }
    int32_t GetTimestamp() override { return 0; }
    Outcome Crcs(BoundedString<8>& crc16, BoundedString<8>& crc32) override {
        crc16 = "0000";
        crc32 = "00000000";
        return Outcome::Success;
    }
    Outcome SetTimestamp(int32_t) override { return Outcome::Failure; }
    bool NameEquals(std::string_view name) override { return name == Name; }
    Outcome AppendTo(std::string_view) override { return Outcome::Failure; }
    Outcome CopyTo(std::string_view destination) override {
        std::ofstream(*dos::HostPathForNew(destination), std::ios::binary) << "partial";
        dos::RunError(dos::ErrDiskWrite);
    }
    std::string Name;
    std::string HostRoot;
};

class RollbackFaultTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        WriteVeldrakFiles({.InstalledMain = 3000, .Readme = 2500, .NewMain = 4100, .More = 2200});
        MemberData = {{"MEMBER.PRG", Content("member program ", 5000)},
                      {"MAIN.TXT", Content("member text ", 300)}};
        OpenArchive(MemberData, Packed(1997, 3, 3));
        Before = Snapshot();
    }

    // Each module: change to the Veldrak directory, create the destination's directory
    // when it names one, the file command, the end-of-module marker.
    void Plan(bool withBreak = false) {
        const std::string nl = "C:\\VELDRAK\\NL\\";
        const std::string pkg = "C:\\VELDRAK\\PKG\\";
        auto module = [&](auto* command) {
            (void)command;
            Commands.Add<InstallCommand>();
        };
        Commands.Add<ChangeDirectoryCommand>("C:\\VELDRAK\\");
        module(&Commands.Add<ReplaceFileCommand>(Sources, pkg + "MAIN.PRG", nl + "MAIN.PRG"));
        Commands.Add<ChangeDirectoryCommand>("C:\\VELDRAK\\");
        module(&Commands.Add<UpdateFileCommand>(Sources, pkg + "MAIN.DAT", nl + "MAIN.DAT"));
        Commands.Add<ChangeDirectoryCommand>("C:\\VELDRAK\\");
        module(&Commands.Add<AppendFileCommand>(Sources, pkg + "MORE.TXT", nl + "README.TXT"));
        if (withBreak)
            Commands.Add<RaiseBreak>();
        Commands.Add<ChangeDirectoryCommand>("C:\\VELDRAK\\");
        Commands.Add<CreateDirectoryCommand>(nl + "SUB\\DEEP\\NEW2.PRG");
        module(
            &Commands.Add<AddFileCommand>(Sources, pkg + "NEW2.PRG", nl + "SUB\\DEEP\\NEW2.PRG"));
        Commands.Add<ChangeDirectoryCommand>("C:\\VELDRAK\\");
        module(&Commands.Add<AddFileCommand>(Sources, "C:\\PKG\\DEMO.LZH>0", nl + "MEMBER.PRG"));
        Commands.Add<ChangeDirectoryCommand>("C:\\VELDRAK\\");
        module(&Commands.Add<ReplaceFileCommand>(Sources, "C:\\PKG\\DEMO.LZH>1", nl + "MAIN.TXT"));
        Commands.Add<ChangeDirectoryCommand>("C:\\VELDRAK\\");
        module(&Commands.Add<AppendFileCommand>(Sources, pkg + "MORE.TXT",
                                                nl + "NEWLOG.TXT")); // becomes an add
        Commands.Add<ChangeDirectoryCommand>("C:\\VELDRAK\\");
        module(&Commands.Add<ReplaceFileCommand>(Sources, pkg + "LOWER.CAT", nl + "LOWER.CAT"));
        Commands.CurrentBinariesCommand = &Commands.Add<DeleteBinariesCommand>();
    }

    // One installation run as the installer makes it; a run-time error is undone as the
    // exit procedure does.
    RunEnd Run(const std::function<void()>& arm, bool withBreak = false) {
        Prepare(withBreak);
        return EndArmedRun(ExecuteArmed(arm, Changes));
    }

    // The sources, the current directory and the plan of a fresh installation.
    void Prepare(bool withBreak = false) {
        DisposeSources(Sources);
        for (int16_t i = 0; i < static_cast<int16_t>(MemberData.size()); ++i)
            Sources.Add<MemberSource>(Archive.get(), i);
        ChangeTo("C:\\VELDRAK");
        DisposeCommands(Commands);
        CommitRollback(Installation);
        Plan(withBreak);
    }

    void ExpectRestored(RunEnd outcome, const std::string& what) {
        UndoAndCompare(outcome, Before, what);
    }

    std::vector<Member> MemberData;
    Tree Before;
    int Changes = 0;
};

TEST_F(RollbackFaultTest, TheCleanRunInstallsEverything) {
    ASSERT_EQ(Run([] {}), RunEnd::Succeeded);
    EXPECT_EQ(ReadHost("VELDRAK/NL/MAIN.PRG"), ReadHost("VELDRAK/PKG/MAIN.PRG"));
    EXPECT_EQ(ReadHost("VELDRAK/NL/MAIN.BAK"), Before.at("VELDRAK/NL/MAIN.PRG").Content);
    EXPECT_EQ(ReadHost("VELDRAK/NL/MAIN.BU0"), Before.at("VELDRAK/NL/MAIN.DAT").Content);
    EXPECT_EQ(ReadHost("VELDRAK/NL/MAIN.BU1"), Before.at("VELDRAK/NL/MAIN.TXT").Content);
    EXPECT_EQ(ReadHost("VELDRAK/NL/MAIN.TXT"), MemberData[1].Data);
    EXPECT_EQ(ReadHost("VELDRAK/NL/MEMBER.PRG"), MemberData[0].Data);
    // README.TXT's last line had no line end: the appended text starts a line of its own.
    EXPECT_EQ(ReadHost("VELDRAK/NL/README.TXT"), Before.at("VELDRAK/NL/README.TXT").Content +
                                                     "\r\n" + ReadHost("VELDRAK/PKG/MORE.TXT"));
    EXPECT_EQ(ReadHost("VELDRAK/NL/NEWLOG.TXT"), ReadHost("VELDRAK/PKG/MORE.TXT"));
    EXPECT_EQ(ReadHost("VELDRAK/NL/SUB/DEEP/NEW2.PRG"), ReadHost("VELDRAK/PKG/NEW2.PRG"));
    // The host name in mixed case was found without case and replaced.
    EXPECT_EQ(ReadHost("VELDRAK/NL/LOWER.CAT"), ReadHost("VELDRAK/PKG/LOWER.CAT"));
    EXPECT_FALSE(HostExists("VELDRAK/NL/Lower.Cat"));
    EXPECT_GT(Changes, 20);
    ExpectRestored(RunEnd::Succeeded, "undo of the clean run");
}

TEST_F(RollbackFaultTest, EveryChangeFailingInTurnIsUndone) {
    ASSERT_EQ(Run([] {}), RunEnd::Succeeded);
    const int total = Changes;
    ExpectRestored(RunEnd::Succeeded, "clean run");
    int failedCommands = 0, runErrors = 0, unnoticed = 0;
    for (int n = 1; n <= total; ++n) {
        const RunEnd outcome = Run([n] { dos::FailChangeNumber(n); });
        failedCommands += outcome == RunEnd::CommandFailed;
        runErrors += outcome == RunEnd::RunError;
        unnoticed += outcome == RunEnd::Succeeded;
        ExpectRestored(outcome, "change " + std::to_string(n) + " of " + std::to_string(total));
        if (HasFailure())
            break;
    }
    std::printf("[ fault injection ] %d changes, each failed once: %d failed commands, %d "
                "run-time errors, %d runs that went on\n",
                total, failedCommands, runErrors, unnoticed);
    EXPECT_GT(failedCommands + runErrors, 0);
}

TEST_F(RollbackFaultTest, ADiskRunningFullPartWayIsUndone) {
    const DiskFullSweep sweep = SweepDiskFull(
        211, 100000, [this](const std::function<void()>& arm) { return Run(arm); },
        [this](RunEnd outcome, const std::string& what) { ExpectRestored(outcome, what); });
    std::printf("[ fault injection ] disk full at %d points\n", sweep.Cases);
    EXPECT_EQ(sweep.Last, RunEnd::Succeeded) << "the installation needs less than 100000 bytes";
    EXPECT_GT(sweep.Cases, 10);
}

TEST_F(RollbackFaultTest, ACopyCutShortIsRemovedByTheUndo) {
    struct Case {
        const char* Title;
        std::function<void()> Plan;
        const char* CutSource;
    } cases[] = {
        {"replace",
         [this] {
             Commands.Add<ReplaceFileCommand>(Sources, "C:\\VELDRAK\\PKG\\CUT.PRG",
                                              "C:\\VELDRAK\\NL\\MAIN.PRG");
         },
         "C:\\VELDRAK\\PKG\\CUT.PRG"},
        {"add",
         [this] {
             Commands.Add<AddFileCommand>(Sources, "C:\\VELDRAK\\PKG\\CUT.PRG",
                                          "C:\\VELDRAK\\NL\\CUT.PRG");
         },
         "C:\\VELDRAK\\PKG\\CUT.PRG"},
        // The backup copy of an append is the one cut short.
        {"append",
         [this] {
             Commands.Add<AppendFileCommand>(Sources, "C:\\VELDRAK\\PKG\\MORE.TXT",
                                             "C:\\VELDRAK\\NL\\README.TXT");
         },
         "C:\\VELDRAK\\NL\\README.TXT"},
    };
    for (const Case& c : cases) {
        DisposeSources(Sources);
        Sources.Add<CutShortSource>(c.CutSource, root_);
        c.Plan();
        EXPECT_THROW(static_cast<void>(ExecuteCommands(Installation, Commands)),
                     dos::RunErrorException)
            << c.Title;
        UndoInstallation(Installation);
        DisposeCommands(Commands);
        TakeLines();
        EXPECT_EQ(ChangesFrom(Before), NoChanges) << c.Title;
    }
}

// A journal record that cannot be written ends the run before its change; the undo then
// takes back exactly what was done, a complete backup copy whose record failed included,
// without a step that fails.
TEST_F(RollbackFaultTest, AJournalWriteFailingAtAnyRecordIsUndone) {
    int records = 0;
    const RunEnd clean = Run([&] {
        KeepUndoJournal(Installation.Journal, "C:\\KEM.UND");
        dos::FailJournalWrite(1000);
    });
    ASSERT_EQ(clean, RunEnd::Succeeded);
    ExpectRestored(clean, "clean run");
    for (int n = 1; !HasFailure(); ++n) {
        const std::string what = "journal write " + std::to_string(n);
        Prepare();
        const RunEnd outcome = ExecuteArmed(
            [this, n] {
                KeepUndoJournal(Installation.Journal, "C:\\KEM.UND");
                dos::FailJournalWrite(n);
            },
            Changes);
        if (outcome == RunEnd::Succeeded) {
            ExpectRestored(outcome, what);
            break;
        }
        ++records;
        EXPECT_EQ(outcome, RunEnd::RunError) << what;
        EXPECT_EQ(UndoInstallation(Installation), Outcome::Success) << what;
        DisposeCommands(Commands);
        const std::vector<std::string> lines = TakeLines();
        for (const char* wrong : {"ERROR - Rename failed", "ERROR - Preceding action failed!"})
            EXPECT_EQ(std::count(lines.begin(), lines.end(), wrong), 0) << what << ": " << wrong;
        ExpectRestored(RunEnd::RunError, what);
        EXPECT_FALSE(HostExists("KEM.UND")) << what;
    }
    std::printf("[ fault injection ] %d journal records, each failed once\n", records);
    EXPECT_GT(records, 10);
}

TEST_F(RollbackFaultTest, ABreakDuringTheRunIsUndone) {
    EXPECT_EQ(Run([] {}, true), RunEnd::RunError);
    EXPECT_FALSE(dos::BreakPending());
    ExpectRestored(RunEnd::RunError, "break");
}

} // namespace
} // namespace enginetest

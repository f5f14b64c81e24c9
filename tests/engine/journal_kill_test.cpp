// The kill proof: an installation that uses every kind of command is killed with SIGKILL
// just before each of its changes in turn, during its undo, during the next run's undo,
// and at random moments; the next run's undo from
// the journal brings the tree back byte for byte, with every host name, permission bit and
// modification time, and the package then installs cleanly.
#include "engine_fixture.h"

#include "engine/catalog_commands.h"
#include "engine/crc_script.h"
#include "engine/file_commands.h"
#include "engine/undo_journal.h"
#include "platform/run_error.h"

#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <random>
#include <thread>

namespace enginetest {
namespace {

constexpr const char* JournalPath = "C:\\KEM.UND";
constexpr const char* Script = "C:\\VELDRAK\\LHA\\CRC-NL.BAT";

enum class Ending { Killed, Installed, Undone };

class JournalKillTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        WriteVeldrakFiles({.InstalledMain = 20000, .Readme = 9000, .NewMain = 24100, .More = 9200});
        WriteCatalogsAndScript(300);
        WriteHost("VELDRAK\\PKG\\MORE.CAT", "MORE.LST,appended\r\n");
        Members = {{"MEMBER.PRG", Content("member program ", 17000)},
                   {"MAIN.TXT", Content("member text ", 300)}};
        OpenArchive(Members, Packed(1997, 3, 3));
        Before = Tree();
    }

    // The tree without the journal itself.
    enginetest::Tree Tree() const { return Snapshot({"KEM.UND"}); }

    // What differs from the tree before the run.
    std::vector<std::string> ChangesFromBefore() const { return ChangesFrom(Before, {"KEM.UND"}); }

    // Whether the tree is the installed one. The files the installation edits or appends to
    // take the time of the change, which differs from run to run: times are left out.
    bool IsInstalled(const enginetest::Tree& tree) const {
        return testsupport::WithoutTimes(tree) == Installed;
    }

    // Every kind of command: replace, update, append, an add into new directories, adds
    // and replaces from archive members, an append that becomes an add, a replace of a
    // name in mixed case, catalog entries added and replaced (one catalog read-only), CRC
    // lines added and replaced, and the clean-up of compiled programs.
    void Plan() {
        const std::string nl = "C:\\VELDRAK\\NL\\";
        const std::string pkg = "C:\\VELDRAK\\PKG\\";
        const std::string list = nl + "MU-LST-1.CAT";
        auto moduleEnd = [this] { Commands.Add<InstallCommand>(); };
        Commands.Add<ChangeDirectoryCommand>("C:\\VELDRAK\\");
        Commands.Add<ReplaceFileCommand>(Sources, pkg + "MAIN.PRG", nl + "MAIN.PRG");
        Commands.Add<ReplaceCrcEntryCommand>(Sources, Script, nl + "F1100.PRG", "FFFF", "FFFFFFFF");
        Commands.Add<AddCatalogEntryCommand>(Sources, list, "MAIN.LST,the main list", "<E1200");
        Commands.Add<ReplaceCatalogEntryCommand>(Sources, nl + "BAR-BLK.CAT", "OLD.BLK,new", ">");
        moduleEnd();
        Commands.Add<ChangeDirectoryCommand>("C:\\VELDRAK\\");
        Commands.Add<UpdateFileCommand>(Sources, pkg + "MAIN.DAT", nl + "MAIN.DAT");
        moduleEnd();
        Commands.Add<ChangeDirectoryCommand>("C:\\VELDRAK\\");
        Commands.Add<AppendFileCommand>(Sources, pkg + "MORE.TXT", nl + "README.TXT");
        moduleEnd();
        Commands.Add<ChangeDirectoryCommand>("C:\\VELDRAK\\");
        Commands.Add<CreateDirectoryCommand>(nl + "SUB\\DEEP\\NEW2.PRG");
        Commands.Add<AddFileCommand>(Sources, pkg + "NEW2.PRG", nl + "SUB\\DEEP\\NEW2.PRG");
        Commands.Add<AddCrcEntryCommand>(Sources, Script, nl + "SUB\\DEEP\\NEW2.PRG", "4321",
                                         "FEDCBA98");
        moduleEnd();
        Commands.Add<ChangeDirectoryCommand>("C:\\VELDRAK\\");
        Commands.Add<AddFileCommand>(Sources, "C:\\PKG\\DEMO.LZH>0", nl + "MEMBER.PRG");
        Commands.Add<ReplaceCatalogEntryCommand>(Sources, list, nl + "NEW.LST,the new list", ">");
        moduleEnd();
        Commands.Add<ChangeDirectoryCommand>("C:\\VELDRAK\\");
        Commands.Add<ReplaceFileCommand>(Sources, "C:\\PKG\\DEMO.LZH>1", nl + "MAIN.TXT");
        moduleEnd();
        Commands.Add<ChangeDirectoryCommand>("C:\\VELDRAK\\");
        Commands.Add<AppendFileCommand>(Sources, pkg + "MORE.TXT",
                                        nl + "NEWLOG.TXT"); // becomes an add
        moduleEnd();
        Commands.Add<ChangeDirectoryCommand>("C:\\VELDRAK\\");
        Commands.Add<AppendFileCommand>(Sources, pkg + "MORE.CAT", list);
        Commands.Add<AddCatalogEntryCommand>(Sources, list, "LAST.LST,after the appended one", ">");
        moduleEnd();
        Commands.Add<ChangeDirectoryCommand>("C:\\VELDRAK\\");
        Commands.Add<ReplaceFileCommand>(Sources, pkg + "LOWER.CAT", nl + "LOWER.CAT");
        moduleEnd();
        Commands.CurrentBinariesCommand = &Commands.Add<DeleteBinariesCommand>();
    }

    // Planned and pre-checked, as a run does before it executes.
    void Prepare() {
        ResetEngine(Installation);
        KeepUndoJournal(Installation.Journal, JournalPath);
        DisposeSources(Sources);
        for (int16_t i = 0; i < static_cast<int16_t>(Members.size()); ++i)
            Sources.Add<MemberSource>(Archive.get(), i);
        ChangeTo("C:\\VELDRAK");
        Plan();
        ASSERT_EQ(PrecheckCommands(Installation, Commands), PrecheckOutcome::Passed);
    }

    // Executes as a run does: undone on a failure, committed on success.
    Ending Execute() {
        try {
            if (ExecuteCommands(Installation, Commands) == Outcome::Failure) {
                UndoInstallation(Installation);
                return Ending::Undone;
            }
        } catch (const dos::RunErrorException&) {
            UndoInstallation(Installation);
            return Ending::Undone;
        }
        CommitRollback(Installation);
        return Ending::Installed;
    }

    // One installation in a child process; arm prepares its death. The child tells over
    // the pipe when it starts to execute, so that a killer can time its signal.
    Ending RunChild(const std::function<void()>& arm,
                    const std::function<void(pid_t)>& killer = nullptr) {
        Prepare();
        int ready[2];
        EXPECT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        if (child == 0) {
            close(ready[0]);
            dos::ResetFaults();
            arm();
            const char go = 'g';
            static_cast<void>(write(ready[1], &go, 1));
            const Ending ending = Execute();
            _exit(ending == Ending::Installed ? 0 : 1);
        }
        close(ready[1]);
        char go = 0;
        static_cast<void>(read(ready[0], &go, 1));
        close(ready[0]);
        if (killer)
            killer(child);
        int status = 0;
        EXPECT_EQ(waitpid(child, &status, 0), child);
        DisposeCommands(Commands);
        TakeLines();
        if (WIFSIGNALED(status)) {
            EXPECT_EQ(WTERMSIG(status), SIGKILL);
            return Ending::Killed;
        }
        return WEXITSTATUS(status) == 0 ? Ending::Installed : Ending::Undone;
    }

    // The next run: its start-up undoes what the journal holds; the tree is then as
    // before (or installed, when the child finished), and the package installs cleanly.
    void ExpectRecovered(Ending ending, const std::string& what) {
        ResetEngine(Installation);
        const RecoveryOutcome outcome = RecoverUndoJournal(Installation, JournalPath);
        TakeLines();
        EXPECT_NE(outcome, RecoveryOutcome::Damaged) << what;
        EXPECT_NE(outcome, RecoveryOutcome::RecordsLeft) << what;
        EXPECT_FALSE(HostExists("KEM.UND")) << what;
        const enginetest::Tree tree = Tree();
        const bool installed = IsInstalled(tree);
        if (ending == Ending::Killed && installed)
            ++KilledAfterCommit;
        else if (ending == Ending::Installed)
            EXPECT_TRUE(installed) << what;
        else
            EXPECT_EQ(testsupport::Differences(tree, Before), NoChanges) << what;
        if (installed || HasFailure())
            return;
        EXPECT_TRUE(IsReadOnly("VELDRAK\\NL\\BAR-BLK.CAT")) << what;
        // The clean installation after it, undone again for the next case.
        Prepare();
        dos::ResetFaults();
        EXPECT_EQ(ExecuteCommands(Installation, Commands), Outcome::Success) << what;
        EXPECT_TRUE(IsInstalled(Tree())) << what;
        UndoInstallation(Installation);
        DisposeCommands(Commands);
        TakeLines();
        EXPECT_EQ(ChangesFromBefore(), NoChanges) << what;
    }

    // A clean run, its installed tree and number of changes, undone again.
    void CleanRun() {
        Prepare();
        dos::ResetFaults();
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(ExecuteCommands(Installation, Commands), Outcome::Success);
        Duration = std::chrono::steady_clock::now() - start;
        Changes = dos::ChangeCount();
        Installed = testsupport::WithoutTimes(Tree());
        UndoInstallation(Installation);
        DisposeCommands(Commands);
        TakeLines();
        ASSERT_EQ(ChangesFromBefore(), NoChanges);
    }

    // From an installed tree back to the one before, for the next case.
    void Uninstall() const { ASSERT_EQ(testsupport::RestoreTree(root_, Before, {"KEM.UND"}), ""); }

    std::vector<Member> Members;
    enginetest::Tree Before, Installed;
    int Changes = 0;
    int KilledAfterCommit = 0;
    std::chrono::steady_clock::duration Duration{};
};

TEST_F(JournalKillTest, AKillBeforeEachChangeIsUndoneByTheNextRun) {
    CleanRun();
    ASSERT_GT(Changes, 50);
    int killed = 0;
    for (int n = 1; n <= Changes; ++n) {
        const Ending ending = RunChild([n] { dos::KillAtChange(n); });
        killed += ending == Ending::Killed;
        ExpectRecovered(ending,
                        "killed at change " + std::to_string(n) + " of " + std::to_string(Changes));
        if (HasFailure())
            return;
    }
    std::printf("[ kill ] %d changes, the process killed before each: %d killed\n", Changes,
                killed);
    EXPECT_EQ(killed, Changes);
}

// A change fails, and the process is killed while its undo runs: the next run finishes
// the undo without doing a step twice (a file deleted again after its backup came back).
TEST_F(JournalKillTest, AKillDuringTheUndoIsFinishedByTheNextRun) {
    CleanRun();
    int cases = 0, killed = 0;
    for (int failing = 5; failing <= Changes; failing += 9) {
        for (int later = 1; later <= 8; ++later) {
            const Ending ending = RunChild([failing, later] {
                dos::FailChangeNumber(failing);
                dos::KillAtChange(failing + later);
            });
            ++cases;
            killed += ending == Ending::Killed;
            ExpectRecovered(ending, "change " + std::to_string(failing) + " failed, killed " +
                                        std::to_string(later) + " changes later");
            if (HasFailure())
                return;
        }
    }
    std::printf("[ kill ] %d undos cut short: %d killed\n", cases, killed);
    EXPECT_GT(killed, cases / 2);
}

// The next run is killed too, while it undoes from the journal: the run after it finishes
// the undo.
TEST_F(JournalKillTest, AKillDuringTheStartUpUndoIsFinishedByTheRunAfter) {
    CleanRun();
    int cases = 0, killed = 0;
    for (int n = 3; n <= Changes; n += 11) {
        for (int later = 1; later <= 6; ++later) {
            ASSERT_EQ(RunChild([n] { dos::KillAtChange(n); }), Ending::Killed);
            ResetEngine(Installation);
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                dos::ResetFaults();
                dos::KillAtChange(later);
                static_cast<void>(RecoverUndoJournal(Installation, JournalPath));
                _exit(0);
            }
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            ++cases;
            killed += WIFSIGNALED(status);
            ExpectRecovered(Ending::Killed, "killed at change " + std::to_string(n) +
                                                ", its undo killed at change " +
                                                std::to_string(later));
            if (HasFailure())
                return;
        }
    }
    std::printf("[ kill ] %d start-up undos cut short: %d killed\n", cases, killed);
    EXPECT_GT(killed, cases / 2);
}

TEST_F(JournalKillTest, AKillAtRandomMomentsIsUndoneByTheNextRun) {
    CleanRun();
    std::mt19937 random(1914);
    const auto span = std::max<std::chrono::steady_clock::duration::rep>(Duration.count(), 1);
    std::uniform_int_distribution<std::chrono::steady_clock::duration::rep> moment(0, span);
    int killed = 0, finished = 0;
    constexpr int Cases = 24;
    for (int i = 0; i < Cases; ++i) {
        const auto delay = std::chrono::steady_clock::duration(moment(random));
        const Ending ending = RunChild([] {},
                                       [delay](pid_t child) {
                                           std::this_thread::sleep_for(delay);
                                           kill(child, SIGKILL);
                                       });
        killed += ending == Ending::Killed;
        finished += ending == Ending::Installed;
        ExpectRecovered(ending, "killed at a random moment, case " + std::to_string(i));
        if (HasFailure())
            return;
        if (IsInstalled(Tree()))
            Uninstall();
        ASSERT_EQ(ChangesFromBefore(), NoChanges);
    }
    std::printf("[ kill ] %d random moments: %d killed during the run (%d after its commit), "
                "%d finished first\n",
                Cases, killed, KilledAfterCommit, finished);
}

} // namespace
} // namespace enginetest

// A question the disk cannot answer is never taken for "no": an opening that fails with an
// input or output error or with access denied, or a read that fails, while the installation
// asks whether a file is there or whether a catalog or the CRC script holds a line, either
// refuses the package before anything changes or fails it so that it is undone; a run that
// goes through makes exactly the changes of an undisturbed one.
#include "engine_fixture.h"

#include "engine/catalog_commands.h"
#include "engine/file_commands.h"
#include "support/tree_snapshot.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace enginetest {
namespace {

constexpr const char* Nl = "C:\\VELDRAK\\NL\\";
constexpr const char* Script = "C:\\VELDRAK\\LHA\\CRC-NL.BAT";

// The archive's members, by number.
constexpr const char* MainMember = "C:\\PKG\\DEMO.LZH>0";
constexpr const char* DataMember = "C:\\PKG\\DEMO.LZH>1";
constexpr const char* MoreMember = "C:\\PKG\\DEMO.LZH>2";
constexpr const char* NewMember = "C:\\PKG\\DEMO.LZH>3";

// How an armed run ended.
enum class Ending { Refused, Failed, Succeeded };

std::string Named(Ending ending) {
    return ending == Ending::Refused  ? "refused"
           : ending == Ending::Failed ? "failed"
                                      : "installed";
}

class ProbeFaultTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        WriteCatalogsAndScript(20);
        WriteHost("VELDRAK\\NL\\MAIN.PRG", "installed main program");
        WriteHost("VELDRAK\\NL\\MAIN.DAT", "installed data");
        SetTime("C:\\VELDRAK\\NL\\MAIN.DAT", Packed(1995, 1, 1));
        WriteHost("VELDRAK\\NL\\README.TXT", "readme\r\n");
        OpenArchive({{"MAIN.PRG", "new main program"},
                     {"MAIN.DAT", "new data"},
                     {"MORE.TXT", "more\r\n"},
                     {"NEW.PRG", "new program"}},
                    Packed(1996, 1, 1));
        Before = Snapshot();
    }

    // Four modules: a replaced file with its CRC line updated and two catalog edits, one of
    // them replacing an entry; an updated file with a CRC line added; an append; an added
    // file with an entry replaced in a catalog that an earlier module edits.
    void PlanPackage() {
        const std::string nl = Nl;
        const std::string list = nl + "MU-LST-1.CAT";
        Commands.Add<ChangeDirectoryCommand>("C:\\VELDRAK\\");
        Commands.Add<ReplaceFileCommand>(Sources, MainMember, nl + "MAIN.PRG");
        Commands.Add<ReplaceCrcEntryCommand>(Sources, Script, nl + "F1005.PRG", "FFFF", "FFFFFFFF");
        Commands.Add<AddCatalogEntryCommand>(Sources, list, "MAIN.LST,the main list", "<E1010");
        Commands.Add<ReplaceCatalogEntryCommand>(Sources, nl + "BAR-BLK.CAT", "OLD.BLK,new", ">");
        Commands.Add<InstallCommand>();
        Commands.Add<ChangeDirectoryCommand>("C:\\VELDRAK\\");
        Commands.Add<UpdateFileCommand>(Sources, DataMember, nl + "MAIN.DAT");
        Commands.Add<AddCrcEntryCommand>(Sources, Script, nl + "MAIN.DAT", "4321", "FEDCBA98");
        Commands.Add<InstallCommand>();
        Commands.Add<ChangeDirectoryCommand>("C:\\VELDRAK\\");
        Commands.Add<AppendFileCommand>(Sources, MoreMember, nl + "README.TXT");
        Commands.Add<InstallCommand>();
        Commands.Add<ChangeDirectoryCommand>("C:\\VELDRAK\\");
        Commands.Add<AddFileCommand>(Sources, NewMember, nl + "NEW.PRG");
        Commands.Add<ReplaceCatalogEntryCommand>(Sources, list, "E1015.LST,replaced", ">");
        Commands.Add<InstallCommand>();
    }

    // Fresh sources (nothing cached from an earlier run) and a fresh plan; the fault armed
    // before the pre-check. A run that did not go through is undone.
    Ending Run(const std::function<void()>& plan, const std::function<void()>& arm,
               bool armAtExecution = false) {
        ChangeTo("C:\\VELDRAK");
        DisposeSources(Sources);
        for (int16_t i = 0; i < 4; ++i)
            Sources.Add<MemberSource>(Archive.get(), i);
        DisposeCommands(Commands);
        CommitRollback(Installation);
        ForgetScriptCopy();
        plan();
        RunStart = testsupport::TakeTreeSnapshot(root_);
        dos::ResetFaults();
        if (!armAtExecution)
            arm();
        // A run-time error (a read error of the CRC script) during the check ends the
        // run as a refusal would: nothing has changed yet.
        Ending ending = Ending::Refused;
        try {
            if (PrecheckCommands(Installation, Commands) == PrecheckOutcome::Passed) {
                if (armAtExecution)
                    arm();
                ending = Ending::Failed;
                if (ExecuteCommands(Installation, Commands) == Outcome::Success)
                    ending = Ending::Succeeded;
            }
        } catch (const dos::RunErrorException&) {
        }
        Opens = dos::OpenCount();
        LookUps = dos::LookupCount();
        Reads = dos::ReadCount();
        dos::ResetFaults();
        if (ending == Ending::Failed)
            UndoInstallation(Installation);
        DisposeCommands(Commands);
        Lines = TakeLines();
        return ending;
    }

    // A refused run changed nothing at all; a failed one is undone to the tree before it;
    // one that went through installed what the undisturbed run installs (the files it
    // edited take the time of the edit). The tree is then brought back for the next run.
    void ExpectSound(Ending ending, const std::string& what) {
        if (ending == Ending::Refused) {
            EXPECT_EQ(testsupport::Differences(testsupport::TakeTreeSnapshot(root_), RunStart),
                      std::vector<std::string>{})
                << what;
        }
        if (ending == Ending::Succeeded) {
            EXPECT_EQ(testsupport::Differences(testsupport::WithoutTimes(Snapshot()),
                                               testsupport::WithoutTimes(Installed)),
                      std::vector<std::string>{})
                << what;
            UndoInstallation(Installation);
        }
        CommitRollback(Installation);
        TakeLines();
        EXPECT_EQ(ChangesFrom(Before), std::vector<std::string>{}) << what;
        EXPECT_TRUE(IsReadOnly("VELDRAK\\NL\\BAR-BLK.CAT")) << what;
    }

    // What an armed run fails: each opening, each look-up of a name or each read.
    enum class Probe { Opening, LookUp, Read };

    // The undisturbed run, then one run for each opening or look-up (failing with the host
    // error) or each read that it made, failed in turn.
    void EveryProbe(const char* title, Probe probe, int hostError = 0) {
        ASSERT_EQ(Run([this] { PlanPackage(); }, [] {}), Ending::Succeeded);
        Installed = Snapshot();
        ASSERT_NE(Installed, Before);
        const int total = probe == Probe::Opening  ? Opens
                          : probe == Probe::LookUp ? LookUps
                                                   : Reads;
        ExpectSound(Ending::Succeeded, "undisturbed run");
        int stopped = 0;
        for (int n = 1; n <= total; ++n) {
            const Ending ending = Run([this] { PlanPackage(); },
                                      [&] {
                                          if (probe == Probe::Opening)
                                              dos::FailOpenNumber(n, hostError);
                                          else if (probe == Probe::LookUp)
                                              dos::FailLookupNumber(n, hostError);
                                          else
                                              dos::FailReadNumber(n);
                                      });
            stopped += ending != Ending::Succeeded;
            ExpectSound(ending, std::string(title) + " " + std::to_string(n) + " of " +
                                    std::to_string(total) + ": " + Named(ending));
            if (HasFailure())
                return;
        }
        std::printf("[ fault injection ] %s: %d, %d runs stopped\n", title, total, stopped);
        EXPECT_GT(stopped, 0);
    }

    Tree Before;
    Tree Installed;
    testsupport::TreeSnapshot RunStart;
    std::vector<std::string> Lines;
    int Opens = 0;
    int LookUps = 0;
    int Reads = 0;
};

TEST_F(ProbeFaultTest, EveryOpeningFailingWithAnInputOutputErrorInTurn) {
    EveryProbe("opening failing with EIO", Probe::Opening, EIO);
}

TEST_F(ProbeFaultTest, EveryOpeningFailingWithAccessDeniedInTurn) {
    EveryProbe("opening failing with EACCES", Probe::Opening, EACCES);
}

TEST_F(ProbeFaultTest, EveryLookUpFailingWithAnInputOutputErrorInTurn) {
    EveryProbe("look-up failing with EIO", Probe::LookUp, EIO);
}

TEST_F(ProbeFaultTest, EveryLookUpFailingWithAccessDeniedInTurn) {
    EveryProbe("look-up failing with EACCES", Probe::LookUp, EACCES);
}

TEST_F(ProbeFaultTest, EveryReadFailingInTurn) {
    EveryProbe("read failing", Probe::Read);
}

// The first opening of the check or of the execution is the probe of the first command's
// file: whatever the disk's reason, the command is refused, or fails and is undone, with
// the probe's line naming the file.
TEST_F(ProbeFaultTest, AProbeThatCannotTellIsAFailure) {
    const std::string nl = Nl;
    struct Case {
        const char* Title;
        std::function<void()> Plan;
        bool AtExecution;
        std::string Probed;
    } cases[] = {
        {"replaced file, at the check",
         [this] {
             Commands.Add<ReplaceFileCommand>(Sources, MainMember, std::string(Nl) + "MAIN.PRG");
         },
         false, nl + "MAIN.PRG"},
        {"replaced file, at the execution",
         [this] {
             Commands.Add<ReplaceFileCommand>(Sources, MainMember, std::string(Nl) + "MAIN.PRG");
         },
         true, nl + "MAIN.PRG"},
        {"updated file, at the execution",
         [this] {
             Commands.Add<UpdateFileCommand>(Sources, DataMember, std::string(Nl) + "MAIN.DAT");
         },
         true, nl + "MAIN.DAT"},
        {"added file, at the check",
         [this] { Commands.Add<AddFileCommand>(Sources, NewMember, std::string(Nl) + "MAIN.PRG"); },
         false, nl + "MAIN.PRG"},
        {"appended file, at the check",
         [this] {
             Commands.Add<AppendFileCommand>(Sources, MoreMember, std::string(Nl) + "README.TXT");
         },
         false, nl + "README.TXT"},
        {"CRC script, at the check",
         [this] {
             Commands.Add<AddCrcEntryCommand>(Sources, Script, std::string(Nl) + "NEW.PRG", "4321",
                                              "FEDCBA98");
         },
         false, Script},
        {"catalog, at the check",
         [this] {
             Commands.Add<AddCatalogEntryCommand>(Sources, std::string(Nl) + "MU-LST-1.CAT",
                                                  "NEW.LST,x", ">");
         },
         false, nl + "MU-LST-1.CAT"},
    };
    for (const Case& c : cases) {
        for (const auto& [hostError, reason] :
             {std::pair{EIO, "disk read error"}, std::pair{EACCES, "access denied"}}) {
            const std::string what = std::string(c.Title) + ", " + reason;
            const Ending ending = Run(
                [&] {
                    Commands.Add<ChangeDirectoryCommand>("C:\\VELDRAK\\");
                    c.Plan();
                    Commands.Add<InstallCommand>();
                },
                [hostError] { dos::FailOpenNumber(1, hostError); }, c.AtExecution);
            EXPECT_EQ(ending, c.AtExecution ? Ending::Failed : Ending::Refused) << what;
            const std::string probeLine =
                ShownLine("EFile " + c.Probed + " cannot be checked: " + reason);
            EXPECT_NE(std::find(Lines.begin(), Lines.end(), probeLine), Lines.end()) << what;
            EXPECT_EQ(testsupport::Differences(testsupport::TakeTreeSnapshot(root_), RunStart),
                      std::vector<std::string>{})
                << what;
            CommitRollback(Installation);
        }
    }
}

// A read error while the replace looks for its entry's line, after the catalog was saved:
// the command fails and the catalog comes back, rather than getting a second line of the
// key. The reads before are those of the backup copy.
TEST_F(ProbeFaultTest, AReadErrorWhileSearchingTheCatalogFailsTheReplace) {
    const std::string blk = std::string(Nl) + "BAR-BLK.CAT";
    auto plan = [&] {
        Commands.Add<ChangeDirectoryCommand>("C:\\VELDRAK\\");
        Commands.Add<ReplaceCatalogEntryCommand>(Sources, blk, "OLD.BLK,new", ">");
        Commands.Add<InstallCommand>();
    };
    ASSERT_EQ(Run(plan, [] {}), Ending::Succeeded);
    const int reads = Reads;
    Installed = Snapshot();
    ExpectSound(Ending::Succeeded, "undisturbed run");
    bool searchFailed = false;
    for (int n = 1; n <= reads; ++n) {
        const Ending ending = Run(
            plan, [n] { dos::FailReadNumber(n); }, true);
        const bool search =
            std::find(Lines.begin(), Lines.end(),
                      ShownLine("ECatalog file " + blk + " cannot be read")) != Lines.end();
        searchFailed = searchFailed || search;
        if (search) {
            EXPECT_EQ(ending, Ending::Failed) << n;
        }
        ExpectSound(ending, "read " + std::to_string(n));
    }
    EXPECT_TRUE(searchFailed);
}

} // namespace
} // namespace enginetest

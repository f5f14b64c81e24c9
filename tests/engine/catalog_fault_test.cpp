// The rollback proof for catalogs and the CRC script: whatever change fails while they are
// saved or rewritten, wherever a disk runs full or a break arrives, undoing leaves every
// catalog and the script byte-identical, with its mode (the read-only attribute among its
// bits) and its modification time.
#include "engine_fixture.h"

#include "engine/catalog_commands.h"
#include "engine/crc_script.h"
#include "engine/file_commands.h"
#include "platform/process.h"
#include "platform/run_error.h"

namespace enginetest {
namespace {

constexpr const char* Nl = "C:\\VELDRAK\\NL\\";
constexpr const char* Script = "C:\\VELDRAK\\LHA\\CRC-NL.BAT";

class CatalogFaultTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        WriteCatalogsAndScript(400);
        WriteHost("VELDRAK\\NL\\MAIN.PRG", "installed main program");
        WriteHost("VELDRAK\\PKG\\MAIN.PRG", "new main program");
        WriteHost("VELDRAK\\PKG\\NEW.PRG", "new program");
        WriteHost("VELDRAK\\PKG\\MORE.CAT", "MORE.LST,appended\r\n");
        Before = Snapshot();
    }

    // Three modules: a replaced file with an updated CRC line and catalog edits, an added
    // file with an added CRC line and a replace that adds, an append to a catalog that a
    // catalog entry then edits (one backup for both).
    void Plan() {
        const std::string nl = Nl;
        const std::string list = nl + "MU-LST-1.CAT";
        const std::string blk = nl + "BAR-BLK.CAT";
        Commands.Add<ChangeDirectoryCommand>("C:\\VELDRAK\\");
        Commands.Add<ReplaceFileCommand>(Sources, "C:\\VELDRAK\\PKG\\MAIN.PRG", nl + "MAIN.PRG");
        Commands.Add<ReplaceCrcEntryCommand>(Sources, Script, nl + "F1100.PRG", "FFFF", "FFFFFFFF");
        Commands.Add<AddCatalogEntryCommand>(Sources, list, "MAIN.LST,the main list", "<E1200");
        Commands.Add<ReplaceCatalogEntryCommand>(Sources, blk, "OLD.BLK,new", ">");
        Commands.Add<InstallCommand>();
        Commands.Add<ChangeDirectoryCommand>("C:\\VELDRAK\\");
        Commands.Add<AddFileCommand>(Sources, "C:\\VELDRAK\\PKG\\NEW.PRG", nl + "NEW.PRG");
        Commands.Add<AddCrcEntryCommand>(Sources, Script, nl + "NEW.PRG", "4321", "FEDCBA98");
        Commands.Add<ReplaceCatalogEntryCommand>(Sources, list, nl + "NEW.LST,the new list", ">");
        Commands.Add<InstallCommand>();
        Commands.Add<ChangeDirectoryCommand>("C:\\VELDRAK\\");
        Commands.Add<AppendFileCommand>(Sources, "C:\\VELDRAK\\PKG\\MORE.CAT", list);
        Commands.Add<AddCatalogEntryCommand>(Sources, list, "LAST.LST,after the appended one", ">");
        Commands.Add<InstallCommand>();
    }

    RunEnd Run(const std::function<void()>& arm) {
        ChangeTo("C:\\VELDRAK");
        DisposeSources(Sources);
        DisposeCommands(Commands);
        CommitRollback(Installation);
        Plan();
        const RunEnd outcome = ExecuteArmed(arm, Changes);
        try {
            dos::CheckBreak(); // a break that met no safe point any more
        } catch (const dos::RunErrorException&) {
        }
        return EndArmedRun(outcome);
    }

    void ExpectRestored(RunEnd outcome, const std::string& what) {
        UndoAndCompare(outcome, Before, what);
        EXPECT_TRUE(IsReadOnly("VELDRAK\\NL\\BAR-BLK.CAT")) << what;
    }

    // Runs the plan once for every change number, with the change armed by arm(n).
    void EveryChange(const char* title, const std::function<void(int)>& arm) {
        ASSERT_EQ(Run([] {}), RunEnd::Succeeded);
        const int total = Changes;
        ExpectRestored(RunEnd::Succeeded, "clean run");
        int failed = 0;
        for (int n = 1; n <= total; ++n) {
            const RunEnd outcome = Run([&] { arm(n); });
            failed += outcome != RunEnd::Succeeded;
            ExpectRestored(outcome, std::string(title) + " at change " + std::to_string(n) +
                                        " of " + std::to_string(total));
            if (HasFailure())
                return;
        }
        std::printf("[ fault injection ] %s: %d changes, %d runs stopped\n", title, total, failed);
        EXPECT_GT(failed, total / 2);
    }

    Tree Before;
    int Changes = 0;
};

TEST_F(CatalogFaultTest, TheCleanRunEditsEverything) {
    ASSERT_EQ(Run([] {}), RunEnd::Succeeded);
    const std::string list = ReadHost("VELDRAK/NL/MU-LST-1.CAT");
    EXPECT_NE(list.find("E1199.LST,entry number 1199 of the list\r\nMAIN.LST,the main list\r\n"
                        "E1200.LST"),
              std::string::npos);
    EXPECT_TRUE(list.ends_with("E1399.LST,entry number 1399 of the list\r\nNEW.LST,the new list\r\n"
                               "MORE.LST,appended\r\nLAST.LST,after the appended one\r\n"));
    EXPECT_EQ(ReadHost("VELDRAK/NL/MU-LST-1.BAK"), Before.at("VELDRAK/NL/MU-LST-1.CAT").Content);
    EXPECT_EQ(ReadHost("VELDRAK/NL/BAR-BLK.CAT"),
              "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\nOLD.BLK,new\r\n");
    const std::string script = ReadHost("VELDRAK/LHA/CRC-NL.BAT");
    EXPECT_NE(script.find("..\\NL\\F1100.PRG"), std::string::npos);
    EXPECT_NE(script.find("FFFF  FFFFFFFF"), std::string::npos);
    EXPECT_NE(script.find("..\\NL\\NEW.PRG"), std::string::npos);
    ExpectRestored(RunEnd::Succeeded, "undo of the clean run");
}

TEST_F(CatalogFaultTest, EveryChangeFailingInTurnIsUndone) {
    EveryChange("failing change", [](int n) { dos::FailChangeNumber(n); });
}

TEST_F(CatalogFaultTest, ABreakWithEveryChangeIsUndone) {
    EveryChange("break", [](int n) { dos::BreakAtChange(n); });
}

TEST_F(CatalogFaultTest, ADiskRunningFullPartWayIsUndone) {
    const DiskFullSweep sweep = SweepDiskFull(
        397, 200000, [this](const std::function<void()>& arm) { return Run(arm); },
        [this](RunEnd outcome, const std::string& what) { ExpectRestored(outcome, what); });
    std::printf("[ fault injection ] disk full at %d points\n", sweep.Cases);
    EXPECT_EQ(sweep.Last, RunEnd::Succeeded);
    EXPECT_GT(sweep.Cases, 50);
}

} // namespace
} // namespace enginetest

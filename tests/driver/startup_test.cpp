#include "driver_fixture.h"
#include "start_tree.h"

#include "archive/file_source.h"
#include "console/message_table.h"
#include "driver/driver_state.h"
#include "driver/startup.h"
#include "driver/summary.h"
#include "engine/file_primitives.h"
#include "engine/rollback.h"
#include "platform/dos_file.h"
#include "platform/fault_injection.h"
#include "platform/run_error.h"

#include <cerrno>
#include <functional>
#include <new>

namespace drivertest {
namespace {

// Runs in a start directory (the root of C:) where the reading steps of start-up succeed.
class StartupTest : public DriverTest {
  protected:
    int RunInTree(const std::string& program, std::vector<std::string> parameters,
                  const std::string& toolName = "KEM") {
        WriteStartTree(root_, "C:\\", toolName);
        return Run(program, std::move(parameters));
    }
};

const std::string Banner = "KEM : Veldrak Installation Tool, v 1.19";

TEST_F(StartupTest, ANormalRunEndsWithCodeZeroAndNoWait) {
    // The package's approval takes Enter, the summary the key x; a wait for Enter at the
    // end would take y.
    dos::SetKeyboardInput("\rxy");
    EXPECT_EQ(RunInTree("/usr/local/bin/kem", {}), 0);
    EXPECT_EQ(dos::ReadKey(), 'y');
    EXPECT_EQ(RowText(1), Banner);
    EXPECT_EQ(dos::CellAt(1, 2).Char, 201); // the main window, double-framed
    EXPECT_EQ(dos::CellAt(80, 24).Char, 188);
    EXPECT_EQ(dos::CellAt(2, 3).Attr, 0x3E);
    EXPECT_EQ(RowText(25), "");
    EXPECT_FALSE(ScreenShows("Message  1001")); // no exit messages
    EXPECT_FALSE(dos::ExitProcRegistered());
}

TEST_F(StartupTest, TheToolNameComesFromTheProgramFile) {
    const struct {
        const char* Program;
        const char* Tool; // also names the configuration file
    } cases[] = {
        {"/opt/tools/inst", "INST"},        {"C:\\VELDRAK\\SETUP.EXE", "SETUP"},
        {"/opt/tools/.hidden", "KEM"},      {"", "KEM"},
        {"/opt/averylongname", "AVERYLON"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Program);
        dos::InitScreenForTesting(25, dos::BackEndKind::None);
        EXPECT_EQ(RunInTree(c.Program, {}, c.Tool), 0);
        EXPECT_EQ(RowText(1), std::string(c.Tool) + " : Veldrak Installation Tool, v 1.19");
    }
}

TEST(ToolName, IsTheProgramNameUpToItsFirstDotCutToEight) {
    const struct {
        const char* Program;
        const char* Tool;
    } cases[] = {
        {"kem", "KEM"},
        {"KEM.EXE", "KEM"},
        {"/opt/inst.x.y", "INST"},
        {"C:\\TOOLS\\...", "KEM"},
        {".kem", "KEM"},
        {"verylongname.exe", "VERYLONG"},
        {"kem.exe.bin", "KEM"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Program);
        EXPECT_EQ(ToolNameOf(c.Program), c.Tool);
    }
}

TEST_F(StartupTest, AProgramNameWithSeveralDotsLeavesAnUnrelatedFileAlone) {
    // KEM.EXE.INI would be cut to KEM.EXE: the program itself, read and deleted.
    WriteHost("KEM.EXE", "MZ unrelated");
    EXPECT_EQ(RunInTree("/opt/tools/kem.exe.bin", {}), 0);
    EXPECT_EQ(RowText(1), Banner);
    EXPECT_EQ(ReadHost("KEM.EXE"), "MZ unrelated");
    EXPECT_FALSE(std::filesystem::exists(Host("KEM.INI")));
}

TEST_F(StartupTest, EveryRunStartsWithTheReadWriteFileMode) {
    const struct {
        std::vector<std::string> Parameters;
        dos::FileMode Mode; // the shared file-open mode after the run
    } cases[] = {
        {{}, dos::FileMode::ReadWrite},
        {{"VERBOSE"}, dos::FileMode::ReadOnly},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.Parameters));
        // As an earlier run in the same process may have left it.
        dos::SetSharedFileMode(dos::FileMode::ReadOnly);
        EXPECT_EQ(RunInTree("kem", c.Parameters), 0);
        EXPECT_EQ(dos::SharedFileMode(), c.Mode);
    }
}

TEST_F(StartupTest, AnIllegalSwitchEndsWithCodeTwoAfterTheFallbackMessages) {
    // The wait for Enter takes the line "ok"; the key after it stays unread.
    dos::SetKeyboardInput("ok\rZ");
    EXPECT_EQ(RunInTree("kem", {"LOG=YES", "DEBUG=sometimes"}), 2);
    EXPECT_EQ(dos::ReadKey(), 'Z');
    // The main window never opened. The messages follow RestoreScreen's cursor on row 24,
    // and the Enter that ends the wait scrolls the screen by one row.
    std::vector<std::string> rows = ScreenRows();
    EXPECT_EQ(rows[0], "ERROR - Illegal commandline value : LOG=YES");
    EXPECT_EQ(rows[1], "ERROR - Illegal commandline value : DEBUG=sometimes");
    EXPECT_EQ(rows[2], "");
    // Before the message table is loaded the texts are the built-in English ones.
    EXPECT_EQ(rows[22], "The installation did not complete.");
    EXPECT_EQ(rows[23], "Press Enter to return to DOS. ok");
    EXPECT_EQ(rows[24], "");
}

TEST_F(StartupTest, ARunTimeErrorIsReportedUndoneAndWaitsForEnter) {
    WriteHost("NEW.TXT", "installed\r\n");
    std::filesystem::create_directory(Host("SUB"));
    dos::SetKeySource(std::make_unique<HookedKeys>("\r", [this] {
        // An installation in progress created NEW.TXT and changed the directory.
        RecordDelete(LastRun->Installation, "C:\\NEW.TXT");
        ASSERT_EQ(dos::ChDir("C:\\SUB"), 0);
        dos::RunError(dos::ErrDiskWrite);
    }));
    EXPECT_EQ(RunInTree("kem", {}), dos::ErrDiskWrite);
    EXPECT_TRUE(ScreenShows("ERROR - RTE 101"));
    EXPECT_TRUE(ScreenShows("Message  1000"));
    EXPECT_TRUE(ScreenShows("Message  1001"));
    EXPECT_FALSE(std::filesystem::exists(Host("NEW.TXT")));
    EXPECT_TRUE(LastRun->Installation.RollbackList.IsEmpty());
    EXPECT_EQ(dos::GetDir(0), "C:\\");
}

TEST_F(StartupTest, TheStartDirectoryIsRestoredAfterAnUndoThatRemovesADirectory) {
    std::filesystem::create_directory(Host("SUB"));
    dos::SetKeySource(std::make_unique<HookedKeys>("\r", [this] {
        // An installation in progress created C:\SUB\NEW and went into it; undoing the
        // directory checks it and so changes back to the engine's current directory.
        ASSERT_EQ(ChangeDirectory(LastRun->Installation, "C:\\SUB\\"), Outcome::Success);
        ASSERT_EQ(MakeDirectory(LastRun->Installation, "C:\\SUB\\NEW\\"), Outcome::Success);
        RecordRmdir(LastRun->Installation, "C:\\SUB\\NEW\\");
        ASSERT_EQ(ChangeDirectory(LastRun->Installation, "C:\\SUB\\NEW\\"), Outcome::Success);
        dos::RunError(dos::ErrDiskWrite);
    }));
    EXPECT_EQ(RunInTree("kem", {}), dos::ErrDiskWrite);
    EXPECT_FALSE(std::filesystem::exists(Host("SUB/NEW")));
    EXPECT_EQ(dos::GetDir(0), "C:\\");
}

// An undo step that ends with a run-time error of its own.
struct FatalUndoStep : RollbackAction {
    FatalUndoStep() : RollbackAction("C:\\X") {}
    Outcome Undo(InstallationState&) override { dos::RunError(dos::ErrPathNotFound); }
    void Dump() const override {}
};

// The undo stops at the failed step and leaves the older record in the journal, which the
// next run's start-up undoes.
TEST_F(StartupTest, AnUndoStepThatFailsFatallyKeepsTheReportedErrorAndTheWait) {
    WriteHost("NEW.TXT", "installed\r\n");
    dos::SetKeySource(std::make_unique<HookedKeys>("\r", [this] {
        RecordDelete(LastRun->Installation, "C:\\NEW.TXT");
        LastRun->Installation.RollbackList.Prepend(new FatalUndoStep);
        dos::RunError(dos::ErrDiskWrite);
    }));
    EXPECT_EQ(RunInTree("kem", {}), dos::ErrDiskWrite);
    EXPECT_TRUE(ScreenShows("ERROR - RTE 101"));
    EXPECT_TRUE(ScreenShows("ERROR - Preceding action failed!"));
    EXPECT_TRUE(ScreenShows("ERROR - The undo stopped; the records left in C:\\KEM.UND:"));
    EXPECT_TRUE(ScreenShows("ERROR -   delete C:\\NEW.TXT"));
    EXPECT_TRUE(ScreenShows("Message  1001"));
    EXPECT_TRUE(std::filesystem::exists(Host("NEW.TXT")));
    EXPECT_TRUE(LastRun->Installation.RollbackList.IsEmpty());

    dos::InitScreenForTesting(25, dos::BackEndKind::None);
    dos::SetKeyboardInput("");
    EXPECT_EQ(RunInTree("kem", {}), 0);
    EXPECT_FALSE(std::filesystem::exists(Host("NEW.TXT")));
    EXPECT_FALSE(std::filesystem::exists(Host("KEM.UND")));
}

TEST_F(StartupTest, MemoryExhaustionGoesToTheLogOnlyAndSwitchesDebugOff) {
    WriteHost("NEW.TXT", "installed\r\n");
    dos::SetKeySource(std::make_unique<HookedKeys>("\r", [this] {
        // The package loop has the log file open by now.
        Router().Close();
        Router().AssignRouter("KEM.LOG");
        Router().Append();
        RecordDelete(LastRun->Installation, "C:\\NEW.TXT");
        throw std::bad_alloc();
    }));
    EXPECT_EQ(RunInTree("kem", {"DEBUG"}), dos::ErrOutOfMemory);
    EXPECT_FALSE(LastRun->Flags.Debug);
    EXPECT_FALSE(LastRun->Installation.Debug);
    EXPECT_FALSE(ScreenShows("RTE"));
    EXPECT_TRUE(ScreenShows("Message  1001"));
    EXPECT_FALSE(std::filesystem::exists(Host("NEW.TXT")));
    std::string log = ReadHost("KEM.LOG");
    EXPECT_EQ(log.rfind("19960704 093015 Open logfile\r\nRTE 203: not enough memory\r\n", 0), 0u)
        << log;
}

TEST_F(StartupTest, AReportLineFailingOnAFullDiskDropsTheLogAndTheUndoFollows) {
    struct Case {
        const char* Name;
        int Code;
        std::function<void()> Fail;
        bool ReportShown; // the E line reaches the screen; the L line goes nowhere
    } cases[] = {
        {"ERTE", dos::ErrDiskRead, [] { dos::RunError(dos::ErrDiskRead); }, true},
        {"LRTE 203", dos::ErrOutOfMemory, [] { throw std::bad_alloc(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        dos::InitScreenForTesting(25, dos::BackEndKind::None);
        WriteHost("NEW.TXT", "installed\r\n");
        dos::SetKeySource(std::make_unique<HookedKeys>("\rZ", [this, &c] {
            Router().Close();
            Router().AssignRouter("KEM.LOG");
            Router().Append();
            RecordDelete(LastRun->Installation, "C:\\NEW.TXT");
            // Only the report line still finds the disk full: the undo's delete needs none.
            dos::DiskFullAfter(0);
            c.Fail();
        }));
        EXPECT_EQ(RunInTree("kem", {}), c.Code);
        dos::ResetFaults();
        EXPECT_FALSE(Router().HasLog());
        EXPECT_FALSE(std::filesystem::exists(Host("NEW.TXT")));
        EXPECT_TRUE(LastRun->Installation.RollbackList.IsEmpty());
        EXPECT_EQ(ScreenShows("ERROR - RTE " + std::to_string(c.Code)), c.ReportShown);
        EXPECT_TRUE(ScreenShows("Message  1000"));
        EXPECT_TRUE(ScreenShows("Message  1001"));
        // The wait took the Enter; the key after it stays.
        EXPECT_EQ(dos::ReadKey(), 'Z');
        std::filesystem::remove(Host("KEM.LOG"));
    }
}

TEST_F(StartupTest, TheMessagesComeFromTheLanguageDirectory) {
    // The configuration names no language: NL, whose directory holds KEM.TXT.
    std::filesystem::create_directory(Host("NL"));
    WriteHost("NL/KEM.TXT", "1000 Installation stopped.\r\n1001 Press Enter<33>\r\n"
                            "2000 Nothing installed\r\n");
    std::vector<std::string> summary;
    // The package is declined (N, Enter); the hook runs when the summary asks for its key.
    dos::SetKeySource(std::make_unique<HookedKeys>("N\r\r", 2, [&] {
        // The popup opens below the package loop's lines.
        for (int y = 1; y < 25 && summary.empty(); ++y) {
            if (RowText(y, 8, 73).find("Nothing installed") != std::string::npos)
                summary = {RowText(y, 8, 73), RowText(y + 1, 8, 73)};
        }
        dos::RunError(dos::ErrDiskRead);
    }));
    EXPECT_EQ(RunInTree("kem", {}), dos::ErrDiskRead);
    EXPECT_EQ(summary, (std::vector<std::string>{std::string(24, ' ') + "Nothing installed",
                                                 std::string(26, ' ') + "Message  2004"}));
    EXPECT_TRUE(ScreenShows("ERROR - RTE 100"));
    EXPECT_TRUE(ScreenShows("Installation stopped."));
    EXPECT_TRUE(ScreenShows("Press Enter!"));
}

// A message file that the disk cannot tell about ends the start-up with exit code 2 before
// any package: the questions would be asked without their texts. Each opening of the
// start-up fails in turn until one is the message file's probe.
TEST_F(StartupTest, AMessageFileThatCannotBeCheckedEndsTheStartUp) {
    std::filesystem::create_directory(Host("NL"));
    WriteHost("NL/KEM.TXT", "1000 Installation stopped.\r\n");
    const std::string probeLine = "ERROR - File C:\\NL\\KEM.TXT cannot be checked: disk read error";
    bool met = false;
    for (int n = 1; n <= 40 && !met; ++n) {
        dos::InitScreenForTesting(25, dos::BackEndKind::None);
        dos::SetKeyboardInput("\rx");
        dos::ResetFaults();
        dos::FailOpenNumber(n, EIO);
        const int code = RunInTree("kem", {});
        dos::ResetFaults();
        met = ScreenShows(probeLine);
        if (met) {
            EXPECT_EQ(code, 2) << n;
        }
    }
    EXPECT_TRUE(met);
}

TEST_F(StartupTest, AnInterruptEndsWithRunTimeError255ThroughTheExitProcedure) {
    // Ctrl-C came before the start: the first safe point ends the run.
    dos::RaiseBreakForTesting();
    EXPECT_EQ(RunInTree("kem", {}), dos::ErrBreak);
    EXPECT_FALSE(dos::BreakPending());
    EXPECT_TRUE(ScreenShows("ERROR - RTE 255"));
    // Taken while the configuration is read, before the message table is loaded.
    EXPECT_TRUE(ScreenShows("The installation did not complete."));
    EXPECT_TRUE(ScreenShows("Press Enter to return to DOS."));
}

TEST_F(StartupTest, ABreakDuringAnInstallationIsUndone) {
    WriteHost("NEW.TXT", "installed\r\n");
    // A break arrives while the summary waits; an undo record is in the list.
    dos::SetKeySource(std::make_unique<HookedKeys>("\r", [this] {
        RecordDelete(LastRun->Installation, "C:\\NEW.TXT");
        dos::RaiseBreakForTesting();
        dos::CheckBreak();
    }));
    EXPECT_EQ(RunInTree("kem", {}), dos::ErrBreak);
    EXPECT_TRUE(ScreenShows("ERROR - RTE 255"));
    EXPECT_FALSE(std::filesystem::exists(Host("NEW.TXT")));
}

struct CentreCase {
    size_t Length;
    int Width;
    size_t Spaces;
};

TEST(CentreText, PadsOnTheLeftOnly) {
    const CentreCase cases[] = {
        {65, 66, 0}, {66, 66, 0}, {70, 66, 0}, {64, 66, 1}, {10, 66, 28}, {0, 66, 33},
    };
    for (const CentreCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Length << " in " << c.Width);
        std::string text(c.Length, 't');
        EXPECT_EQ(CentreText(text, c.Width), std::string(c.Spaces, ' ') + text);
    }
    EXPECT_EQ(CentreText(std::string(250, 't'), 300).Length(), 255u);
}

class PopupTest : public DriverTest {
  protected:
    void SetUp() override {
        DriverTest::SetUp();
        Router().AssignRouter("");
        Router().Append();
        Router().WriteLn(" banner");
        Router().SetupWindows(1);
    }
    // Writes n lines into the main window.
    void Lines(int n) {
        for (int i = 0; i < n; ++i)
            Router().WriteLn("Sline");
    }
    // The three text rows of the summary while it waits for its key.
    std::vector<std::string> Summary() {
        std::vector<std::string> rows;
        dos::SetKeySource(std::make_unique<HookedKeys>("", [&] {
            for (int y = top + 1; y <= top + 3; ++y)
                rows.push_back(RowText(y, 8, 73));
        }));
        ShowSummary(InstalledCount, Messages);
        return rows;
    }
    int top = 3;
    int16_t InstalledCount = 0;
    MessageTable Messages;
};

TEST_F(PopupTest, FreeRowBelowCursor) {
    EXPECT_EQ(FreeRowBelowCursor(5), 3);
    Lines(17); // cursor on text row 18, screen row 20
    EXPECT_EQ(FreeRowBelowCursor(5), 20);
    Lines(1); // screen row 21
    EXPECT_EQ(FreeRowBelowCursor(5), 0);
    EXPECT_EQ(FreeRowBelowCursor(2), 21);
}

TEST_F(PopupTest, TheMemoryReportLine) {
    WriteMemoryReport("InsPs");
    std::string line = RowText(3, 3, 78);
    EXPECT_EQ(line.rfind("InsPs: Free memory ", 0), 0u) << line;
    EXPECT_EQ(line.substr(line.size() - 4), " [B]") << line;
    std::string bytes = line.substr(19, line.size() - 23);
    EXPECT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.find_first_not_of("0123456789"), std::string::npos) << line;
}

TEST_F(PopupTest, TheSummaryShowsTheCentredFallbackTexts) {
    const std::string pad(26, ' '); // (66 - 14) div 2
    struct Case {
        int16_t Count;
        std::string First;
    } cases[] = {
        {0, pad + "Message  2000"},
        {1, pad + "Message  2001"},
        {3, std::string(18, ' ') + "Message  2002 3Message  2003"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Count);
        InstalledCount = c.Count;
        std::vector<std::string> rows = Summary();
        EXPECT_EQ(rows, (std::vector<std::string>{c.First, pad + "Message  2004",
                                                  pad + "Message  2005"}));
        // Closed again: the main window is redrawn from its ring.
        EXPECT_EQ(TheDesktop().Current(), RouterWindow0());
        EXPECT_EQ(RowText(4, 3, 78), "");
        EXPECT_EQ(dos::CellAt(1, 2).Char, 201);
    }
}

TEST_F(PopupTest, TheSummaryUsesTheMessageFileAndGoesBelowTheCursor) {
    WriteHost("KEM.TXT",
              "2002 Installed \r\n2003  packages.\r\n2004 Thank you.\r\n2005 Press a key\r\n");
    LoadMessages(Messages, "C:\\KEM.TXT");
    InstalledCount = 12;
    Lines(4); // cursor on screen row 7: the popup starts there
    top = 7;
    std::vector<std::string> rows = Summary();
    EXPECT_EQ(rows, (std::vector<std::string>{std::string(22, ' ') + "Installed 12 packages.",
                                              std::string(28, ' ') + "Thank you.",
                                              std::string(27, ' ') + "Press a key"}));
    for (int y = 3; y <= 6; ++y)
        EXPECT_EQ(RowText(y, 3, 78), "line");
    EXPECT_EQ(RowText(7, 3, 78), "");
}

} // namespace
} // namespace drivertest

/*
 * Tests the commands that create directories, change the current one and delete compiled binaries.
 * Each test calls Check or Execute on a command directly, then compares the printed lines, the
 * host tree and the rollback list. Creation leaves rollback records that UndoInstallation works
 * off, while deleted binaries leave none. The clean-up command works on directories that must be
 * registered with the list while it is the current one.
 */
#include "engine_fixture.h"

namespace enginetest {
namespace {

class DirectoryCommandsTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        MakeHostDir("VELDRAK\\NL");
        ChangeTo("C:\\VELDRAK");
    }
};

TEST_F(DirectoryCommandsTest, CreateDirectoryLevelByLevel) {
    // The last part of the path is a file name and is not created; only the directory before it
    // counts. That one exists, so the command has nothing to do and is dropped.
    CreateDirectoryCommand present("C:\\VELDRAK\\NL\\FILE.PRG");
    EXPECT_EQ(present.Check(Installation), CheckResult::Drop);

    CreateDirectoryCommand command("C:\\VELDRAK\\NL\\NEW\\SUB\\FILE.PRG");
    EXPECT_EQ(command.Check(Installation), CheckResult::Keep);
    // NEW is made before SUB, since a directory needs its parent, and each level gets its own
    // rollback record.
    EXPECT_EQ(command.Execute(Installation), Outcome::Success);
    EXPECT_TRUE(fs::is_directory(Host("VELDRAK/NL/NEW/SUB")));
    EXPECT_EQ(TakeLines(), Shown({"PCreate directory C:\\VELDRAK\\NL\\NEW",
                                  "PCreate directory C:\\VELDRAK\\NL\\NEW\\SUB"}));
    DumpRollback(Installation);
    EXPECT_EQ(TakeLines(),
              Shown({"DRollback : rmdir " + dos::ExpandPath("C:\\VELDRAK\\NL\\NEW\\SUB\\"),
                     "DRollback : rmdir " + dos::ExpandPath("C:\\VELDRAK\\NL\\NEW\\")}));
    // Works from the newest record back: SUB has to go first, because a directory can be removed
    // only when it is empty.
    UndoInstallation(Installation);
    EXPECT_EQ(TakeLines(),
              Shown({"PUNDO THE INSTALLATION!", "PDelete directory C:\\VELDRAK\\NL\\NEW\\SUB",
                     "PDelete directory C:\\VELDRAK\\NL\\NEW"}));
    EXPECT_FALSE(HostExists("VELDRAK/NL/NEW"));

    // Shows the path as it was given, with the file name that creation ignores.
    command.Dump();
    EXPECT_EQ(TakeLines(), Shown({"DCreate directory C:\\VELDRAK\\NL\\NEW\\SUB\\FILE.PRG"}));
}

TEST_F(DirectoryCommandsTest, ALevelThatIsAFileStopsTheCreation) {
    WriteHost("VELDRAK\\NL\\NEW", "a file");
    CreateDirectoryCommand command("C:\\VELDRAK\\NL\\NEW\\SUB\\");
    // The check finds no such directory and keeps the command; the file in the way shows up only
    // on execution.
    EXPECT_EQ(command.Check(Installation), CheckResult::Keep);
    EXPECT_EQ(command.Execute(Installation), Outcome::Failure);
    EXPECT_EQ(TakeLines(),
              Shown({"PCreate directory C:\\VELDRAK\\NL\\NEW", "ECreation of directory failed"}));
    // The very first level failed, so nothing was made and there is nothing to undo.
    EXPECT_TRUE(Installation.RollbackList.IsEmpty());
}

TEST_F(DirectoryCommandsTest, TracedCreationLeavesRecordsThatUndoNothing) {
    Installation.Trace = true;
    CreateDirectoryCommand command("C:\\VELDRAK\\NL\\NEW\\SUB\\");
    EXPECT_EQ(command.Execute(Installation), Outcome::Success);
    EXPECT_EQ(TakeLines(),
              Shown({"Tmkdir C:\\VELDRAK\\NL\\NEW", "Tmkdir C:\\VELDRAK\\NL\\NEW\\SUB"}));
    EXPECT_FALSE(HostExists("VELDRAK/NL/NEW"));
    // The records are made although no directory was. Undoing them prints the heading alone, with
    // no "Delete directory" lines.
    EXPECT_FALSE(Installation.RollbackList.IsEmpty());
    UndoInstallation(Installation);
    EXPECT_EQ(TakeLines(), Shown({"PUNDO THE INSTALLATION!"}));
}

TEST_F(DirectoryCommandsTest, ChangeDirectoryCommand) {
    ChangeDirectoryCommand missing("C:\\VELDRAK\\NONE\\");
    EXPECT_EQ(missing.Check(Installation), CheckResult::Fatal);
    ChangeDirectoryCommand command("C:\\VELDRAK\\NL\\");
    EXPECT_EQ(command.Check(Installation), CheckResult::Keep);
    EXPECT_EQ(TakeLines(), std::vector<std::string>{}); // no E line of its own
    EXPECT_EQ(command.Execute(Installation), Outcome::Success);
    // The closing backslash of the command's path is not part of the current directory.
    EXPECT_EQ(Installation.CurrentDirectory.Str(), "C:\\VELDRAK\\NL");
    // The progress line is printed before the attempt, so the failed change leaves one as well.
    EXPECT_EQ(missing.Execute(Installation), Outcome::Failure);
    command.Dump();
    EXPECT_EQ(TakeLines(), Shown({"PChange directory to C:\\VELDRAK\\NL",
                                  "PChange directory to C:\\VELDRAK\\NONE",
                                  "DChange directory to C:\\VELDRAK\\NL\\"}));
}

TEST_F(DirectoryCommandsTest, DeleteBinariesInTheSubdirectoriesOnly) {
    // Only .BIN files exactly one level below NL may go. TOP.BIN lies too high, FOUR.BIN too deep,
    // FIVE.BIN in another tree, and KEEP.VTX has the wrong extension.
    for (const char* file : {"NL\\TOP.BIN", "NL\\A\\ONE.BIN", "NL\\A\\TWO.BIN", "NL\\A\\KEEP.VTX",
                             "NL\\B\\THREE.BIN", "NL\\A\\DEEP\\FOUR.BIN", "GB\\X\\FIVE.BIN"})
        WriteHost(std::string("VELDRAK\\") + file, "x");
    auto* cleanup = &Commands.Add<DeleteBinariesCommand>();
    // Registration goes to the list's current clean-up command, so this must be set before the
    // calls below.
    Commands.CurrentBinariesCommand = cleanup;
    // Kept even with no directory registered yet, as registrations may follow the check.
    EXPECT_EQ(cleanup->Check(Installation), CheckResult::Keep);
    RegisterBinaryDirectory(Commands, "C:\\VELDRAK\\NL\\ONE.VTX");
    RegisterBinaryDirectory(Commands, "C:\\VELDRAK\\NL\\TWO.VTX");
    EXPECT_EQ(cleanup->Directories[0].Str(), "C:\\VELDRAK\\NL\\");
    // Both files lie in the same directory, which takes one slot only.
    EXPECT_TRUE(cleanup->Directories[1].Empty());
    EXPECT_EQ(cleanup->Execute(Installation), Outcome::Success);
    EXPECT_EQ(TakeLines(), Shown({"PDeleting VTX binaries in C:\\VELDRAK\\NL\\",
                                  "PDelete file C:\\VELDRAK\\NL\\A\\ONE.BIN",
                                  "PDelete file C:\\VELDRAK\\NL\\A\\TWO.BIN",
                                  "PDelete file C:\\VELDRAK\\NL\\B\\THREE.BIN"}));
    EXPECT_TRUE(HostExists("VELDRAK/NL/TOP.BIN"));
    EXPECT_TRUE(HostExists("VELDRAK/NL/A/KEEP.VTX"));
    EXPECT_TRUE(HostExists("VELDRAK/NL/A/DEEP/FOUR.BIN"));
    EXPECT_TRUE(HostExists("VELDRAK/GB/X/FIVE.BIN"));
    EXPECT_FALSE(HostExists("VELDRAK/NL/A/ONE.BIN"));
    // An undo will not bring the deleted binaries back.
    EXPECT_TRUE(Installation.RollbackList.IsEmpty());
    cleanup->Dump();
    EXPECT_EQ(TakeLines(), Shown({"DDelete compiled VTX programs"}));
}

TEST_F(DirectoryCommandsTest, FiveSlots) {
    auto* cleanup = &Commands.Add<DeleteBinariesCommand>();
    // With no current command the call is ignored, even though a clean-up command is in the list.
    RegisterBinaryDirectory(Commands, "C:\\D0\\A.VTX"); // no current command yet
    EXPECT_TRUE(cleanup->Directories[0].Empty());
    Commands.CurrentBinariesCommand = cleanup;
    // Six directories for five slots: D1 to D5 fill them in order and D6 is silently left out.
    for (int i = 1; i <= 6; ++i)
        RegisterBinaryDirectory(Commands, "C:\\D" + std::to_string(i) + "\\A.VTX");
    for (size_t i = 0; i < DeleteBinariesCommand::SlotCount; ++i)
        EXPECT_EQ(cleanup->Directories[i].Str(), "C:\\D" + std::to_string(i + 1) + "\\");
    // Nothing registered: executes without output.
    DeleteBinariesCommand idle;
    EXPECT_EQ(idle.Execute(Installation), Outcome::Success);
    EXPECT_EQ(TakeLines(), std::vector<std::string>{});
    // Destroying the current clean-up command through its list, or clearing the list,
    // leaves none current.
    Commands.Destroy(*cleanup);
    // The list must clear the pointer itself, or the registration that follows would write into a
    // destroyed command.
    EXPECT_EQ(Commands.CurrentBinariesCommand, nullptr);
    RegisterBinaryDirectory(Commands, "C:\\D7\\A.VTX");
    Commands.CurrentBinariesCommand = &Commands.Add<DeleteBinariesCommand>();
    Commands.Clear();
    EXPECT_EQ(Commands.CurrentBinariesCommand, nullptr);
}

} // namespace
} // namespace enginetest

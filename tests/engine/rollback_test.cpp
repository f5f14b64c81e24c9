/*
 * Checks the rollback records kept in memory: what can be asked of them, how they are dumped,
 * committed and undone, and what remains true when a step, the log or a break gets in the way.
 * Tests add records in the order an installation would act, through the Record functions or by
 * prepending an action of their own, and the undo walks from the newest to the oldest. TakeLines
 * hands over the messages shown so far, while the Host functions look at the resulting files. No
 * undo journal is asked for here, so the undo works from the list alone.
 */
#include "engine_fixture.h"

#include "platform/process.h"
#include "platform/run_error.h"

#include <algorithm>

namespace enginetest {
namespace {

class RollbackTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        MakeHostDir("VELDRAK\\NL");
    }
};

TEST_F(RollbackTest, QuestionsOfTheCommands) {
    // Recorded in lower case and asked for in upper case below: the answers must not depend on the
    // case of a path.
    RecordDelete(Installation, "c:\\veldrak\\nl\\new.prg");
    RecordRename(Installation, "C:\\VELDRAK\\NL\\MAIN.PRG", ".BAK");
    RecordRename(Installation, "C:\\VELDRAK\\NL\\MAIN.DAT", ".BU0");
    RecordRmdir(Installation, "C:\\VELDRAK\\NL\\SUB\\");
    RecordDelete(Installation, "C:\\VELDRAK\\NL\\MAIN.TXT");

    EXPECT_TRUE(CreatedInThisRun(Installation, "C:\\VELDRAK\\NL\\NEW.PRG"));
    EXPECT_FALSE(CreatedInThisRun(Installation, "C:\\VELDRAK\\NL\\MAIN.PRG")); // only backed up
    EXPECT_TRUE(BackedUpInThisRun(Installation, "C:\\VELDRAK\\NL\\MAIN.PRG"));
    EXPECT_FALSE(BackedUpInThisRun(Installation, "C:\\VELDRAK\\NL\\NEW.PRG"));
    // CountBackups goes by directory and base name and leaves the extension out. MAIN.TXT gives 2
    // through the renames of MAIN.PRG and MAIN.DAT, while its own delete record adds nothing;
    // MAINX shows that a common prefix is not enough.
    struct Case {
        const char* Name;
        int Count;
    } cases[] = {
        {"C:\\VELDRAK\\NL\\MAIN.TXT", 2}, // rename records only
        {"C:\\VELDRAK\\NL\\MAIN", 2},     {"C:\\VELDRAK\\NL\\MAINX.PRG", 0},
        {"C:\\VELDRAK\\MAIN.PRG", 0},     {"C:\\VELDRAK\\NL\\NEW.PRG", 0},
        {"C:\\VELDRAK\\NL\\SUB\\X", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CountBackups(Installation, c.Name), c.Count) << c.Name;
    // The extension of a rename record replaces the file's own, so MAIN.DAT with .BU0 occupies
    // MAIN.BU0 and leaves MAIN.BU1 free.
    EXPECT_TRUE(BackupPathInUse(Installation, "C:\\VELDRAK\\NL\\MAIN.BU0"));
    EXPECT_FALSE(BackupPathInUse(Installation, "C:\\VELDRAK\\NL\\MAIN.BU1"));

    DumpRollback(Installation);
    // The dump runs newest first, as the undo does, and shows each rename turned round, from the
    // backup to the original name.
    EXPECT_EQ(TakeLines(),
              Shown({"DRollback : delete C:\\VELDRAK\\NL\\MAIN.TXT",
                     "DRollback : rmdir " + dos::ExpandPath("C:\\VELDRAK\\NL\\SUB\\"),
                     "DRollback : rename C:\\VELDRAK\\NL\\MAIN.BU0 to C:\\VELDRAK\\NL\\MAIN.DAT",
                     "DRollback : rename C:\\VELDRAK\\NL\\MAIN.BAK to C:\\VELDRAK\\NL\\MAIN.PRG",
                     "DRollback : delete C:\\VELDRAK\\NL\\NEW.PRG"}));
    CommitRollback(Installation);
    EXPECT_TRUE(Installation.RollbackList.IsEmpty());
    EXPECT_EQ(TakeLines(), std::vector<std::string>{});
}

TEST_F(RollbackTest, UndoOfAReplace) {
    WriteHost("VELDRAK\\NL\\MAIN.BAK", "old");
    WriteHost("VELDRAK\\NL\\MAIN.PRG", "new");
    // Recorded as a replace happens: the old file moves away, then the new one is created. Undone
    // in reverse, the new MAIN.PRG is deleted before the backup needs its name again.
    RecordRename(Installation, "C:\\VELDRAK\\NL\\MAIN.PRG", ".BAK");
    RecordDelete(Installation, "C:\\VELDRAK\\NL\\MAIN.PRG");
    EXPECT_EQ(UndoInstallation(Installation), Outcome::Success);
    EXPECT_EQ(TakeLines(),
              Shown({"PUNDO THE INSTALLATION!", "PDelete file C:\\VELDRAK\\NL\\MAIN.PRG",
                     "PRename file C:\\VELDRAK\\NL\\MAIN.BAK to C:\\VELDRAK\\NL\\MAIN.PRG"}));
    EXPECT_EQ(ReadHost("VELDRAK/NL/MAIN.PRG"), "old");
    EXPECT_FALSE(HostExists("VELDRAK/NL/MAIN.BAK"));
    EXPECT_TRUE(Installation.RollbackList.IsEmpty());
}

TEST_F(RollbackTest, AFailedStepDoesNotStopTheUndo) {
    MakeHostDir("VELDRAK\\NL\\SUB");
    WriteHost("VELDRAK\\NL\\MAIN.PRG", "new");
    RecordRmdir(Installation, "C:\\VELDRAK\\NL\\SUB\\");
    RecordRename(Installation, "C:\\VELDRAK\\NL\\MAIN.PRG", ".BAK"); // the backup is gone
    RecordDelete(Installation, "C:\\VELDRAK\\NL\\MAIN.PRG");
    EXPECT_EQ(UndoInstallation(Installation),
              Outcome::Failure); // the run says the undo is incomplete
    EXPECT_EQ(TakeLines(),
              Shown({"PUNDO THE INSTALLATION!", "PDelete file C:\\VELDRAK\\NL\\MAIN.PRG",
                     "PRename file C:\\VELDRAK\\NL\\MAIN.BAK to C:\\VELDRAK\\NL\\MAIN.PRG",
                     "ERename failed", "EPreceding action failed!",
                     "PDelete directory C:\\VELDRAK\\NL\\SUB"}));
    EXPECT_FALSE(HostExists("VELDRAK/NL/SUB"));
}

// The log on a disk that runs full at any byte of the undo's lines: every step is made all
// the same, and the write error ends the program only after the undo.
TEST_F(RollbackTest, ALogThatCannotBeWrittenKeepsNoStepFromBeingMade) {
    Router().SetLogging(true);
    const std::string undoLog =
        "UNDO THE INSTALLATION!\r\n"
        "Delete file C:\\VELDRAK\\NL\\MAIN.PRG\r\n"
        "Rename file C:\\VELDRAK\\NL\\MAIN.BAK to C:\\VELDRAK\\NL\\MAIN.PRG\r\n"
        "Delete file C:\\VELDRAK\\NL\\NEW.PRG\r\n";
    // The bound is included, so the last pass has room for the whole undo log and must end without
    // an error. A pass with 24 bytes keeps just the first line, 22 characters and its line end.
    for (size_t bytes = 0; bytes <= undoLog.size(); ++bytes) {
        SCOPED_TRACE("disk full after " + std::to_string(bytes) + " bytes of the undo");
        WriteHost("VELDRAK\\NL\\MAIN.PRG", "new");
        WriteHost("VELDRAK\\NL\\MAIN.BAK", "old");
        WriteHost("VELDRAK\\NL\\NEW.PRG", "new");
        RecordDelete(Installation, "C:\\VELDRAK\\NL\\NEW.PRG");
        RecordRename(Installation, "C:\\VELDRAK\\NL\\MAIN.PRG", ".BAK");
        RecordDelete(Installation, "C:\\VELDRAK\\NL\\MAIN.PRG");
        std::filesystem::remove(Host("KEM.LOG"));
        Router().AssignRouter("C:\\KEM.LOG");
        Router().Rewrite();
        // Whatever Rewrite itself puts in the log is read before the limit is set, so the bytes
        // counted are those of the undo.
        const std::string opening = ReadHost("KEM.LOG");
        dos::DiskFullAfter(static_cast<int64_t>(bytes));
        int error = 0;
        try {
            EXPECT_EQ(UndoInstallation(Installation), Outcome::Success);
        } catch (const dos::RunErrorException& e) {
            error = e.Code;
        }
        // The limit has to go before the next pass writes its files and opens its log again.
        dos::ResetFaults();
        EXPECT_EQ(error, bytes < undoLog.size() ? dos::ErrDiskWrite : 0);
        EXPECT_EQ(ReadHost("VELDRAK/NL/MAIN.PRG"), "old");
        EXPECT_FALSE(HostExists("VELDRAK/NL/MAIN.BAK"));
        EXPECT_FALSE(HostExists("VELDRAK/NL/NEW.PRG"));
        EXPECT_EQ(ReadHost("KEM.LOG"), opening + undoLog.substr(0, bytes));
        const std::vector<std::string> lines = TakeLines();
        // A log that cannot be written must not be reported as a failed step. The text is the full
        // form of the line that Shown abbreviates with a leading E.
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "ERROR - Preceding action failed!"), 0);
        // One failing length is enough; the later ones would mostly repeat the same failure.
        if (HasFailure())
            break;
    }
}

TEST_F(RollbackTest, TracedUndoWritesCommandsOnly) {
    ChangeTo("C:\\VELDRAK");
    WriteHost("VELDRAK\\NL\\MAIN.PRG", "new");
    RecordRename(Installation, "C:\\VELDRAK\\NL\\MAIN.PRG", ".BAK");
    RecordDelete(Installation, "C:\\VELDRAK\\NL\\MAIN.PRG");
    // The newest record, and so the first to be undone, but its directory does not exist: no
    // command is expected for it.
    RecordRmdir(Installation, "C:\\VELDRAK\\NL\\MISSING\\");
    Installation.Trace = true;
    const Tree before = Snapshot();
    UndoInstallation(Installation);
    EXPECT_EQ(TakeLines(), Shown({"PUNDO THE INSTALLATION!", "Tdel NL\\MAIN.PRG",
                                  "Trename NL\\MAIN.BAK NL\\MAIN.PRG"}));
    EXPECT_EQ(ChangesFrom(before), NoChanges);
}

TEST_F(RollbackTest, EmptyUndoWritesNothing) {
    UndoInstallation(Installation);
    EXPECT_EQ(TakeLines(), std::vector<std::string>{});
}

// A record whose undo reaches a safe point for breaks.
struct BreakPoint : RollbackAction {
    BreakPoint() : RollbackAction("C:\\X") {}
    Outcome Undo(InstallationState&) override {
        // Throws if a break is pending and not held, in which case the count below stays as it
        // was.
        dos::CheckBreak();
        ++Reached;
        return Outcome::Success;
    }
    void Dump() const override {}
    // Shared by the instances, so a test can read the count without holding on to a record it gave
    // to the list. It must be set to 0 before use.
    static inline int Reached = 0;
};

// A record whose undo ends with a run-time error, as a directory check that cannot change
// back does.
struct FatalStep : RollbackAction {
    FatalStep() : RollbackAction("C:\\Y") {}
    // RunError leaves by an exception, so no Outcome is returned.
    Outcome Undo(InstallationState&) override { dos::RunError(dos::ErrPathNotFound); }
    void Dump() const override {}
};

TEST_F(RollbackTest, ARunTimeErrorInOneStepStillTriesEveryRecord) {
    WriteHost("VELDRAK\\NL\\A.PRG", "new");
    WriteHost("VELDRAK\\NL\\B.PRG", "new");
    RecordDelete(Installation, "C:\\VELDRAK\\NL\\A.PRG");
    // Placed between the two deletes. Undone newest first, B.PRG comes before the error and A.PRG
    // after it, which proves that the walk goes on.
    Installation.RollbackList.Prepend(new FatalStep);
    RecordDelete(Installation, "C:\\VELDRAK\\NL\\B.PRG");
    try {
        UndoInstallation(Installation);
        ADD_FAILURE() << "the run-time error must still end the program";
    } catch (const dos::RunErrorException& e) {
        EXPECT_EQ(e.Code, dos::ErrPathNotFound);
    }
    EXPECT_EQ(TakeLines(),
              Shown({"PUNDO THE INSTALLATION!", "PDelete file C:\\VELDRAK\\NL\\B.PRG",
                     "EPreceding action failed!", "PDelete file C:\\VELDRAK\\NL\\A.PRG"}));
    EXPECT_FALSE(HostExists("VELDRAK/NL/A.PRG"));
    EXPECT_FALSE(HostExists("VELDRAK/NL/B.PRG"));
    EXPECT_TRUE(Installation.RollbackList.IsEmpty());
}

TEST_F(RollbackTest, BreaksAreHeldDuringTheUndo) {
    BreakPoint::Reached = 0;
    Installation.RollbackList.Prepend(new BreakPoint);
    Installation.RollbackList.Prepend(new BreakPoint);
    // Raised before the undo starts, so both records meet a pending break at their safe point and
    // must still get past it.
    dos::RaiseBreakForTesting();
    UndoInstallation(Installation);
    EXPECT_EQ(BreakPoint::Reached, 2);
    // The break is put off, not lost: it is still pending after the undo and takes effect at the
    // next check.
    EXPECT_TRUE(dos::BreakPending());
    EXPECT_THROW(dos::CheckBreak(), dos::RunErrorException);
}

} // namespace
} // namespace enginetest

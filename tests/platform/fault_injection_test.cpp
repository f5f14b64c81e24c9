// The test seam: the chosen n-th changing operation fails with access denied and changes
// nothing; a disk that fills makes block writes short and text writes fail.
#include "platform/dos_find.h"
#include "platform/fault_injection.h"
#include "platform/journal_file.h"
#include "platform/run_error.h"
#include "platform/text_file.h"
#include "support/scratch_drive.h"

#include <sys/wait.h>

#include <cerrno>
#include <csignal>
#include <functional>

namespace {

using testsupport::ScratchDrive;

// Runs real file operations while a chosen change is set to fail, and checks both the DOS result
// and what is left on the host. The counter and the chosen fault are shared by the process, so a
// test resets them before it arms the next fault, and only then runs the operation. The table
// covers the kinds of change one by one; the tests after it cover which calls count, a disk with
// limited room, and a kill, which happens in a forked child so that the test process lives on.
class FaultInjectionTest : public ScratchDrive {
  protected:
    void SetUp() override {
        ScratchDrive::SetUp();
        WriteHost("keep.txt", "keep");
        MakeHostDir("empty");
    }
};

// A text file operation's result, a run-time error caught as its code.
int Caught(const std::function<void()>& op) {
    // Only RunErrorException becomes a code; any other exception goes on to the test.
    try {
        op();
        return 0;
    } catch (const dos::RunErrorException& e) {
        return e.Code;
    }
}

TEST_F(FaultInjectionTest, EachKindOfChangeFailsWhenChosen) {
    struct Case {
        const char* what;
        int nth; // which change of the operation is made to fail
        std::function<int()> op;
    } cases[] = {
        {"create", 1, [] { return dos::DosFile("NEW.TXT").Rewrite(); }},
        {"truncate", 1, [] { return dos::DosFile("KEEP.TXT").Rewrite(); }},
        {"block write", 1,
         [] {
             // Reset does not count as a change, so the block write is number 1.
             dos::DosFile file("KEEP.TXT");
             size_t done = 0;
             int r = file.Reset();
             return r ? r : file.BlockWrite("XX", 2, done);
         }},
        {"text rewrite", 1,
         [] {
             dos::TextFile text;
             text.Assign("KEEP.TXT");
             return text.TryOpen(dos::OpenKind::Write);
         }},
        {"text append", 1,
         [] {
             dos::TextFile text;
             text.Assign("KEEP.TXT");
             return text.TryOpen(dos::OpenKind::Append);
         }},
        {"text write", 2,
         [] {
             // Append is change 1, as the row above shows, so the text is change 2, whether it
             // goes out at Write or at Flush.
             dos::TextFile text;
             text.Assign("KEEP.TXT");
             return Caught([&] {
                 text.Append();
                 text.Write("more");
                 text.Flush();
             });
         }},
        {"erase", 1, [] { return dos::Erase("KEEP.TXT"); }},
        {"rename", 1, [] { return dos::Rename("KEEP.TXT", "GONE.TXT"); }},
        {"make directory", 1, [] { return dos::MkDir("NEWDIR"); }},
        {"remove directory", 1, [] { return dos::RmDir("EMPTY"); }},
        {"set attributes", 1, [] { return dos::SetFAttr("KEEP.TXT", dos::ReadOnlyAttr); }},
        {"set time", 1, [] { return dos::SetFTime("KEEP.TXT", 0x2AEE7BD5u); }},
        {"set time of open file", 1,
         [] {
             dos::DosFile file("KEEP.TXT");
             int r = file.Reset();
             return r ? r : file.SetFTime(0x2AEE7BD5u);
         }},
    };
    for (const Case& c : cases) {
        // The rows share one keep.txt, so its state is taken anew for each and must be the same
        // afterwards.
        struct stat before {};
        ASSERT_EQ(stat(Host("keep.txt").c_str(), &before), 0);
        // Without the reset the count would run on from the row before, and c.nth would mean a
        // different change.
        dos::ResetFaults();
        dos::FailChangeNumber(c.nth);
        EXPECT_EQ(c.op(), dos::ErrAccessDenied) << c.what;
        // The failed change is counted too, and equality shows that the operation tried no further
        // change after it.
        EXPECT_EQ(dos::ChangeCount(), c.nth) << c.what;
        struct stat after {};
        ASSERT_EQ(stat(Host("keep.txt").c_str(), &after), 0) << c.what;
        EXPECT_EQ(ReadHost("keep.txt"), "keep") << c.what;
        EXPECT_EQ(after.st_mode, before.st_mode) << c.what;
        EXPECT_EQ(after.st_mtime, before.st_mtime) << c.what;
        EXPECT_FALSE(HostExists("NEW.TXT") || HostExists("GONE.TXT") || HostExists("NEWDIR"))
            << c.what;
        EXPECT_TRUE(HostExists("empty")) << c.what;
    }
}

TEST_F(FaultInjectionTest, OnlyTheChosenChangeFailsAndReadingIsNoChange) {
    dos::FailChangeNumber(3);
    EXPECT_EQ(dos::MkDir("A"), 0);
    EXPECT_EQ(dos::MkDir("B"), 0);
    EXPECT_EQ(dos::MkDir("C"), dos::ErrAccessDenied);
    // The fault strikes once, so the change after it succeeds; the count of 4 includes the refused
    // C.
    EXPECT_EQ(dos::MkDir("D"), 0);
    EXPECT_EQ(dos::ChangeCount(), 4);

    dos::ResetFaults();
    dos::FailChangeNumber(1);
    dos::DosFile file("KEEP.TXT");
    EXPECT_EQ(file.Reset(), 0); // read/write open changes nothing
    file.Close();
    dos::SetSharedFileMode(dos::FileMode::ReadOnly);
    EXPECT_EQ(file.Reset(), 0);
    file.Close();
    uint16_t attr;
    uint32_t time;
    dos::SearchRec rec;
    EXPECT_EQ(dos::GetFAttr("KEEP.TXT", attr), 0);
    EXPECT_EQ(dos::GetFTime("KEEP.TXT", time), 0);
    EXPECT_EQ(dos::FindFirst("*.*", dos::AnyFileAttr, rec), 0);
    dos::TextFile text;
    text.Assign("KEEP.TXT");
    text.Reset();
    EXPECT_EQ(text.ReadLn(), "keep");
    text.Close();
    EXPECT_EQ(dos::ChangeCount(), 0);
    // Failures before the change (a missing file) do not count either.
    EXPECT_EQ(dos::Erase("MISSING.TXT"), dos::ErrFileNotFound);
    EXPECT_EQ(dos::ChangeCount(), 0);
}

TEST_F(FaultInjectionTest, FullDiskMakesBlockWritesShort) {
    dos::DosFile file("DATA.BIN");
    ASSERT_EQ(file.Rewrite(), 0);
    // The limit counts bytes from here on: the first write gets 5 of its 10 in, the next none.
    // Both still return 0, so done is the only sign of a short write.
    dos::DiskFullAfter(5);
    size_t done = 0;
    EXPECT_EQ(file.BlockWrite("0123456789", 10, done), 0);
    EXPECT_EQ(done, 5u);
    EXPECT_EQ(file.BlockWrite("abc", 3, done), 0);
    EXPECT_EQ(done, 0u);
    file.Close();
    EXPECT_EQ(ReadHost("DATA.BIN"), "01234");
    // -1 lifts the limit, and the same write then goes through in full.
    dos::DiskFullAfter(-1);
    ASSERT_EQ(file.Rewrite(), 0);
    EXPECT_EQ(file.BlockWrite("0123456789", 10, done), 0);
    EXPECT_EQ(done, 10u);
}

// Journal writes are counted apart from the changes: the chosen one fails and writes nothing.
TEST_F(FaultInjectionTest, TheChosenJournalWriteFailsAndWritesNothing) {
    dos::JournalFile journal;
    ASSERT_EQ(journal.Assign("JOURNAL.UND"), 0);
    dos::FailJournalWrite(2);
    int64_t position = -1;
    EXPECT_EQ(journal.Append("one\r\n", position), 0);
    EXPECT_EQ(journal.Append("two\r\n", position), dos::ErrDiskWrite);
    EXPECT_EQ(journal.Append("three\r\n", position), 0);
    EXPECT_EQ(position, 5);
    EXPECT_EQ(dos::ChangeCount(), 0);
    journal.Close();
    EXPECT_EQ(ReadHost("JOURNAL.UND"), "one\r\nthree\r\n");
}

// The chosen opening of an existing file fails as the host's open would with the error,
// for reading and for writing alike; a missing file fails as missing and is not counted.
TEST_F(FaultInjectionTest, TheChosenOpeningFailsWithItsHostError) {
    struct Case {
        int HostError;
        int DosError;
    } cases[] = {{EIO, dos::ErrDiskRead}, {EACCES, dos::ErrAccessDenied}};
    for (const Case& c : cases) {
        dos::ResetFaults();
        dos::FailOpenNumber(2, c.HostError);
        dos::DosFile file("KEEP.TXT");
        EXPECT_EQ(file.Reset(), 0);
        file.Close();
        EXPECT_EQ(dos::DosFile("MISSING.TXT").Reset(), dos::ErrFileNotFound);
        dos::TextFile text;
        text.Assign("KEEP.TXT");
        EXPECT_EQ(text.TryOpen(dos::OpenKind::Append), c.DosError) << c.HostError;
        EXPECT_EQ(file.Reset(), 0); // only the chosen one
        file.Close();
        EXPECT_EQ(dos::OpenCount(), 3);
        EXPECT_EQ(ReadHost("keep.txt"), "keep");
    }
}

// The chosen look-up of a name fails as the host's stat would: the file reads as neither
// there nor missing, for every operation on it, until a later look-up sees it again.
TEST_F(FaultInjectionTest, TheChosenLookUpFailsWithItsHostError) {
    struct Case {
        int HostError;
        int DosError;
    } cases[] = {{EIO, dos::ErrDiskRead}, {EACCES, dos::ErrAccessDenied}};
    for (const Case& c : cases) {
        dos::ResetFaults();
        dos::FailLookupNumber(1, c.HostError);
        EXPECT_EQ(dos::DosFile("KEEP.TXT").Reset(), c.DosError) << c.HostError;
        dos::FailLookupNumber(1, c.HostError);
        uint16_t attributes = 0;
        EXPECT_EQ(dos::GetFAttr("KEEP.TXT", attributes), c.DosError) << c.HostError;
        dos::FailLookupNumber(1, c.HostError);
        EXPECT_EQ(dos::Erase("KEEP.TXT"), c.DosError) << c.HostError;
        dos::FailLookupNumber(1, c.HostError);
        EXPECT_EQ(dos::DosFile("KEEP.TXT").Rewrite(), c.DosError) << c.HostError;
        dos::FailLookupNumber(2, c.HostError); // the target's
        EXPECT_EQ(dos::Rename("KEEP.TXT", "GONE.TXT"), c.DosError) << c.HostError;
        EXPECT_EQ(dos::GetFAttr("KEEP.TXT", attributes), 0);
        EXPECT_EQ(dos::DosFile("MISSING.TXT").Reset(), dos::ErrFileNotFound);
        dos::FailLookupNumber(1, c.HostError);
        dos::SearchRec found;
        EXPECT_EQ(dos::FindFirst("EMPTY\\*.*", dos::AnyFileAttr, found), c.DosError)
            << c.HostError; // the directory the host would not show is not taken for empty
        EXPECT_EQ(dos::LookupCount(), 9);
        EXPECT_EQ(ReadHost("keep.txt"), "keep");
        EXPECT_FALSE(HostExists("KEEP.TXT") || HostExists("GONE.TXT")) << c.HostError;
    }
}

// The process is killed just before the chosen change: the changes before it are made, the
// chosen one is not.
TEST_F(FaultInjectionTest, TheProcessIsKilledBeforeTheChosenChange) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Counting starts anew in the child, which makes FIRST.TXT change 1 and SECOND.TXT change
        // 2.
        dos::ResetFaults();
        dos::KillAtChange(2);
        static_cast<void>(dos::DosFile("FIRST.TXT").Rewrite());
        static_cast<void>(dos::DosFile("SECOND.TXT").Rewrite());
        // Reached only if the kill did not happen. The child then leaves without running the test
        // framework's own ending, and the parent's WIFSIGNALED check fails.
        _exit(0);
    }
    int status = 0;
    // The child must have ended before its files are checked, and status means something only once
    // waitpid has returned it.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    EXPECT_TRUE(HostExists("FIRST.TXT"));
    EXPECT_FALSE(HostExists("SECOND.TXT"));
}

} // namespace

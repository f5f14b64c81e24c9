// Untyped files, attributes, time stamps, erase and rename, with the DOS rules for
// read-only files and directories enforced by the layer (the tests may run as root).
#include "platform/dos_file.h"
#include "platform/run_error.h"
#include "platform/text_file.h"
#include "support/scratch_drive.h"

#include <sys/time.h>

#include <cstring>
#include <functional>

namespace {

using DosFileTest = testsupport::ScratchDrive;

// Reset takes its access mode from the shared setting, so the mode must be set before the call.
// The file object ends with the function, and only the DOS code comes back.
int ResetIn(dos::FileMode mode, const char* name) {
    dos::SetSharedFileMode(mode);
    dos::DosFile file(name);
    return file.Reset();
}

int TextOpen(const char* name, dos::OpenKind kind) {
    dos::TextFile text;
    text.Assign(name);
    return text.TryOpen(kind);
}

TEST_F(DosFileTest, ReadOnlyFileCannotBeWrittenDeletedOrRenamed) {
    WriteHost("ro.txt", "data");
    ChmodHost("ro.txt", 0444);
    // Code 5 is access denied. What counts is the kind of access asked for: opening for reading
    // alone succeeds on the same file that refuses a read/write open.
    struct Case {
        const char* what;
        std::function<int()> op;
        int expected;
    } cases[] = {
        {"reset read/write", [] { return ResetIn(dos::FileMode::ReadWrite, "RO.TXT"); }, 5},
        {"reset write-only", [] { return ResetIn(dos::FileMode::WriteOnly, "RO.TXT"); }, 5},
        {"reset read-only", [] { return ResetIn(dos::FileMode::ReadOnly, "RO.TXT"); }, 0},
        {"rewrite", [] { return dos::DosFile("RO.TXT").Rewrite(); }, 5},
        {"erase", [] { return dos::Erase("RO.TXT"); }, 5},
        {"rename", [] { return dos::Rename("RO.TXT", "OTHER.TXT"); }, 5},
        {"text append", [] { return TextOpen("RO.TXT", dos::OpenKind::Append); }, 5},
        {"text rewrite", [] { return TextOpen("RO.TXT", dos::OpenKind::Write); }, 5},
        {"text reset", [] { return TextOpen("RO.TXT", dos::OpenKind::Read); }, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.op(), c.expected) << c.what;
    // The refused rewrites must fail before they truncate, so the old contents are still there.
    EXPECT_EQ(ReadHost("ro.txt"), "data");
    EXPECT_FALSE(HostExists("OTHER.TXT"));

    uint16_t attr = 0;
    EXPECT_EQ(dos::GetFAttr("RO.TXT", attr), 0);
    EXPECT_EQ(attr, dos::ReadOnlyAttr | dos::ArchiveAttr);
    // Leaving out the read-only bit makes the file writable again, and the erase that was refused
    // above now succeeds.
    EXPECT_EQ(dos::SetFAttr("RO.TXT", dos::ArchiveAttr), 0);
    EXPECT_EQ(dos::GetFAttr("RO.TXT", attr), 0);
    EXPECT_EQ(attr, dos::ArchiveAttr);
    EXPECT_EQ(dos::Erase("RO.TXT"), 0);
    EXPECT_FALSE(HostExists("ro.txt"));
}

TEST_F(DosFileTest, SetFAttrTogglesOnlyTheOwnerWriteBit) {
    WriteHost("a.txt", "");
    ChmodHost("a.txt", 0664);
    ASSERT_EQ(dos::SetFAttr("A.TXT", dos::ReadOnlyAttr | dos::HiddenAttr | dos::ArchiveAttr), 0);
    struct stat st {};
    ASSERT_EQ(stat(Host("a.txt").c_str(), &st), 0);
    // Mode 0664 loses only the owner's write bit and becomes 0464. The group keeps its write bit,
    // and the hidden attribute leaves no trace in the mode.
    EXPECT_EQ(st.st_mode & 0777, 0464u);
    EXPECT_EQ(dos::SetFAttr("MISSING.TXT", 0), dos::ErrFileNotFound);
}

TEST_F(DosFileTest, ReadOnlyDirectoryRefusesChangesAndItsAttributeRead) {
    MakeHostDir("locked");
    WriteHost("locked/in.txt", "x");
    ChmodHost("locked", 0555);
    // Creating, erasing and renaming change the directory's entries and are refused. Opening an
    // existing file for read/write does not, so it succeeds. The "rename in" case gives 2 because
    // its source does not exist: the "rename out" before it was refused.
    struct Case {
        const char* what;
        std::function<int()> op;
        int expected;
    } cases[] = {
        {"create file", [] { return dos::DosFile("LOCKED\\NEW.TXT").Rewrite(); }, 5},
        {"create text", [] { return TextOpen("LOCKED\\NEW.TXT", dos::OpenKind::Write); }, 5},
        {"make directory", [] { return dos::MkDir("LOCKED\\SUB"); }, 5},
        {"erase", [] { return dos::Erase("LOCKED\\IN.TXT"); }, 5},
        {"rename inside", [] { return dos::Rename("LOCKED\\IN.TXT", "LOCKED\\OUT.TXT"); }, 5},
        {"rename out", [] { return dos::Rename("LOCKED\\IN.TXT", "MOVED.TXT"); }, 5},
        {"rename in", [] { return dos::Rename("MOVED.TXT", "LOCKED\\M.TXT"); }, 2},
        {"open existing", [] { return ResetIn(dos::FileMode::ReadWrite, "LOCKED\\IN.TXT"); }, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.op(), c.expected) << c.what;
    EXPECT_FALSE(HostExists("locked/NEW.TXT"));
    EXPECT_TRUE(HostExists("locked/in.txt"));

    // The starting value is neither zero nor a plausible result, so the check below proves that a
    // failed call clears the attribute.
    uint16_t attr = 0xFFFF;
    EXPECT_EQ(dos::GetFAttr("LOCKED", attr), dos::ErrAccessDenied);
    EXPECT_EQ(attr, 0);
    // With the source now present, the same rename gets past the lookup and is refused because of
    // the target directory.
    WriteHost("moved.txt", "");
    EXPECT_EQ(dos::Rename("MOVED.TXT", "LOCKED\\M.TXT"), dos::ErrAccessDenied);
}

TEST_F(DosFileTest, RootReadsAsDirectoryUnlessItsWriteBitIsClear) {
    MakeHostDir("sub");
    uint16_t attr = 0;
    EXPECT_EQ(dos::GetFAttr("C:\\", attr), 0);
    EXPECT_EQ(attr, dos::DirectoryAttr);
    EXPECT_EQ(dos::GetFAttr("C:\\SUB", attr), 0);
    EXPECT_EQ(attr, dos::DirectoryAttr);
    // The empty name stands for the root of the scratch drive. A read-only root denies its own
    // attribute, but missing names below it still tell a missing file from a missing directory.
    ChmodHost("", 0555);
    EXPECT_EQ(dos::GetFAttr("C:\\", attr), dos::ErrAccessDenied);
    EXPECT_EQ(dos::GetFAttr("C:\\NONE", attr), dos::ErrFileNotFound);
    EXPECT_EQ(dos::GetFAttr("C:\\NONE\\X", attr), dos::ErrPathNotFound);
}

TEST_F(DosFileTest, BlockReadWriteSeekAndSize) {
    dos::DosFile file("DATA.BIN");
    ASSERT_EQ(file.Rewrite(), 0);
    size_t done = 0;
    EXPECT_EQ(file.BlockWrite("0123456789", 10, done), 0);
    EXPECT_EQ(done, 10u);
    EXPECT_EQ(file.FileSize(), 10);
    // Positions count from zero in bytes: from 2, four bytes give "2345" and leave the position at
    // 6.
    EXPECT_EQ(file.Seek(2), 0);
    char buffer[16] = {};
    EXPECT_EQ(file.BlockRead(buffer, 4, done), 0);
    EXPECT_EQ(std::string(buffer, done), "2345");
    EXPECT_EQ(file.FilePos(), 6);
    // Asking for more than is left is no error. The call returns 0 and the count says that 4 of
    // the 16 bytes arrived, so callers must look at the count.
    EXPECT_EQ(file.BlockRead(buffer, 16, done), 0);
    EXPECT_EQ(std::string(buffer, done), "6789");
    EXPECT_EQ(file.Close(), 0);
    // A closed file object reports its state instead of failing, and can be opened again with the
    // same name, as below.
    EXPECT_EQ(file.Close(), dos::ErrNotOpen);
    EXPECT_EQ(file.BlockRead(buffer, 1, done), dos::ErrNotOpen);
    EXPECT_EQ(ReadHost("DATA.BIN"), "0123456789");

    // Reopened read-only, it refuses writes; a rewrite truncates.
    dos::SetSharedFileMode(dos::FileMode::ReadOnly);
    ASSERT_EQ(file.Reset(), 0);
    EXPECT_EQ(file.BlockWrite("x", 1, done), dos::ErrAccessDenied);
    // The file is still open from the reset, and the shared mode is still read-only. Rewrite works
    // in spite of both.
    ASSERT_EQ(file.Rewrite(), 0);
    EXPECT_EQ(file.FileSize(), 0);
}

// A file cut at its position keeps what lies before it; the cut is a change, and a file
// opened for reading cannot be cut.
TEST_F(DosFileTest, TruncateCutsAtThePosition) {
    WriteHost("CUT.BIN", "0123456789");
    dos::SetSharedFileMode(dos::FileMode::ReadWrite);
    dos::DosFile file("CUT.BIN");
    ASSERT_EQ(file.Reset(), 0);
    size_t done = 0;
    EXPECT_EQ(file.BlockWrite("ab", 2, done), 0);
    // The write left "ab23456789" with the position at 2. Moving to 4 makes the cut keep "ab23".
    EXPECT_EQ(file.Seek(4), 0);
    // Makes the next change fail once. The first cut is refused and the size stays at 10, and the
    // repeated call succeeds.
    dos::FailChangeNumber(1);
    EXPECT_EQ(file.Truncate(), dos::ErrAccessDenied);
    EXPECT_EQ(file.FileSize(), 10);
    EXPECT_EQ(file.Truncate(), 0);
    EXPECT_EQ(file.FileSize(), 4);
    EXPECT_EQ(file.Close(), 0);
    EXPECT_EQ(ReadHost("CUT.BIN"), "ab23");
    EXPECT_EQ(file.Truncate(), dos::ErrNotOpen);
    dos::SetSharedFileMode(dos::FileMode::ReadOnly);
    ASSERT_EQ(file.Reset(), 0);
    EXPECT_EQ(file.Truncate(), dos::ErrAccessDenied);
}

TEST_F(DosFileTest, OpenErrorsHaveDosCodes) {
    MakeHostDir("dir");
    // Code 2 is a missing file, 3 a missing path and 5 access denied. Reset runs before Rewrite,
    // because Rewrite creates MISSING.TXT and a reset after it would succeed. A wildcard name
    // counts as missing for Reset but as a bad path for Rewrite, and drive E is not mapped here.
    struct Case {
        const char* name;
        int reset;
        int rewrite;
    } cases[] = {
        {"MISSING.TXT", 2, 0}, {"NODIR\\FILE.TXT", 3, 3}, {"DIR", 5, 5}, {"E:\\FILE.TXT", 3, 3},
        {"C:\\", 5, 5},        {"BAD*.TXT", 2, 3},
    };
    for (const Case& c : cases) {
        dos::DosFile file(c.name);
        EXPECT_EQ(file.Reset(), c.reset) << c.name;
        EXPECT_EQ(file.Rewrite(), c.rewrite) << c.name;
    }
}

TEST_F(DosFileTest, WriteOnlyModeOpensForWritingAlone) {
    WriteHost("w.txt", "abc");
    dos::SetSharedFileMode(dos::FileMode::WriteOnly);
    dos::DosFile file("W.TXT");
    ASSERT_EQ(file.Reset(), 0);
    char c;
    size_t done = 0;
    EXPECT_EQ(file.BlockRead(&c, 1, done), dos::ErrAccessDenied);
    // Reset keeps the contents and starts at the beginning, and the refused read has not moved the
    // position. So X replaces only the first byte.
    EXPECT_EQ(file.BlockWrite("X", 1, done), 0);
    file.Close();
    EXPECT_EQ(ReadHost("w.txt"), "Xbc");
}

TEST_F(DosFileTest, RenameAndErase) {
    WriteHost("old.txt", "1");
    WriteHost("taken.txt", "2");
    MakeHostDir("dir");
    // Drive E must exist for the rename across drives to give 17, not the same device. Unmapped,
    // it would be a missing path.
    MapScratchDrive('E');
    // An existing target is refused with 5, whatever the case of its name and even if it is the
    // source itself. A directory cannot be moved into itself.
    struct Case {
        const char* from;
        const char* to;
        int expected;
    } cases[] = {
        {"OLD.TXT", "TAKEN.TXT", 5},  {"OLD.TXT", "taken.TXT", 5}, {"OLD.TXT", "OLD.TXT", 5},
        {"NONE.TXT", "X.TXT", 2},     {"NODIR\\A", "X.TXT", 3},    {"OLD.TXT", "NODIR\\A", 3},
        {"OLD.TXT", "E:\\A.TXT", 17}, {"DIR", "DIR\\SUB", 5},      {"OLD.TXT", "BAD?.TXT", 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dos::Rename(c.from, c.to), c.expected) << c.from << " " << c.to;
    EXPECT_EQ(ReadHost("old.txt"), "1");
    EXPECT_EQ(ReadHost("taken.txt"), "2");

    // The lower-case names find their files, and the new entry is created in upper case.
    EXPECT_EQ(dos::Rename("old.txt", "dir\\new.txt"), 0);
    EXPECT_EQ(ReadHost("dir/NEW.TXT"), "1");
    EXPECT_EQ(dos::Rename("DIR", "MOVED"), 0);
    EXPECT_TRUE(HostExists("MOVED/NEW.TXT"));

    EXPECT_EQ(dos::Erase("MOVED\\NEW.TXT"), 0);
    EXPECT_FALSE(HostExists("MOVED/NEW.TXT"));
    EXPECT_EQ(dos::Erase("MOVED\\NEW.TXT"), dos::ErrFileNotFound);
    EXPECT_EQ(dos::Erase("NODIR\\NEW.TXT"), dos::ErrPathNotFound);
    // The directory is empty by now, but Erase handles files only.
    EXPECT_EQ(dos::Erase("MOVED"), dos::ErrAccessDenied);
}

TEST_F(DosFileTest, TimeStampsByNameAndOnAnOpenFile) {
    // The packed DOS format stores seconds in steps of two, so an even second is needed for the
    // value to come back unchanged.
    const uint32_t packed = dos::PackTime({2001, 7, 14, 15, 30, 42});
    WriteHost("t.txt", "x");
    EXPECT_EQ(dos::SetFTime("T.TXT", packed), 0);
    uint32_t read = 0;
    EXPECT_EQ(dos::GetFTime("T.TXT", read), 0);
    EXPECT_EQ(read, packed);
    struct stat st {};
    ASSERT_EQ(stat(Host("t.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, dos::HostTimeFromPacked(packed));

    // Set on an open file, the time survives later writes and is kept at the close.
    dos::DosFile file("T.TXT");
    ASSERT_EQ(file.Reset(), 0);
    const uint32_t other = dos::PackTime({1999, 12, 31, 23, 59, 58});
    EXPECT_EQ(file.SetFTime(other), 0);
    size_t done = 0;
    // An ordinary write would set the host's modification time to the present, so the time read
    // next must come from the value set on the open file.
    EXPECT_EQ(file.BlockWrite("yz", 2, done), 0);
    EXPECT_EQ(file.GetFTime(read), 0);
    EXPECT_EQ(read, other);
    EXPECT_EQ(file.Close(), 0);
    EXPECT_EQ(dos::GetFTime("T.TXT", read), 0);
    EXPECT_EQ(read, other);

    // Before 1980 reads as 1 January 1980.
    timeval old[2] = {{100000, 0}, {100000, 0}};
    ASSERT_EQ(utimes(Host("t.txt").c_str(), old), 0);
    EXPECT_EQ(dos::GetFTime("T.TXT", read), 0);
    // The upper half holds the date as years since 1980, month and day: 0, 1 and 1 give 1 * 32 + 1
    // = 0x21. The lower half is the time, midnight.
    EXPECT_EQ(read, 0x00210000u);
    EXPECT_EQ(dos::GetFTime("NONE.TXT", read), dos::ErrFileNotFound);
}

} // namespace

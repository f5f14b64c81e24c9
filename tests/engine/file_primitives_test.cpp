/*
 * Checks the engine's file and directory operations (check, copy, append, delete, rename,
 * attributes, timestamps, CRCs) against a small scratch tree that the fixture builds before each
 * test. A typical test makes a call, then checks its outcome, the lines it wrote (taken with
 * TakeLines) and the state of the tree or of the shared DOS state. Expected lines carry a leading
 * letter for their kind: P for an action, D under Debug, T for the command under Trace, E for a
 * failure. Under Trace the changing operations report success and leave the disk alone, while
 * ChangeDirectory still moves. Several case tables run in order on one tree, so a row can depend
 * on what earlier rows left behind.
 */
#include "engine_fixture.h"
#include "platform/dos_time.h"
#include "platform/progress_row.h"
#include "platform/screen_terminal.h"
#include "platform/screen_transcript.h"

namespace enginetest {
namespace {

// Later tests rely on these exact contents: MAIN.PRG as a file that must survive refused
// operations, EMPTY.TXT for the zero-length state, and a directory NL that is not empty and so
// cannot be removed. Changing one of them breaks expectations far from here.
class FilePrimitivesTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        MakeHostDir("VELDRAK\\NL\\OUTPUT");
        MakeHostDir("VELDRAK\\PKG");
        WriteHost("VELDRAK\\NL\\MAIN.PRG", "main program");
        WriteHost("VELDRAK\\NL\\EMPTY.TXT", "");
        // These nine digits are the standard CRC check input, so ChecksumsAndComparison can expect
        // published values. The append tests also spell them out in their results.
        WriteHost("VELDRAK\\PKG\\A.PRG", "123456789");
    }

    // Sets both switches at once, so that a loop over cases cannot carry a Trace or Debug setting
    // over from the case before.
    void Flags(bool debug, bool trace) {
        Installation.Debug = debug;
        Installation.Trace = trace;
    }

    // What a test's screen back end wrote.
    std::string ScreenOutput;
};

TEST_F(FilePrimitivesTest, CheckFileStates) {
    // A member is addressed as archive name, ">" and its zero-based position: FULL.PRG with 4
    // bytes is DEMO.LZH>0, and NONE.PRG with no bytes is DEMO.LZH>1. Reordering this list changes
    // what the cases below mean.
    OpenArchive({{"FULL.PRG", "data"}, {"NONE.PRG", ""}}, Packed(1996, 7, 4));
    WriteHost("VELDRAK\\NL\\LOCKED.PRG", "locked");
    SetReadOnly("VELDRAK\\NL\\LOCKED.PRG");
    struct Case {
        const char* Name;
        FileState State;
        const char* Finding;
    } cases[] = {
        {"C:\\VELDRAK\\NL\\MAIN.PRG", FileState::Present, "exists"},
        {"c:\\veldrak\\nl\\main.prg", FileState::Present, "exists"},
        {"C:\\VELDRAK\\NL\\EMPTY.TXT", FileState::Empty, "is empty"},
        {"C:\\VELDRAK\\NL\\MISSING.PRG", FileState::Missing, "does not exist"},
        {"C:\\VELDRAK\\NL", FileState::Missing, "does not exist"}, // a directory is no file
        {"", FileState::Present, "exists"},
        // Read-only while the shared file-open mode is read/write: still there.
        {"C:\\VELDRAK\\NL\\LOCKED.PRG", FileState::Present, "exists"},
        {"C:\\PKG\\DEMO.LZH>0", FileState::Present, "exists"},
        {"C:\\PKG\\DEMO.LZH>1", FileState::Empty, "is empty"},
        {"C:\\PKG\\DEMO.LZH>7", FileState::Missing, "does not exist"}, // not registered
    };
    // Each name is checked with and without Debug, because the finding must not depend on whether
    // it is reported. The empty name counts as present, so a caller that has no file to name
    // passes the check.
    for (const Case& c : cases) {
        for (bool debug : {false, true}) {
            Flags(debug, false);
            EXPECT_EQ(CheckFile(Installation, Sources, c.Name), c.State) << c.Name;
            // Without Debug the expected list stays empty, so a missing or empty file must not
            // produce an error line either. Reporting that is left to the caller.
            std::vector<std::string> expected;
            if (debug)
                expected.push_back(
                    ShownLine(std::string("DChecking file ") + c.Name + " : " + c.Finding));
            EXPECT_EQ(TakeLines(), expected) << c.Name;
        }
    }
    // The probe registers no disk source and leaves the shared file-open mode as it was.
    EXPECT_EQ(dos::SharedFileMode(), dos::FileMode::ReadWrite);
    // CheckFile was called for this very name in the loop above. A null result here shows that the
    // check did not go through FindSource, which would have registered a disk source for it.
    EXPECT_EQ(FindRegisteredSource("C:\\VELDRAK\\NL\\MAIN.PRG", Sources), nullptr);
}

// An opening or a look-up that the disk refuses (an input or output error, access denied)
// is no "does not exist": the probe cannot tell, and its E line names the file and the
// reason.
TEST_F(FilePrimitivesTest, CheckFileThatCannotTell) {
    const std::string name = "C:\\VELDRAK\\NL\\MAIN.PRG";
    // Both ways of asking the disk are covered with both errors, since a finding reached through
    // the look-up could otherwise turn a refusal into "missing". The host's error number has to
    // come out as the DOS-style reason text.
    struct Case {
        bool LookUp; // the look-up of the name fails, otherwise its opening
        int HostError;
        const char* Reason;
    } cases[] = {{false, EIO, "disk read error"},
                 {false, EACCES, "access denied"},
                 {true, EIO, "disk read error"},
                 {true, EACCES, "access denied"}};
    for (const Case& c : cases) {
        for (bool debug : {false, true}) {
            Flags(debug, false);
            // Number 1 means the next look-up or opening, so the fault must be set directly before
            // the call it is meant for.
            if (c.LookUp)
                dos::FailLookupNumber(1, c.HostError);
            else
                dos::FailOpenNumber(1, c.HostError);
            EXPECT_EQ(CheckFile(Installation, Sources, name), FileState::Unknown) << c.Reason;
            std::vector<std::string> expected;
            if (debug)
                expected.push_back(ShownLine("DChecking file " + name + " : cannot tell"));
            // The E line is expected in both runs and comes after the D line. A state that cannot
            // be told is thus reported even when Debug is off, unlike a plain missing file.
            expected.push_back(ShownLine("EFile " + name + " cannot be checked: " + c.Reason));
            EXPECT_EQ(TakeLines(), expected) << c.Reason;
            // Drops any fault still waiting, so that it cannot hit the next case, which may fail
            // the other kind of access.
            dos::ResetFaults();
        }
    }
    // With the faults gone the same name is present again, so an Unknown finding is not
    // remembered.
    EXPECT_EQ(CheckFile(Installation, Sources, name), FileState::Present);
}

// DirectoryOf expands the path first, in upper case and from the current directory, and then cuts
// off what follows the last backslash. With C:\VELDRAK current, NL\MAIN.PRG gives C:\VELDRAK\NL. A
// trailing backslash therefore names the directory itself, and only a root keeps its backslash, as
// in C:\.
TEST_F(FilePrimitivesTest, DirectoryOfAPath) {
    ChangeTo("C:\\VELDRAK");
    struct Case {
        const char* Path;
        const char* Directory;
    } cases[] = {
        {"C:\\VELDRAK\\NL\\MAIN.PRG", "C:\\VELDRAK\\NL"},
        {"C:\\MAIN.PRG", "C:\\"},
        {"C:\\VELDRAK\\NL\\", "C:\\VELDRAK\\NL"},
        {"c:\\veldrak\\nl\\output\\x", "C:\\VELDRAK\\NL\\OUTPUT"},
        {"MAIN.PRG", "C:\\VELDRAK"},
        {"NL\\MAIN.PRG", "C:\\VELDRAK\\NL"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DirectoryOf(c.Path).Str(), c.Directory) << c.Path;
}

// CheckDirectory tests the directory part of its argument, not the argument.
// C:\VELDRAK\NL\MAIN.PRG\X therefore asks whether MAIN.PRG is a directory, and a directory meant
// as such must be passed with a trailing backslash.
TEST_F(FilePrimitivesTest, CheckDirectoryReturnsToTheCurrentDirectory) {
    ChangeTo("C:\\VELDRAK");
    struct Case {
        const char* Path;
        Outcome State; // Success: the directory exists
        const char* Line;
    } cases[] = {
        {"C:\\VELDRAK\\NL\\MAIN.PRG", Outcome::Success,
         "DChecking directory C:\\VELDRAK\\NL : exists"},
        {"C:\\VELDRAK\\NL\\OUTPUT\\", Outcome::Success,
         "DChecking directory C:\\VELDRAK\\NL\\OUTPUT : exists"},
        {"C:\\VELDRAK\\NEW\\A.PRG", Outcome::Failure,
         "DChecking directory C:\\VELDRAK\\NEW : does not exist"},
        // A level that is an ordinary file is no directory.
        {"C:\\VELDRAK\\NL\\MAIN.PRG\\X", Outcome::Failure,
         "DChecking directory C:\\VELDRAK\\NL\\MAIN.PRG : does not exist"},
    };
    for (const Case& c : cases) {
        for (bool debug : {false, true}) {
            Flags(debug, false);
            EXPECT_EQ(CheckDirectory(Installation, c.Path), c.State) << c.Path;
            // Drive 0 is the current drive. The directory must be the same after a successful and
            // after a failed check, because relative paths and the shortened names in T lines
            // depend on it.
            EXPECT_EQ(dos::GetDir(0), "C:\\VELDRAK");
            std::vector<std::string> expected;
            if (debug)
                expected.push_back(ShownLine(c.Line));
            EXPECT_EQ(TakeLines(), expected) << c.Path;
        }
    }
}

// The rows form one sequence: NEW is created, survives a traced removal and is then really
// removed. Creating a directory that exists and removing one that is missing both succeed without
// a line. X\Y fails because its parent X is missing, so only one level is made, and NL fails
// because it still holds files.
TEST_F(FilePrimitivesTest, MakeAndRemoveDirectory) {
    struct Case {
        bool Trace;
        bool Make; // else remove
        const char* Path;
        Outcome Result;
        std::vector<std::string> Lines;
        // Under Trace this is the state before the call: TRACED reports success but does not exist
        // afterwards, and NEW is still there after its traced rmdir.
        bool ExistsAfter;
    } cases[] = {
        {false, true, "C:\\VELDRAK\\NL\\", Outcome::Success, {}, true},
        {false,
         true,
         "C:\\VELDRAK\\NEW\\",
         Outcome::Success,
         {"PCreate directory C:\\VELDRAK\\NEW"},
         true},
        {false,
         true,
         "C:\\VELDRAK\\X\\Y\\",
         Outcome::Failure,
         {"PCreate directory C:\\VELDRAK\\X\\Y", "ECreation of directory failed"},
         false},
        {true,
         true,
         "C:\\VELDRAK\\TRACED\\F.PRG",
         Outcome::Success,
         {"Tmkdir C:\\VELDRAK\\TRACED"},
         false},
        {false, false, "C:\\VELDRAK\\GONE\\", Outcome::Success, {}, false},
        {true, false, "C:\\VELDRAK\\NEW\\", Outcome::Success, {"Trmdir C:\\VELDRAK\\NEW"}, true},
        {false,
         false,
         "C:\\VELDRAK\\NEW\\",
         Outcome::Success,
         {"PDelete directory C:\\VELDRAK\\NEW"},
         false},
        {false,
         false,
         "C:\\VELDRAK\\NL\\",
         Outcome::Failure,
         {"PDelete directory C:\\VELDRAK\\NL", "EDeletion of directory failed"},
         true},
    };
    for (const Case& c : cases) {
        // Debug stays off, so that the CheckDirectory call at the end of the loop writes no line
        // that the next case would find among its own.
        Flags(false, c.Trace);
        EXPECT_EQ(c.Make ? MakeDirectory(Installation, c.Path)
                         : RemoveDirectory(Installation, c.Path),
                  c.Result)
            << c.Path;
        EXPECT_EQ(TakeLines(), Shown(c.Lines)) << c.Path;
        EXPECT_EQ(CheckDirectory(Installation, c.Path) == Outcome::Success, c.ExistsAfter)
            << c.Path;
    }
}

// MakeDirectory looks for the directory before it creates it, and under Debug that check shows as
// a D line ahead of the P line. This is also how an existing directory ends in success without a
// creation.
TEST_F(FilePrimitivesTest, MakeDirectoryWithDebugShowsTheCheck) {
    Flags(true, false);
    EXPECT_EQ(MakeDirectory(Installation, "C:\\VELDRAK\\NEW\\"), Outcome::Success);
    EXPECT_EQ(TakeLines(), Shown({"DChecking directory C:\\VELDRAK\\NEW : does not exist",
                                  "PCreate directory C:\\VELDRAK\\NEW"}));
}

// A directory that is read-only gives 0, the same as a missing one, so the result 0 means "cannot
// be written to" and not "does not exist". A writable directory gives the directory bit, shown as
// hexadecimal 10.
TEST_F(FilePrimitivesTest, DirectoryAttributes) {
    MakeHostDir("VELDRAK\\LOCKED");
    SetReadOnly("VELDRAK\\LOCKED");
    Flags(true, false);
    EXPECT_EQ(DirectoryAttributes(Installation, "C:\\VELDRAK\\NL\\MAIN.PRG"), dos::DirectoryAttr);
    EXPECT_EQ(DirectoryAttributes(Installation, "C:\\VELDRAK\\LOCKED\\A.PRG"), 0);
    EXPECT_EQ(DirectoryAttributes(Installation, "C:\\VELDRAK\\MISSING\\A.PRG"), 0);
    // DirectoryNotWritable writes the attribute line too, which is why LOCKED appears a second
    // time as the last expected line.
    EXPECT_TRUE(DirectoryNotWritable(Installation, "C:\\VELDRAK\\LOCKED\\A.PRG"));
    EXPECT_EQ(TakeLines(), Shown({"DAttributes of C:\\VELDRAK\\NL are 10",
                                  "DAttributes of C:\\VELDRAK\\LOCKED are 00",
                                  "DAttributes of C:\\VELDRAK\\MISSING are 00",
                                  "DAttributes of C:\\VELDRAK\\LOCKED are 00"}));
}

// The traced command uses the shortest plain form. A target below the current directory is
// relative, as in NL\OUTPUT, and one above it takes one ".." for each level, so two levels up give
// ..\.. in the T line. A target beside it, on another drive or seen from a root is written in
// full. Changing to the directory that is already current writes nothing.
TEST_F(FilePrimitivesTest, ChangeDirectoryArguments) {
    fs::create_directories(MapScratchDrive('D') + "/DATA");
    // Current and Result hold for both runs: the change of directory is really made under Trace as
    // well, because the commands traced after it are written relative to the new directory.
    struct Case {
        const char* From;
        const char* To;
        std::vector<std::string> Lines; // under Trace
        const char* Current;
        Outcome Result;
    } cases[] = {
        {"C:\\VELDRAK", "C:\\VELDRAK\\NL\\", {"Tcd NL"}, "C:\\VELDRAK\\NL", Outcome::Success},
        {"C:\\VELDRAK",
         "C:\\VELDRAK\\NL\\OUTPUT\\X.PRG",
         {"Tcd NL\\OUTPUT"},
         "C:\\VELDRAK\\NL\\OUTPUT",
         Outcome::Success},
        {"C:\\VELDRAK\\NL\\OUTPUT",
         "C:\\VELDRAK\\",
         {"Tcd ..\\.."},
         "C:\\VELDRAK",
         Outcome::Success},
        {"C:\\VELDRAK\\NL", "C:\\VELDRAK\\MAIN.PRG", {"Tcd .."}, "C:\\VELDRAK", Outcome::Success},
        {"C:\\", "C:\\VELDRAK\\", {"Tcd C:\\VELDRAK"}, "C:\\VELDRAK", Outcome::Success},
        {"C:\\VELDRAK\\NL",
         "C:\\VELDRAK\\PKG\\",
         {"Tcd C:\\VELDRAK\\PKG"},
         "C:\\VELDRAK\\PKG",
         Outcome::Success},
        {"C:\\VELDRAK", "D:\\DATA\\", {"Tcd D:\\DATA"}, "D:\\DATA", Outcome::Success},
        {"C:\\VELDRAK", "C:\\VELDRAK\\", {}, "C:\\VELDRAK", Outcome::Success},
        {"C:\\VELDRAK", "C:\\VELDRAK\\NONE\\", {"Tcd NONE"}, "C:\\VELDRAK", Outcome::Failure},
    };
    for (const Case& c : cases) {
        for (bool trace : {false, true}) {
            // The case on drive D leaves D current, so drive C has to be selected again before the
            // starting directory is set.
            dos::SetCurrentDrive('C');
            ChangeTo(c.From);
            Flags(false, trace);
            EXPECT_EQ(ChangeDirectory(Installation, c.To), c.Result) << c.To;
            // The engine keeps its own copy of the current directory, and StripCurrentDirectory
            // works from that copy. It must agree with the DOS directory on the next line, after a
            // failed change as well, where both stay at the starting point.
            EXPECT_EQ(Installation.CurrentDirectory.Str(), c.Current) << c.To;
            EXPECT_EQ(dos::GetDir(0), c.Current) << c.To;
            std::vector<std::string> expected = c.Lines;
            // Without Trace the T line is replaced by one P line with the full directory. A case
            // with no lines stays silent in both modes, and the failing change to NONE has no E
            // line.
            if (!trace && !expected.empty())
                expected = {"PChange directory to " + DirectoryOf(c.To).Str()};
            EXPECT_EQ(TakeLines(), Shown(expected)) << c.From << " -> " << c.To;
        }
    }
}

// The current directory is removed only where it ends at a backslash and something follows it.
// C:\VELDRAK is therefore no prefix of C:\VELDRAKX\A.PRG, and a path equal to the current
// directory stays whole instead of becoming empty.
TEST_F(FilePrimitivesTest, StripCurrentDirectoryAndHexByte) {
    struct Case {
        const char* Current;
        const char* Path;
        const char* Stripped;
    } cases[] = {
        {"C:\\VELDRAK", "C:\\VELDRAK\\NL\\A.PRG", "NL\\A.PRG"},
        {"C:\\VELDRAK", "C:\\VELDRAKX\\A.PRG", "C:\\VELDRAKX\\A.PRG"},
        {"C:\\VELDRAK", "C:\\VELDRAK", "C:\\VELDRAK"},
        {"C:\\", "C:\\VELDRAK\\A.PRG", "C:\\VELDRAK\\A.PRG"}, // a root is never a prefix
    };
    for (const Case& c : cases) {
        // Only the engine's copy is set here. The stripping is pure text work on it and needs no
        // such directory on the disk.
        Installation.CurrentDirectory = c.Current;
        std::string path = c.Path;
        StripCurrentDirectory(Installation, path);
        EXPECT_EQ(path, c.Stripped) << c.Current << " " << c.Path;
    }
    // Two digits, upper case, with a leading zero: the D lines print attributes in this form, as
    // in "00" and "21".
    EXPECT_EQ(HexByte(0x00), "00");
    EXPECT_EQ(HexByte(0x21), "21");
    EXPECT_EQ(HexByte(0xAF), "AF");
}

TEST_F(FilePrimitivesTest, TracedCopyAndAppendChangeNothing) {
    ChangeTo("C:\\VELDRAK");
    Flags(false, true);
    // The snapshot is taken after the change of directory and before the first traced call, so
    // every difference found at the end would come from the three calls.
    const Tree before = Snapshot();
    EXPECT_EQ(CopyFile(Installation, Sources, "C:\\VELDRAK\\PKG\\A.PRG", "C:\\VELDRAK\\NL\\A.PRG"),
              Outcome::Success);
    EXPECT_EQ(
        AppendFile(Installation, Sources, "C:\\VELDRAK\\PKG\\A.PRG", "C:\\VELDRAK\\NL\\MAIN.PRG"),
        Outcome::Success);
    // The target lies outside the current directory, so it keeps its full path while the source is
    // shortened.
    EXPECT_EQ(CopyFile(Installation, Sources, "C:\\VELDRAK\\PKG\\A.PRG", "C:\\OTHER\\A.PRG"),
              Outcome::Success);
    // An append is shown as a copy with ">>", so that the line reads as the command that would do
    // it.
    EXPECT_EQ(TakeLines(), Shown({"Tcopy PKG\\A.PRG NL\\A.PRG", "Tcopy PKG\\A.PRG >> NL\\MAIN.PRG",
                                  "Tcopy PKG\\A.PRG C:\\OTHER\\A.PRG"}));
    EXPECT_EQ(ChangesFrom(before), NoChanges);
}

// A copy from a disk file carries the source's timestamp over to the target and refuses a target
// that exists. A copy from an archive member differs in the second point:
// CopyFromAMemberOverwrites expects it to replace the target.
TEST_F(FilePrimitivesTest, CopyFromADiskFile) {
    // DOS packs seconds in steps of two, so an even number is needed for the stamp to come back
    // unchanged.
    SetTime("C:\\VELDRAK\\PKG\\A.PRG", Packed(1996, 7, 4, 9, 30, 14));
    EXPECT_EQ(CopyFile(Installation, Sources, "C:\\VELDRAK\\PKG\\A.PRG", "c:\\veldrak\\nl\\a.prg"),
              Outcome::Success);
    EXPECT_EQ(ReadHost("VELDRAK/NL/A.PRG"), "123456789");
    uint32_t time = 0;
    // Stops the test on failure, since the stamp is only worth comparing after a successful query.
    ASSERT_EQ(dos::GetFTime("C:\\VELDRAK\\NL\\A.PRG", time), 0);
    EXPECT_EQ(time, Packed(1996, 7, 4, 9, 30, 14));
    // Onto an existing file: refused, the file untouched.
    EXPECT_EQ(
        CopyFile(Installation, Sources, "C:\\VELDRAK\\PKG\\A.PRG", "C:\\VELDRAK\\NL\\MAIN.PRG"),
        Outcome::Failure);
    EXPECT_EQ(ReadHost("VELDRAK/NL/MAIN.PRG"), "main program");
    // A missing source is a disk file that cannot be copied.
    EXPECT_EQ(
        CopyFile(Installation, Sources, "C:\\VELDRAK\\PKG\\NONE.PRG", "C:\\VELDRAK\\NL\\NONE.PRG"),
        Outcome::Failure);
    EXPECT_FALSE(HostExists("VELDRAK/NL/NONE.PRG"));
    // The P line shows the target expanded to upper case although it was passed in lower case. A
    // failed copy adds two E lines, the second of which begins with two blanks and names both
    // files.
    EXPECT_EQ(
        TakeLines(),
        Shown({"PCopy file C:\\VELDRAK\\PKG\\A.PRG to C:\\VELDRAK\\NL\\A.PRG",
               "PCopy file C:\\VELDRAK\\PKG\\A.PRG to C:\\VELDRAK\\NL\\MAIN.PRG", "ECopy failed",
               "E  C:\\VELDRAK\\PKG\\A.PRG to C:\\VELDRAK\\NL\\MAIN.PRG",
               "PCopy file C:\\VELDRAK\\PKG\\NONE.PRG to C:\\VELDRAK\\NL\\NONE.PRG", "ECopy failed",
               "E  C:\\VELDRAK\\PKG\\NONE.PRG to C:\\VELDRAK\\NL\\NONE.PRG"}));
}

TEST_F(FilePrimitivesTest, CopyWithDebugShowsTheReadOnlyQuery) {
    Installation.Debug = true;
    EXPECT_EQ(CopyFile(Installation, Sources, "C:\\VELDRAK\\PKG\\A.PRG", "C:\\VELDRAK\\NL\\A.PRG"),
              Outcome::Success);
    // The attributes of the target read 00 because the query runs before the target exists. An
    // existing ordinary file would show 20, as the Attributes test expects.
    EXPECT_EQ(TakeLines(), Shown({"PCopy file C:\\VELDRAK\\PKG\\A.PRG to C:\\VELDRAK\\NL\\A.PRG",
                                  "DGet attributes of file C:\\VELDRAK\\NL\\A.PRG: 00"}));
    // Debug stays on, yet only the T line is expected below: a traced append stops before it would
    // query the target's attributes.
    Installation.Trace = true;
    ChangeTo("C:\\VELDRAK");
    EXPECT_EQ(
        AppendFile(Installation, Sources, "C:\\VELDRAK\\PKG\\A.PRG", "C:\\VELDRAK\\NL\\A.PRG"),
        Outcome::Success);
    EXPECT_EQ(TakeLines(), Shown({"Tcopy PKG\\A.PRG >> NL\\A.PRG"}));
}

TEST_F(FilePrimitivesTest, CopyFromAMemberOverwrites) {
    OpenArchive({{"MAIN.PRG", "new main"}}, Packed(1997, 1, 2, 3, 4, 6));
    // The target is both existing and read-only, so the copy has to clear the bit before it can
    // write. A member's timestamp must also arrive on the target, as the stamp check below
    // expects.
    SetReadOnly("VELDRAK/NL/MAIN.PRG");
    EXPECT_EQ(CopyFile(Installation, Sources, "C:\\PKG\\DEMO.LZH>0", "C:\\VELDRAK\\NL\\MAIN.PRG"),
              Outcome::Success);
    EXPECT_EQ(ReadHost("VELDRAK/NL/MAIN.PRG"), "new main");
    uint32_t time = 0;
    ASSERT_EQ(dos::GetFTime("C:\\VELDRAK\\NL\\MAIN.PRG", time), 0);
    EXPECT_EQ(time, Packed(1997, 1, 2, 3, 4, 6));
    // An unregistered member reference has no source at all.
    EXPECT_EQ(CopyFile(Installation, Sources, "C:\\PKG\\DEMO.LZH>5", "C:\\VELDRAK\\NL\\X.PRG"),
              Outcome::Failure);
    // The failing copy has E lines but no P line, because no source was found for DEMO.LZH>5 and
    // the copy never began. With a missing disk file the P line does appear, as in
    // CopyFromADiskFile.
    EXPECT_EQ(TakeLines(),
              Shown({"PCopy file C:\\PKG\\DEMO.LZH>0 to C:\\VELDRAK\\NL\\MAIN.PRG", "ECopy failed",
                     "E  C:\\PKG\\DEMO.LZH>5 to C:\\VELDRAK\\NL\\X.PRG"}));
}

// A copy of more than 1 MB shows on the terminal's bottom row while it goes on, and is
// cleared afterwards: the cells, the transcript and the log stay as they are without it.
TEST_F(FilePrimitivesTest, LongCopyShowsOnTheStatusRowOnly) {
    // Three megabytes are 3072 KB. The 5 bytes over make the last block a short one and must not
    // show in the display, which counts whole kilobytes.
    std::string big(3 * 1024 * 1024 + 5, '\0');
    // The pattern repeats every 251 bytes, which does not divide the block size of 8192 (3 MB in
    // 384 blocks). Neighbouring blocks therefore differ, and a block that was lost, repeated or
    // swapped with its neighbour would show in the comparison with big.
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7 % 251);
    OpenArchive({{"BIG.DAT", big}}, Packed(1997, 1, 2, 3, 4, 6));
    // The log begins with the time of its opening, so the clock has to stand still for the logs of
    // the two runs to be equal.
    dos::SetClockForTesting(dos::DateTime{1996, 7, 4, 9, 30, 14});
    // A block every 30 ms. The clock and the screen's sink hold nothing of this body's: a
    // run error out of it (a full disk) leaves them in place until the fixture's tear-down.
    dos::SetProgressClockForTesting([now = int64_t{0}]() mutable { return now += 30; });
    // Debug adds the attribute line, so there is ordinary output in the transcript and the log
    // that the status row could have disturbed.
    Installation.Debug = true;

    struct Run {
        std::string output;
        std::vector<dos::ScreenCell> cells;
        std::string log;
    };
    // Does the same copy on a terminal or on a transcript back end and returns all that each left
    // behind. The transcript run serves as the reference without a status row.
    auto run = [&](bool terminal) {
        Run r;
        // Without this the second run would find the target of the first, its attribute query
        // would no longer give 00, and the two logs would differ for a reason that has nothing to
        // do with the status row.
        fs::remove(Host("VELDRAK/NL/BIG.DAT"));
        ScreenOutput.clear();
        auto sink = [this](std::string_view s) { ScreenOutput.append(s); };
        if (terminal)
            dos::InitScreenWithBackEnd(25, std::make_unique<dos::TerminalBackEnd>(sink));
        else
            dos::InitScreenWithBackEnd(25, std::make_unique<dos::TranscriptBackEnd>(sink));
        InitScreenWindows();
        InitOutputRouter();
        Router().SetLogging(true);
        Router().AssignRouter("C:\\KEM.LOG");
        Router().Rewrite();
        Router().SetupWindows(1);
        EXPECT_EQ(
            CopyFile(Installation, Sources, "C:\\PKG\\DEMO.LZH>0", "C:\\VELDRAK\\NL\\BIG.DAT"),
            Outcome::Success);
        // The log is closed before it is read back below.
        Router().Close();
        // The cells are collected, with coordinates from 1, before the back end is replaced below,
        // since setting up a new screen would replace what is to be compared.
        for (int y = 1; y <= dos::ScreenRows(); ++y)
            for (int x = 1; x <= dos::ScreenCols(); ++x)
                r.cells.push_back(dos::CellAt(x, y));
        // The back end's last output (the terminal's reset) belongs to this run.
        dos::InitScreenForTesting(25, dos::BackEndKind::None);
        r.output = ScreenOutput;
        r.log = ReadHost("KEM.LOG");
        EXPECT_EQ(ReadHost("VELDRAK/NL/BIG.DAT"), big);
        return r;
    };
    const Run shown = run(true);
    const Run plain = run(false);
    // Both clocks are put back before the checks, because a failing ASSERT_NE below leaves the
    // test at once.
    dos::SetProgressClockForTesting({});
    dos::SetClockForTesting(std::nullopt);

    // The status row goes straight to the terminal and not through the cells, so both runs must
    // end with the same cells.
    EXPECT_EQ(shown.cells, plain.cells);
    EXPECT_EQ(shown.log, plain.log);
    EXPECT_EQ(plain.log, "19960704 093014 Open logfile\r\n"
                         "Copy file C:\\PKG\\DEMO.LZH>0 to C:\\VELDRAK\\NL\\BIG.DAT\r\n"
                         "  Get attributes of file C:\\VELDRAK\\NL\\BIG.DAT: 00\r\n");
    // The transcript holds the D line alone: the "Copy file" line is found only in the log, and
    // nothing of the progress appears here.
    EXPECT_EQ(plain.output, "  Get attributes of file C:\\VELDRAK\\NL\\BIG.DAT: 00\n");

    // On the terminal: the row at the start, then at most one redraw per 100 ms of the
    // fake clock (384 blocks of 30 ms), then the bottom row's cells drawn again.
    const std::string row = "\x1b[25;1H\x1b[30;47mC:\\VELDRAK\\NL\\BIG.DAT  0/3072 KB  0%";
    // The first drawing sets the colours between the cursor move and the name, which the later
    // redraws do not. It therefore needs a search text of its own.
    const size_t first = shown.output.find(row);
    ASSERT_NE(first, std::string::npos);
    size_t draws = 0;
    const std::string redraw = "\x1b[25;1HC:\\VELDRAK\\NL\\BIG.DAT  ";
    // The first drawing counts as one, and each step then looks for the next redraw. Searching
    // from at + 1 keeps the loop from finding the same place again.
    for (size_t at = first; at != std::string::npos; at = shown.output.find(redraw, at + 1))
        ++draws;
    EXPECT_GT(draws, 50u);
    // The upper limit is 384 * 30 = 11520 ms, which gives 115 whole steps of 100 ms, plus the
    // first drawing: 116. As the clock moves in steps of 30 ms, a redraw falls due on every fourth
    // one, so the real number lies below that, and the limit of 50 above leaves room.
    EXPECT_LE(draws, 1 + 384 * 30 / 100u);
    // The last redraw must show the full size, so the final state is drawn even if 100 ms have not
    // passed since the one before.
    const size_t last = shown.output.rfind(redraw);
    EXPECT_NE(shown.output.find("3072/3072 KB", last), std::string::npos);
    // A cursor move to the bottom row followed directly by a colour sequence, and not by the file
    // name, marks the row's own cells being drawn again. It has to come after the last redraw, or
    // the progress text would stay on the screen.
    EXPECT_NE(shown.output.find("\x1b[25;1H\x1b[", last + 1), std::string::npos);
}

// Works for disk files and archive members alike. Neither "main program" nor "123456789" ends its
// line, so each append puts a CR LF in front of its text. The target must exist already: appending
// to NONE.TXT fails, where a copy would have created it.
TEST_F(FilePrimitivesTest, AppendFile) {
    OpenArchive({{"MORE.TXT", "+member"}}, Packed(1997, 1, 2));
    EXPECT_EQ(
        AppendFile(Installation, Sources, "C:\\VELDRAK\\PKG\\A.PRG", "C:\\VELDRAK\\NL\\MAIN.PRG"),
        Outcome::Success);
    EXPECT_EQ(AppendFile(Installation, Sources, "C:\\PKG\\DEMO.LZH>0", "C:\\VELDRAK\\NL\\MAIN.PRG"),
              Outcome::Success);
    EXPECT_EQ(ReadHost("VELDRAK/NL/MAIN.PRG"), "main program\r\n123456789\r\n+member");
    EXPECT_EQ(
        AppendFile(Installation, Sources, "C:\\VELDRAK\\PKG\\A.PRG", "C:\\VELDRAK\\NL\\NONE.TXT"),
        Outcome::Failure);
    EXPECT_EQ(TakeLines(),
              Shown({"PAppend file C:\\VELDRAK\\PKG\\A.PRG to C:\\VELDRAK\\NL\\MAIN.PRG",
                     "PAppend file C:\\PKG\\DEMO.LZH>0 to C:\\VELDRAK\\NL\\MAIN.PRG",
                     "PAppend file C:\\VELDRAK\\PKG\\A.PRG to C:\\VELDRAK\\NL\\NONE.TXT",
                     "EAppend failed", "E  C:\\VELDRAK\\PKG\\A.PRG to C:\\VELDRAK\\NL\\NONE.TXT"}));
}

// What is appended starts on a line of its own: behind a Ctrl-Z it would be hidden from
// every later text read, and run on into a last line without its line end, a catalog's
// first appended entry would be lost and the entry before it garbled.
TEST_F(FilePrimitivesTest, AnAppendStartsOnALineOfItsOwn) {
    // A Ctrl-Z at the end is dropped first, and then a CR LF is added unless the text is empty or
    // ends in CR or LF. For "[A]" followed by Ctrl-Z this leaves "[A]", which lacks its line end
    // and gets one. For "[A]", CR LF and Ctrl-Z the line end is already there, and no blank line
    // may arise.
    struct Case {
        const char* Before;
        const char* After;
    } cases[] = {
        {"[A]\r\n", "[A]\r\n123456789"}, {"[A]\n", "[A]\n123456789"},
        {"[A]\r", "[A]\r123456789"},     {"", "123456789"},
        {"[A]", "[A]\r\n123456789"},     {"[A]\r\n\x1A", "[A]\r\n123456789"},
        {"[A]\x1A", "[A]\r\n123456789"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Before);
        WriteHost("VELDRAK\\NL\\LIST.INI", c.Before);
        EXPECT_EQ(AppendFile(Installation, Sources, "C:\\VELDRAK\\PKG\\A.PRG",
                             "C:\\VELDRAK\\NL\\LIST.INI"),
                  Outcome::Success);
        EXPECT_EQ(ReadHost("VELDRAK/NL/LIST.INI"), c.After);
    }
    dos::FailChangeNumber(1); // the open that drops a Ctrl-Z
    EXPECT_EQ(
        AppendFile(Installation, Sources, "C:\\VELDRAK\\PKG\\A.PRG", "C:\\VELDRAK\\NL\\LIST.INI"),
        Outcome::Failure);
    // This is what the last case left behind. The failed append must not have added a line end or
    // any part of the source to it.
    EXPECT_EQ(ReadHost("VELDRAK/NL/LIST.INI"), "[A]\r\n123456789");
}

TEST_F(FilePrimitivesTest, ChecksumsAndComparison) {
    // The member and its copy on the disk have the same content but stamps from 1990 and 2001, so
    // the Equal result below shows that the comparison goes by content and not by time.
    OpenArchive({{"SAME.PRG", "123456789"}}, Packed(1990, 5, 5));
    WriteHost("VELDRAK\\NL\\COPY.PRG", "123456789");
    SetTime("C:\\VELDRAK\\NL\\COPY.PRG", Packed(2001, 1, 1));
    // Eight characters hold the longer of the two texts: a CRC-32 has eight hexadecimal digits, a
    // CRC-16 four.
    BoundedString<8> crc16, crc32;
    Installation.Debug = true;
    EXPECT_EQ(ComputeFileCrcs(Installation, Sources, "C:\\VELDRAK\\PKG\\A.PRG", crc16, crc32),
              Outcome::Success);
    EXPECT_EQ(crc16.Str(), "31C3"); // published check values of "123456789"
    EXPECT_EQ(crc32.Str(), "CBF43926");
    EXPECT_EQ(ComputeFileCrcs(Installation, Sources, "C:\\PKG\\DEMO.LZH>4", crc16, crc32),
              Outcome::Failure);
    // Only the first call has its line. DEMO.LZH>4 has no source, so that call fails before it
    // announces a computation.
    EXPECT_EQ(TakeLines(), Shown({"DComputing CRCs of file C:\\VELDRAK\\PKG\\A.PRG"}));

    // A file that cannot be read gives Unknown whichever side it is on. A caller can thus tell
    // "different" from "could not be compared".
    struct Case {
        const char* A;
        const char* B;
        Comparison State;
        const char* Finding;
    } cases[] = {
        {"C:\\VELDRAK\\PKG\\A.PRG", "C:\\VELDRAK\\NL\\COPY.PRG", Comparison::Equal, "equal"},
        {"C:\\PKG\\DEMO.LZH>0", "C:\\VELDRAK\\NL\\COPY.PRG", Comparison::Equal, "equal"},
        {"C:\\VELDRAK\\PKG\\A.PRG", "C:\\VELDRAK\\NL\\MAIN.PRG", Comparison::Different,
         "different"},
        {"C:\\VELDRAK\\PKG\\A.PRG", "C:\\VELDRAK\\NL\\NONE.PRG", Comparison::Unknown, "?"},
        {"C:\\VELDRAK\\NL\\NONE.PRG", "C:\\VELDRAK\\PKG\\A.PRG", Comparison::Unknown, "?"},
    };
    for (const Case& c : cases) {
        for (bool debug : {false, true}) {
            Installation.Debug = debug;
            EXPECT_EQ(CompareFiles(Installation, Sources, c.A, c.B), c.State) << c.A << " " << c.B;
            std::vector<std::string> lines = TakeLines();
            if (!debug) {
                EXPECT_TRUE(lines.empty());
                continue;
            }
            // Calling back() on an empty vector is undefined, so the test has to stop here if no
            // line came. Only the last line is compared, as lines about the CRC computations can
            // come before the finding.
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines.back(), ShownLine(std::string("DComparing files ") + c.A + " and " +
                                              c.B + " : " + c.Finding));
        }
    }
}

// A source that answers with fixed CRC texts, so that each of the two checks can be made
// to differ alone.
struct FixedCrcSource : FileSource {
    // Empty texts stand for a source whose content cannot be read, so an unreadable source needs
    // no flag of its own.
    FixedCrcSource(std::string name, std::string crc16, std::string crc32)
        : Name(std::move(name)), Crc16Text(std::move(crc16)), Crc32Text(std::move(crc32)) {}
    BoundedString<12> ShortName() override { return "FIXED.PRG"; }
    BoundedString<79> FullName() override { return Name; }
    int32_t Size() override { return 1; }
    int32_t GetTimestamp() override { return 0; }
    Outcome Crcs(BoundedString<8>& crc16, BoundedString<8>& crc32) override {
        // The texts are handed out even when the outcome is a failure, so a caller has to go by
        // the outcome and not by what the strings hold.
        crc16 = Crc16Text;
        crc32 = Crc32Text;
        return OutcomeOf(!Crc16Text.empty()); // no texts: the content cannot be read
    }
    // This and the two copying methods refuse, since the source stands for no real file and a
    // comparison has no need to change or copy one.
    Outcome SetTimestamp(int32_t) override { return Outcome::Failure; }
    // An exact match with regard to case, so the test has to use names that are already in their
    // full upper-case form.
    bool NameEquals(std::string_view name) override { return name == Name; }
    Outcome AppendTo(std::string_view) override { return Outcome::Failure; }
    Outcome CopyTo(std::string_view) override { return Outcome::Failure; }
    std::string Name, Crc16Text, Crc32Text;
};

TEST_F(FilePrimitivesTest, CompareFilesNeedsBothChecksToAgree) {
    // The source is registered beforehand, so that the comparison finds it by its name and does
    // not look for such a file on the disk.
    Sources.Add<FixedCrcSource>("C:\\F\\BASE.PRG", "31C3", "CBF43926");
    struct Case {
        const char* Crc16;
        const char* Crc32;
        Comparison State;
    } cases[] = {
        {"31C3", "CBF43926", Comparison::Equal},
        {"31C3", "00000000", Comparison::Different}, // CRC-16 alike, CRC-32 not
        {"0000", "CBF43926", Comparison::Different}, // CRC-32 alike, CRC-16 not
        {"", "", Comparison::Unknown},               // unreadable
    };
    int number = 0;
    for (const Case& c : cases) {
        // Each case gets a name of its own. The sources of earlier cases stay registered, and a
        // repeated name could lead the look-up to one of them.
        const std::string name = "C:\\F\\OTHER" + std::to_string(++number) + ".PRG";
        Sources.Add<FixedCrcSource>(name, c.Crc16, c.Crc32);
        EXPECT_EQ(CompareFiles(Installation, Sources, "C:\\F\\BASE.PRG", name), c.State) << name;
        // Both orders are tried, so that neither a difference nor an unreadable side depends on
        // which file is named first.
        EXPECT_EQ(CompareFiles(Installation, Sources, name, "C:\\F\\BASE.PRG"), c.State) << name;
    }
}

// The traced first row must leave MAIN.PRG in place for the second, which deletes it through a
// relative name in lower case and reports the expanded one. Deleting a missing file succeeds,
// though its P line still appears, because what matters is that the file is gone afterwards.
TEST_F(FilePrimitivesTest, DeleteFile) {
    WriteHost("VELDRAK\\NL\\LOCKED.PRG", "x");
    SetReadOnly("VELDRAK\\NL\\LOCKED.PRG");
    MakeHostDir("VELDRAK\\SHUT");
    WriteHost("VELDRAK\\SHUT\\IN.PRG", "x");
    // The directory is locked only after IN.PRG has been written into it. Removing an entry needs
    // write access to its directory, so this deletion fails although the file itself is not
    // read-only.
    SetReadOnly("VELDRAK\\SHUT");
    ChangeTo("C:\\VELDRAK");
    struct Case {
        bool Trace;
        const char* Path;
        Outcome Result;
        std::vector<std::string> Lines;
        const char* Host;
        bool ExistsAfter;
    } cases[] = {
        {true,
         "C:\\VELDRAK\\NL\\MAIN.PRG",
         Outcome::Success,
         {"Tdel NL\\MAIN.PRG"},
         "VELDRAK/NL/MAIN.PRG",
         true},
        {false,
         "nl\\main.prg",
         Outcome::Success,
         {"PDelete file C:\\VELDRAK\\NL\\MAIN.PRG"},
         "VELDRAK/NL/MAIN.PRG",
         false},
        {false,
         "C:\\VELDRAK\\NL\\NONE.PRG",
         Outcome::Success,
         {"PDelete file C:\\VELDRAK\\NL\\NONE.PRG"},
         "VELDRAK/NL/NONE.PRG",
         false},
        // Read-only while the shared mode is read/write: made writable and deleted.
        {false,
         "C:\\VELDRAK\\NL\\LOCKED.PRG",
         Outcome::Success,
         {"PDelete file C:\\VELDRAK\\NL\\LOCKED.PRG"},
         "VELDRAK/NL/LOCKED.PRG",
         false},
        {false,
         "C:\\VELDRAK\\SHUT\\IN.PRG",
         Outcome::Failure,
         {"PDelete file C:\\VELDRAK\\SHUT\\IN.PRG", "EDelete failed"},
         "VELDRAK/SHUT/IN.PRG",
         true},
    };
    for (const Case& c : cases) {
        Installation.Trace = c.Trace;
        EXPECT_EQ(DeleteFile(Installation, c.Path), c.Result) << c.Path;
        EXPECT_EQ(TakeLines(), Shown(c.Lines)) << c.Path;
        EXPECT_EQ(HostExists(c.Host), c.ExistsAfter) << c.Path;
    }
}

// A file that the host will not show may be there still: its deletion fails, and a later
// one that sees it deletes it.
TEST_F(FilePrimitivesTest, DeleteFileThatCannotBeSeen) {
    for (int hostError : {EIO, EACCES}) {
        // The fault is set anew in each round because it hits one look-up only. The deletion after
        // the loop runs without it, with no reset in between.
        dos::FailLookupNumber(1, hostError);
        EXPECT_EQ(DeleteFile(Installation, "C:\\VELDRAK\\NL\\MAIN.PRG"), Outcome::Failure)
            << hostError;
        EXPECT_EQ(TakeLines(), Shown({"PDelete file C:\\VELDRAK\\NL\\MAIN.PRG", "EDelete failed"}))
            << hostError;
        EXPECT_TRUE(HostExists("VELDRAK/NL/MAIN.PRG")) << hostError;
    }
    EXPECT_EQ(DeleteFile(Installation, "C:\\VELDRAK\\NL\\MAIN.PRG"), Outcome::Success);
    EXPECT_FALSE(HostExists("VELDRAK/NL/MAIN.PRG"));
}

// A read-only bit that the host will not show is not taken for a clear one; a missing file
// has none to clear.
TEST_F(FilePrimitivesTest, ClearReadOnlyOfAFileThatCannotBeSeen) {
    SetReadOnly("VELDRAK\\NL\\MAIN.PRG");
    dos::FailLookupNumber(1, EIO);
    // Reporting success here would let a caller go on to write to a file that is still read-only,
    // as the check of the bit below confirms.
    EXPECT_EQ(ClearReadOnly(Installation, "C:\\VELDRAK\\NL\\MAIN.PRG"), Outcome::Failure);
    EXPECT_EQ(TakeLines(), Shown({"EFailed to reset read-only flag of C:\\VELDRAK\\NL\\MAIN.PRG"}));
    EXPECT_TRUE(IsReadOnly("VELDRAK\\NL\\MAIN.PRG"));
    EXPECT_EQ(ClearReadOnly(Installation, "C:\\VELDRAK\\NL\\NONE.PRG"), Outcome::Success);
    EXPECT_EQ(ClearReadOnly(Installation, "C:\\VELDRAK\\NL\\MAIN.PRG"), Outcome::Success);
    EXPECT_FALSE(IsReadOnly("VELDRAK\\NL\\MAIN.PRG"));
}

// Attribute 21 is the archive bit 20 plus the read-only bit 01, so clearing the latter sets 20 and
// keeps the rest. The D lines show the order: the P line, then the query, then the change, all
// before the deletion itself.
TEST_F(FilePrimitivesTest, DeleteReadOnlyFileWithDebug) {
    WriteHost("VELDRAK\\NL\\LOCKED.PRG", "x");
    SetReadOnly("VELDRAK\\NL\\LOCKED.PRG");
    Installation.Debug = true;
    EXPECT_EQ(DeleteFile(Installation, "C:\\VELDRAK\\NL\\LOCKED.PRG"), Outcome::Success);
    EXPECT_EQ(TakeLines(),
              Shown({"PDelete file C:\\VELDRAK\\NL\\LOCKED.PRG",
                     "DGet attributes of file C:\\VELDRAK\\NL\\LOCKED.PRG: 21",
                     "DSet attributes of file C:\\VELDRAK\\NL\\LOCKED.PRG to 20 : done"}));
}

// The order of the rows matters: MAIN.PRG has to outlive the traced and the refused renames before
// it becomes MAIN.BAK, and LOCKED.PRG serves as an existing target before it is renamed itself. An
// existing target is never replaced, while a read-only source can be renamed.
TEST_F(FilePrimitivesTest, RenameFile) {
    WriteHost("VELDRAK\\NL\\LOCKED.PRG", "locked");
    SetReadOnly("VELDRAK\\NL\\LOCKED.PRG");
    ChangeTo("C:\\VELDRAK");
    struct Case {
        bool Trace;
        const char* Old;
        const char* New;
        Outcome Result;
        std::vector<std::string> Lines;
    } cases[] = {
        {true,
         "C:\\VELDRAK\\NL\\MAIN.PRG",
         "C:\\VELDRAK\\NL\\MAIN.BAK",
         Outcome::Success,
         {"Trename NL\\MAIN.PRG NL\\MAIN.BAK"}},
        {false,
         "C:\\VELDRAK\\NL\\MAIN.PRG",
         "C:\\VELDRAK\\NL\\EMPTY.TXT",
         Outcome::Failure,
         {"PRename file C:\\VELDRAK\\NL\\MAIN.PRG to C:\\VELDRAK\\NL\\EMPTY.TXT",
          "ERename failed"}},
        {false,
         "C:\\VELDRAK\\NL\\NONE.PRG",
         "C:\\VELDRAK\\NL\\NONE.BAK",
         Outcome::Failure,
         {"PRename file C:\\VELDRAK\\NL\\NONE.PRG to C:\\VELDRAK\\NL\\NONE.BAK", "ERename failed"}},
        // Onto a read-only target: refused, although the mode could not open it.
        {false,
         "C:\\VELDRAK\\NL\\MAIN.PRG",
         "C:\\VELDRAK\\NL\\LOCKED.PRG",
         Outcome::Failure,
         {"PRename file C:\\VELDRAK\\NL\\MAIN.PRG to C:\\VELDRAK\\NL\\LOCKED.PRG",
          "ERename failed"}},
        {false,
         "C:\\VELDRAK\\NL\\MAIN.PRG",
         "C:\\VELDRAK\\NL\\MAIN.BAK",
         Outcome::Success,
         {"PRename file C:\\VELDRAK\\NL\\MAIN.PRG to C:\\VELDRAK\\NL\\MAIN.BAK"}},
        {false,
         "C:\\VELDRAK\\NL\\LOCKED.PRG",
         "C:\\VELDRAK\\NL\\LOCKED.BAK",
         Outcome::Success,
         {"PRename file C:\\VELDRAK\\NL\\LOCKED.PRG to C:\\VELDRAK\\NL\\LOCKED.BAK"}},
    };
    for (const Case& c : cases) {
        Installation.Trace = c.Trace;
        EXPECT_EQ(RenameFile(Installation, c.Old, c.New), c.Result) << c.Old;
        EXPECT_EQ(TakeLines(), Shown(c.Lines)) << c.Old;
    }
    EXPECT_EQ(ReadHost("VELDRAK/NL/MAIN.BAK"), "main program");
    // The refused rename must not have replaced the content of its target. Likewise LOCKED.BAK
    // below still holds its own text and not that of MAIN.PRG.
    EXPECT_EQ(ReadHost("VELDRAK/NL/EMPTY.TXT"), "");
    EXPECT_EQ(ReadHost("VELDRAK/NL/LOCKED.BAK"), "locked");
    EXPECT_FALSE(HostExists("VELDRAK/NL/MAIN.PRG"));
}

// A query cannot tell a missing file or an archive member from a file without attributes, since
// each gives 0. Setting attributes does tell: it fails for both, and the D line ends in "failed".
TEST_F(FilePrimitivesTest, Attributes) {
    OpenArchive({{"MAIN.PRG", "x"}}, Packed(1997, 1, 2));
    WriteHost("VELDRAK\\NL\\LOCKED.PRG", "x");
    SetReadOnly("VELDRAK\\NL\\LOCKED.PRG");
    ChangeTo("C:\\VELDRAK");
    Installation.Debug = true;
    EXPECT_EQ(GetFileAttributes(Installation, "C:\\VELDRAK\\NL\\MAIN.PRG"), dos::ArchiveAttr);
    EXPECT_EQ(GetFileAttributes(Installation, "C:\\VELDRAK\\NL\\NONE.PRG"), 0);
    EXPECT_EQ(GetFileAttributes(Installation, "C:\\PKG\\DEMO.LZH>0"), 0);
    EXPECT_EQ(SetFileAttributes(Installation, "C:\\PKG\\DEMO.LZH>0", 0), Outcome::Failure);
    EXPECT_EQ(SetFileAttributes(Installation, "C:\\VELDRAK\\NL\\NONE.PRG", 0x20), Outcome::Failure);
    EXPECT_EQ(SetFileAttributes(Installation, "C:\\VELDRAK\\NL\\MAIN.PRG", 0x21), Outcome::Success);
    EXPECT_TRUE(IsReadOnly("VELDRAK/NL/MAIN.PRG"));
    EXPECT_EQ(TakeLines(),
              Shown({"DGet attributes of file C:\\VELDRAK\\NL\\MAIN.PRG: 20",
                     "DGet attributes of file C:\\VELDRAK\\NL\\NONE.PRG: 00",
                     "DGet attributes of file C:\\PKG\\DEMO.LZH>0: 00",
                     "DSet attributes of file C:\\PKG\\DEMO.LZH>0 to 00 : failed",
                     "DSet attributes of file C:\\VELDRAK\\NL\\NONE.PRG to 20 : failed",
                     "DSet attributes of file C:\\VELDRAK\\NL\\MAIN.PRG to 21 : done"}));

    // Under Trace the T text goes into the open D line; the end of that line follows.
    Installation.Trace = true;
    // Reports success and "done" although nothing is changed, as the read-only check two lines
    // below shows.
    EXPECT_EQ(SetFileAttributes(Installation, "C:\\VELDRAK\\NL\\LOCKED.PRG", 0), Outcome::Success);
    EXPECT_EQ(ClearReadOnly(Installation, "C:\\VELDRAK\\NL\\LOCKED.PRG"), Outcome::Success);
    EXPECT_TRUE(IsReadOnly("VELDRAK/NL/LOCKED.PRG"));
    // The lines are written out as they appear and not built with Shown, because a T text in the
    // middle of an open line keeps its letter, while at the start of a line it becomes "COMMAND -
    // ". ClearReadOnly does its query even under Trace, as it must know whether there is a bit to
    // clear.
    EXPECT_EQ(TakeLines(),
              std::vector<std::string>(
                  {"  Set attributes of file C:\\VELDRAK\\NL\\LOCKED.PRG to 00Tattrib "
                   "NL\\LOCKED.PRG 00",
                   ": done", "  Get attributes of file C:\\VELDRAK\\NL\\LOCKED.PRG: 21",
                   "COMMAND - attrib NL\\LOCKED.PRG -R"}));

    Installation.Debug = false;
    EXPECT_EQ(SetFileAttributes(Installation, "C:\\VELDRAK\\NL\\LOCKED.PRG", 0x20),
              Outcome::Success);
    // The bit is still set, because the traced calls before changed nothing, so this one again has
    // something to clear and shows its command with -R.
    EXPECT_EQ(ClearReadOnly(Installation, "C:\\VELDRAK\\NL\\LOCKED.PRG"), Outcome::Success);
    EXPECT_EQ(TakeLines(), Shown({"Tattrib NL\\LOCKED.PRG 20", "Tattrib NL\\LOCKED.PRG -R"}));
    // Now the bit is really cleared. With both switches off neither this call nor the one for a
    // missing file writes a line.
    Installation.Trace = false;
    EXPECT_EQ(ClearReadOnly(Installation, "C:\\VELDRAK\\NL\\LOCKED.PRG"), Outcome::Success);
    EXPECT_EQ(ClearReadOnly(Installation, "C:\\VELDRAK\\NL\\NONE.PRG"), Outcome::Success);
    EXPECT_FALSE(IsReadOnly("VELDRAK/NL/LOCKED.PRG"));
    EXPECT_EQ(TakeLines(), std::vector<std::string>{});
}

TEST_F(FilePrimitivesTest, ClearReadOnlyFailure) {
    MakeHostDir("VELDRAK\\SHUT");
    WriteHost("VELDRAK\\SHUT\\IN.PRG", "x");
    SetReadOnly("VELDRAK\\SHUT\\IN.PRG");
    // Fails the next change on the disk. The query still works and finds the bit set, so this
    // covers the second way to the same E line, next to the failing look-up in
    // ClearReadOnlyOfAFileThatCannotBeSeen.
    dos::FailChangeNumber(1);
    EXPECT_EQ(ClearReadOnly(Installation, "C:\\VELDRAK\\SHUT\\IN.PRG"), Outcome::Failure);
    EXPECT_EQ(TakeLines(), Shown({"EFailed to reset read-only flag of C:\\VELDRAK\\SHUT\\IN.PRG"}));
}

TEST_F(FilePrimitivesTest, TimestampsAndTouch) {
    OpenArchive({{"MAIN.PRG", "x"}}, Packed(1996, 7, 4, 9, 30, 14));
    SetTime("C:\\VELDRAK\\PKG\\A.PRG", Packed(2003, 11, 29, 23, 5, 58));
    ChangeTo("C:\\VELDRAK");
    Installation.Debug = true;
    EXPECT_EQ(GetFileTimestamp(Installation, Sources, "C:\\PKG\\DEMO.LZH>0"),
              static_cast<int32_t>(Packed(1996, 7, 4, 9, 30, 14)));
    EXPECT_EQ(GetFileTimestamp(Installation, Sources, "C:\\VELDRAK\\PKG\\A.PRG"),
              static_cast<int32_t>(Packed(2003, 11, 29, 23, 5, 58)));
    // A missing file and an unregistered member both give 0. Unpacked, 0 is year 1980 with month
    // and day 0, which is why the D lines show 19800000 000000, a date that no real file can have.
    EXPECT_EQ(GetFileTimestamp(Installation, Sources, "C:\\VELDRAK\\NL\\NONE.PRG"), 0);
    EXPECT_EQ(GetFileTimestamp(Installation, Sources, "C:\\PKG\\DEMO.LZH>9"), 0);
    EXPECT_EQ(TakeLines(),
              Shown({"DGet timestamp of file C:\\PKG\\DEMO.LZH>0: 19960704 093014",
                     "DGet timestamp of file C:\\VELDRAK\\PKG\\A.PRG: 20031129 230558",
                     "DGet timestamp of file C:\\VELDRAK\\NL\\NONE.PRG: 19800000 000000",
                     "DGet timestamp of file C:\\PKG\\DEMO.LZH>9: 19800000 000000"}));

    Installation.Debug = false;
    const auto stamp = static_cast<int32_t>(Packed(1999, 12, 31, 23, 59, 58));
    Installation.Trace = true;
    // The traced touch shows the packed stamp as a decimal number, and the same call is then
    // repeated without Trace to make the change.
    EXPECT_EQ(TouchFile(Installation, Sources, "C:\\VELDRAK\\NL\\MAIN.PRG", stamp),
              Outcome::Success);
    EXPECT_EQ(TakeLines(), Shown({"Ttouch NL\\MAIN.PRG " + std::to_string(stamp)}));
    Installation.Trace = false;
    EXPECT_EQ(TouchFile(Installation, Sources, "C:\\VELDRAK\\NL\\MAIN.PRG", stamp),
              Outcome::Success);
    uint32_t time = 0;
    ASSERT_EQ(dos::GetFTime("C:\\VELDRAK\\NL\\MAIN.PRG", time), 0);
    EXPECT_EQ(time, static_cast<uint32_t>(stamp));
    // The time is asked through the registered source this time, after the disk was asked directly
    // above. A source that kept the time from before the touch would fail here.
    EXPECT_EQ(GetFileTimestamp(Installation, Sources, "C:\\VELDRAK\\NL\\MAIN.PRG"),
              stamp); // the cached source
    // A member's time cannot be set. The attempt is announced with a P line and fails without an E
    // line, while for DEMO.LZH>9, which has no source, not even the P line is written.
    EXPECT_EQ(TouchFile(Installation, Sources, "C:\\PKG\\DEMO.LZH>0", stamp), Outcome::Failure);
    EXPECT_EQ(TouchFile(Installation, Sources, "C:\\PKG\\DEMO.LZH>9", stamp), Outcome::Failure);
    EXPECT_EQ(TakeLines(), Shown({"PSet date/time of C:\\VELDRAK\\NL\\MAIN.PRG",
                                  "PSet date/time of C:\\PKG\\DEMO.LZH>0"}));
}

// Unlike CheckFile, FindSource registers a source for a disk file it is asked for. Later calls
// must return that same object, whichever way the name is written, so that anything it keeps about
// the file holds for all callers.
TEST_F(FilePrimitivesTest, FindSourceRegistersOneDiskSourcePerName) {
    ChangeTo("C:\\VELDRAK");
    FileSource* first = FindSource(Sources, "C:\\VELDRAK\\NL\\MAIN.PRG");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(FindSource(Sources, "nl\\main.prg"), first); // found by its expanded name
    // A member reference that is not registered is not taken for the name of a disk file, so no
    // source is made for it.
    EXPECT_EQ(FindSource(Sources, "C:\\PKG\\DEMO.LZH>0"), nullptr);
    EXPECT_EQ(first->FullName().Str(), "C:\\VELDRAK\\NL\\MAIN.PRG");
}

} // namespace
} // namespace enginetest

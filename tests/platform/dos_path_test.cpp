// Drives and paths: expansion, splitting, case-insensitive resolution onto host files,
// directory operations with DOS error codes, and the start-up drive mapping.
#include "platform/directory_watch.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "platform/host_caches.h"
#include "platform/host_path.h"
#include "platform/run_error.h"
#include "support/scratch_drive.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

using testsupport::ScratchDrive;

// Two scratch roots stand behind C: and D:, and C:\VELDRAK is current, so relative paths in the
// tests start there. The directories are lower case on the host but named in upper case through
// the DOS calls, so even the set-up relies on lookup without regard to case.
class DosPathTest : public ScratchDrive {
  protected:
    void SetUp() override {
        ScratchDrive::SetUp();
        otherRoot_ = MapScratchDrive('D');
        MakeHostDir("veldrak/nl/output");
        ASSERT_EQ(dos::ChDir("C:\\VELDRAK"), 0);
    }
    std::string otherRoot_;
};

// Expansion uses only the text and the current directories: files need not exist and drive E: need
// not be mapped. ".." stops at the root, so "..\..\..\x" gives C:\X. A trailing backslash after a
// name is kept, a closing dot is dropped, and each part is cut to 8.3, as "verylongname.text"
// becomes VERYLONG.TEX.
TEST_F(DosPathTest, ExpandPathResolvesLikeDos) {
    struct Case {
        const char* path;
        const char* expanded;
    } cases[] = {
        {"main.prg", "C:\\VELDRAK\\MAIN.PRG"},
        {"nl\\..\\main.prg", "C:\\VELDRAK\\MAIN.PRG"},
        {".\\nl\\.\\a.txt", "C:\\VELDRAK\\NL\\A.TXT"},
        {"", "C:\\VELDRAK"},
        {".", "C:\\VELDRAK"},
        {"..", "C:\\"},
        {"..\\..\\..\\x", "C:\\X"},
        {"\\", "C:\\"},
        {"c:", "C:\\VELDRAK"},
        {"C:\\VELDRAK\\NL\\..\\..", "C:\\"},
        {"nl\\", "C:\\VELDRAK\\NL\\"},
        {"c:\\", "C:\\"},
        {"verylongname.text", "C:\\VELDRAK\\VERYLONG.TEX"},
        {"\\directory.long\\file.", "C:\\DIRECTOR.LON\\FILE"},
        {"a/b", "C:\\VELDRAK\\A\\B"},
        {"a\\\\b", "C:\\VELDRAK\\A\\B"},
        {"*.*", "C:\\VELDRAK\\*.*"},
        {"d:file.txt", "D:\\FILE.TXT"},
        {"D:\\x\\.\\y\\..\\z", "D:\\X\\Z"},
        {"e:\\Unmapped", "E:\\UNMAPPED"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dos::ExpandPath(c.path), c.expanded) << c.path;
}

// The directory part keeps its closing separator or colon. The extension starts at the last dot
// and includes it, so "A.B.C" gives "A.B" and ".C". Names over 8 characters and extensions over 4
// with their dot are cut, not refused.
TEST_F(DosPathTest, SplitPathCutsToDosCapacities) {
    struct Case {
        const char* path;
        const char* dir;
        const char* name;
        const char* ext;
    } cases[] = {
        {"C:\\VELDRAK\\NL\\MAIN.PRG", "C:\\VELDRAK\\NL\\", "MAIN", ".PRG"},
        {"MAIN.PRG", "", "MAIN", ".PRG"},
        {"C:MAIN", "C:", "MAIN", ""},
        {"C:\\VELDRAK\\", "C:\\VELDRAK\\", "", ""},
        {"VERYLONGNAME.TEXT", "", "VERYLONG", ".TEX"},
        {"A.B.C", "", "A.B", ".C"},
        {"/work/build/kem", "/work/build/", "kem", ""},
        {"C:\\", "C:\\", "", ""},
    };
    for (const Case& c : cases) {
        std::string dir, name, ext;
        dos::SplitPath(c.path, dir, name, ext);
        EXPECT_EQ(dir, c.dir) << c.path;
        EXPECT_EQ(name, c.name) << c.path;
        EXPECT_EQ(ext, c.ext) << c.path;
    }
    // 3 + 70 + 1 = 74 characters, cut to 67: the drive, the root backslash and 64 letters. The
    // closing backslash is lost in the cut.
    std::string longDir = "C:\\" + std::string(70, 'A') + "\\";
    std::string dir, name, ext;
    dos::SplitPath(longDir + "F.X", dir, name, ext);
    EXPECT_EQ(dir, longDir.substr(0, 67));
}

TEST_F(DosPathTest, LowerCaseHostFileIsFoundUnderItsDosName) {
    WriteHost("veldrak/readme.txt", "hello");
    EXPECT_EQ(dos::HostPathOf("C:\\VELDRAK\\README.TXT"), Host("veldrak/readme.txt"));
    EXPECT_EQ(dos::HostPathOf("ReadMe.Txt"), Host("veldrak/readme.txt"));
    dos::SetSharedFileMode(dos::FileMode::ReadOnly);
    dos::DosFile file("README.TXT");
    ASSERT_EQ(file.Reset(), 0);
    EXPECT_EQ(file.FileSize(), 5);
}

TEST_F(DosPathTest, ExactMatchFirstThenFirstInByteOrder) {
    // Needs a host file system that tells upper from lower case, or the first three files would be
    // one. DATA.TXT is found by its exact name. For b.txt, expanded to B.TXT, no exact name
    // exists, and B.txt comes before b.TXT because 'B' (66) sorts before 'b' (98).
    WriteHost("Data.txt", "1");
    WriteHost("DATA.TXT", "2");
    WriteHost("data.TXT", "3");
    WriteHost("b.TXT", "4");
    WriteHost("B.txt", "5");
    EXPECT_EQ(dos::HostPathOf("C:\\DATA.TXT"), Host("DATA.TXT"));
    EXPECT_EQ(dos::HostPathOf("C:\\b.txt"), Host("B.txt"));
}

// The lookups of missing names, on a host that gives directory watches and on one that
// gives none (the listings then rest on the directories' time stamps alone).
class DosLookupTest : public DosPathTest, public testing::WithParamInterface<bool> {
  protected:
    void SetUp() override {
        DosPathTest::SetUp();
        dos::SetWatchesForTesting(GetParam());
    }
};

INSTANTIATE_TEST_SUITE_P(WatchedOrNot, DosLookupTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "Watched" : "StampsOnly";
                         });

// A missing name's lookup keeps what it read of the directory; changes made beside the
// layer since, and files the layer made itself, are seen all the same.
TEST_P(DosLookupTest, LookupsSeeEveryChangeOfTheDirectorySinceTheLast) {
    namespace fs = std::filesystem;
    // The failed lookup must come first: it gives the layer something to keep, so the next lines
    // can show that an added file, a rename that changes only the case, and a removal are all
    // noticed.
    EXPECT_FALSE(dos::HostPathOf("C:\\VELDRAK\\NEW.TXT").has_value());
    WriteHost("veldrak/new.txt", "1");
    EXPECT_EQ(dos::HostPathOf("C:\\VELDRAK\\NEW.TXT"), Host("veldrak/new.txt"));
    fs::rename(Host("veldrak/new.txt"), Host("veldrak/New.txt"));
    EXPECT_EQ(dos::HostPathOf("C:\\VELDRAK\\NEW.TXT"), Host("veldrak/New.txt"));
    fs::remove(Host("veldrak/New.txt"));
    EXPECT_FALSE(dos::HostPathOf("C:\\VELDRAK\\NEW.TXT").has_value());

    // The layer gives its own file the upper-case DOS name, so the host file is MADE.TXT. Its own
    // change to the directory must not hide the file made beside it right after.
    dos::DosFile made("C:\\VELDRAK\\MADE.TXT");
    ASSERT_EQ(made.Rewrite(), 0);
    ASSERT_EQ(made.Close(), 0);
    EXPECT_EQ(dos::HostPathOf("C:\\VELDRAK\\MADE.TXT"), Host("veldrak/MADE.TXT"));
    WriteHost("veldrak/late.txt", "2");
    EXPECT_EQ(dos::HostPathOf("C:\\VELDRAK\\LATE.TXT"), Host("veldrak/late.txt"));
    // A directory moved away and another one made in its place.
    EXPECT_FALSE(dos::HostPathOf("C:\\VELDRAK\\NL\\LATE.TXT").has_value());
    // The path stays the same but names another directory, so what was kept for the old one must
    // not answer for the new.
    fs::rename(Host("veldrak/nl"), Host("veldrak/moved"));
    fs::create_directory(Host("veldrak/nl"));
    WriteHost("veldrak/nl/Late.txt", "3");
    EXPECT_EQ(dos::HostPathOf("C:\\VELDRAK\\NL\\LATE.TXT"), Host("veldrak/nl/Late.txt"));

    // More mixed-case names than a lookup keeps: the directory is read each time.
    for (int i = 0; i < 70; ++i)
        WriteHost("veldrak/nl/f" + std::to_string(i) + ".txt", "x");
    EXPECT_FALSE(dos::HostPathOf("C:\\VELDRAK\\NL\\F70.TXT").has_value());
    EXPECT_EQ(dos::HostPathOf("C:\\VELDRAK\\NL\\F69.TXT"), Host("veldrak/nl/f69.txt"));
    WriteHost("veldrak/nl/f70.txt", "x");
    EXPECT_EQ(dos::HostPathOf("C:\\VELDRAK\\NL\\F70.TXT"), Host("veldrak/nl/f70.txt"));
}

// On a file system with whole-second time stamps, a file made beside the layer in the same
// second as a lookup read the directory, or as the layer made a file of its own there,
// leaves the directory's times as they were: the next lookup must see the file all the
// same.
TEST_P(DosLookupTest, LookupsSeeAFileMadeInTheSameSecondOnCoarseTimeStamps) {
    dos::SetStampGranularityForTesting(1000000000LL);
    auto second = [](const std::string& host) {
        struct stat st {};
        EXPECT_EQ(stat(host.c_str(), &st), 0);
        return std::make_pair(st.st_mtim.tv_sec, st.st_ctim.tv_sec);
    };
    // Each attempt in a fresh directory, until one stays within one second (the first,
    // nearly always).
    bool sameSecond = false;
    for (int attempt = 0; attempt < 20 && !sameSecond; ++attempt) {
        const std::string dir = "coarse" + std::to_string(attempt);
        MakeHostDir(dir);
        WriteHost(dir + "/other.txt", "made just now");
        // "coarse19", the longest name possible here, has 8 characters, so the DOS path still
        // names the host directory without being cut.
        const std::string dos = "C:\\" + dos::UpperDos(dir) + "\\";
        // Taken after other.txt is written and before the first lookup, so equal stamps at the end
        // mean that no entry made in between moved them to a later second.
        const auto before = second(Host(dir));
        EXPECT_FALSE(dos::HostPathOf(dos + "NEW.TXT").has_value());
        WriteHost(dir + "/new.txt", "made beside the layer");
        EXPECT_EQ(dos::HostPathOf(dos + "NEW.TXT"), Host(dir + "/new.txt")) << dir;
        EXPECT_FALSE(dos::HostPathOf(dos + "LATE.TXT").has_value());
        dos::DosFile own(dos + "OWN.TXT");
        ASSERT_EQ(own.Rewrite(), 0);
        ASSERT_EQ(own.Close(), 0);
        WriteHost(dir + "/late.txt", "made beside the layer's own file");
        // The lookup below is checked in each attempt, but only an attempt within a single second
        // proves the hard case. Without one the loop goes on, and the check after it fails if 20
        // attempts brought none.
        sameSecond = second(Host(dir)) == before;
        EXPECT_EQ(dos::HostPathOf(dos + "LATE.TXT"), Host(dir + "/late.txt")) << dir;
    }
    EXPECT_TRUE(sameSecond);
}

// The switch: caches turned off forget what they keep, a registered cache with them, and
// every file counts as written since any number.
int forgotten = 0;
void CountForgetting() {
    ++forgotten;
}

TEST_F(DosPathTest, TurningTheCachesOffForgetsThemAll) {
    dos::SetCachesEnabled(true);
    forgotten = 0;
    dos::RegisterCache(&CountForgetting);
    dos::RegisterCache(&CountForgetting); // once only
    const std::string host = Host("veldrak/A.TXT");
    const uint64_t since = dos::LastWriteNumber();
    dos::NoteWrite(Host("veldrak/B.TXT"));
    EXPECT_FALSE(dos::WrittenSince(host, since));
    dos::ForgetCaches();
    EXPECT_EQ(forgotten, 1);
    // Turning the caches off calls the registered function as well, which brings the count from 1
    // to 2. While they are off, WrittenSince answers true even for a file never noted as written.
    dos::SetCachesEnabled(false);
    EXPECT_FALSE(dos::CachesEnabled());
    EXPECT_EQ(forgotten, 2);
    EXPECT_TRUE(dos::WrittenSince(host, since));
    dos::SetCachesEnabled(true);
    EXPECT_TRUE(dos::WrittenSince(host, since)); // the records before are gone
    // Only a number taken after the caches are on again can give false here; the older one reaches
    // back past the records that were dropped.
    const uint64_t now = dos::LastWriteNumber();
    dos::NoteWrite(Host("veldrak/B.TXT"));
    EXPECT_FALSE(dos::WrittenSince(host, now));
}

// A directory looked up before is checked again: one removed, or replaced by a link that
// leads out of the drive, is no longer reached through its old path.
TEST_F(DosPathTest, LookupsSeeDirectoriesReplacedSinceTheLast) {
    namespace fs = std::filesystem;
    WriteHost("DATA/SUB/A.TXT", "1");
    const char* path = "C:\\DATA\\SUB\\A.TXT";
    EXPECT_EQ(dos::HostPathOf(path), Host("DATA/SUB/A.TXT"));
    const dos::ResolvedPath dir = dos::ResolvePath("C:\\DATA\\SUB\\");
    EXPECT_TRUE(dir.IsDirectory());
    EXPECT_EQ(dir.Host, Host("DATA/SUB"));
    EXPECT_EQ(dir.ParentHost, Host("DATA"));
    fs::remove_all(Host("DATA/SUB"));
    // The error tells which part is missing: path not found when a directory on the way is gone,
    // file not found when only the last name is.
    EXPECT_EQ(dos::ResolvePath(path).Error, dos::ErrPathNotFound);
    EXPECT_EQ(dos::ResolvePath("C:\\DATA\\SUB").Error, dos::ErrFileNotFound);
    // The link's target holds an A.TXT of the same name, so only the check that the link leaves
    // the drive keeps the path from being found.
    testsupport::WriteFile(otherRoot_ + "/A.TXT", "outside");
    fs::create_directory_symlink(otherRoot_, Host("DATA/SUB"));
    EXPECT_FALSE(dos::HostPathOf(path).has_value());
    fs::remove(Host("DATA/SUB"));
    WriteHost("DATA/sub/a.txt", "2");
    EXPECT_EQ(dos::HostPathOf(path), Host("DATA/sub/a.txt"));
}

TEST_F(DosPathTest, InvalidHostNamesAreInvisible) {
    // The names fail through more than 8 or 3 characters, a second dot, a leading dot, a blank, or
    // a character outside the allowed set, the last one with two bytes beyond ASCII.
    const char* invisible[] = {"longfilename.txt", "a.b.c",     ".hidden", "sp ace",
                               "x.toolong",        "plus+.txt", "semi;",   "caf\xc3\xa9"};
    for (const char* name : invisible) {
        WriteHost(name, "x");
        EXPECT_FALSE(dos::HostPathOf(std::string("C:\\") + name).has_value()) << name;
        EXPECT_FALSE(dos::IsValidDosName(name)) << name;
    }
    const char* valid[] = {"A", "README.TXT", "x_1-2.a", "$$$.!!!", "12345678.123"};
    for (const char* name : valid)
        EXPECT_TRUE(dos::IsValidDosName(name)) << name;
    // The long name is cut to 8.3 on expansion and so never reaches the host file.
    EXPECT_FALSE(dos::HostPathOf("C:\\longfilename.txt").has_value());
}

// A path that can name a file: names cut to 8.3 count as their cut when nothing invalid
// is cut off; a trailing backslash names no file.
TEST(DosPathNames, ValidPathsForAFile) {
    // The check looks at the text only; no drive is mapped and no file is made here. Overlong
    // parts pass, but what is cut off must be valid too: in LONGNAMEX|.TXT the bar is the tenth
    // character and still makes the path invalid. A colon is accepted only after a leading drive
    // letter, so "1:" and a later "C:" fail.
    struct Case {
        const char* path;
        bool valid;
    } cases[] = {
        {"A.TXT", true},
        {"c:\\veldrak\\gb\\a.txt", true},
        {"\\A.TXT", true},
        {"C:A.TXT", true},
        {".\\..\\SUB\\A.TXT", true},
        {"SUB\\\\A.TXT", true},
        {"SUB/A.TXT", true},
        {"LONGFILENAME.TEXT", true},
        {"A.", true},
        {"", false},
        {"C:", false},
        {"C:\\", false},
        {"SUB\\", false},
        {"SUB\\..", false},
        {" A.TXT", false},
        {"A .TXT", false},
        {"A.B.TXT", false},
        {"LONGNAME.TXT.BAK", false},
        {"LONGNAMEX|.TXT", false},
        {"A*.TXT", false},
        {"A?.TXT", false},
        {"A|B.TXT", false},
        {"A\"B.TXT", false},
        {"A<B.TXT", false},
        {"A>B.TXT", false},
        {"A\x01.TXT", false},
        {".TXT", false},
        {"SUB|\\A.TXT", false},
        {"C:\\VELDRAK\\GB\\C:MU.CAT", false},
        {"1:\\A.TXT", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dos::IsValidDosPath(c.path), c.valid) << c.path;
}

TEST_F(DosPathTest, PathsNeverLeaveTheDriveRoot) {
    EXPECT_EQ(dos::ExpandPath("C:\\..\\..\\etc\\passwd"), "C:\\ETC\\PASSWD");
    EXPECT_FALSE(dos::HostPathOf("C:\\..\\..\\etc\\passwd").has_value());
    EXPECT_EQ(dos::HostPathOf("C:\\"), std::filesystem::canonical(root_).string());
}

TEST_F(DosPathTest, SymbolicLinksNeverLeadOutOfTheDrive) {
    namespace fs = std::filesystem;
    testsupport::WriteFile(otherRoot_ + "/secret.txt", "secret");
    WriteHost("inside.txt", "inside");
    fs::create_directory_symlink(otherRoot_, Host("OUT"));
    fs::create_symlink(otherRoot_ + "/secret.txt", Host("LEAK.TXT"));
    fs::create_symlink(otherRoot_ + "/made.txt", Host("MADE.TXT")); // dangling, outside
    // A relative target starts from the link's own directory, here the drive root, so ".." leads
    // one level above the drive.
    fs::create_directory_symlink("..", Host("UP"));
    fs::create_symlink("inside.txt", Host("ALIAS.TXT"));
    fs::create_directory_symlink("veldrak", Host("vlink"));
    struct Case {
        const char* path;
        bool visible;
    } cases[] = {
        {"C:\\OUT", false},      {"C:\\OUT\\SECRET.TXT", false},
        {"C:\\LEAK.TXT", false}, {"C:\\MADE.TXT", false},
        {"C:\\UP", false},       {"C:\\UP\\X", false},
        {"C:\\ALIAS.TXT", true}, {"C:\\VLINK\\NL", true},
        {"C:\\VLINK", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dos::HostPathOf(c.path).has_value(), c.visible) << c.path;

    // Nothing outside the drive is written or made through a link.
    EXPECT_EQ(dos::DosFile("C:\\LEAK.TXT").Rewrite(), dos::ErrAccessDenied);
    // The name is invisible to lookups yet taken: creating the file would go through the dangling
    // link and make made.txt on the other drive, so access is denied. A link used as a directory
    // on the way gives path not found instead, as in the next two calls.
    EXPECT_EQ(dos::DosFile("C:\\MADE.TXT").Rewrite(), dos::ErrAccessDenied);
    EXPECT_EQ(dos::MkDir("C:\\OUT\\SUB"), dos::ErrPathNotFound);
    EXPECT_EQ(dos::Erase("C:\\OUT\\SECRET.TXT"), dos::ErrPathNotFound);
    EXPECT_EQ(testsupport::ReadFile(otherRoot_ + "/secret.txt"), "secret");
    EXPECT_FALSE(fs::exists(otherRoot_ + "/made.txt"));
    EXPECT_FALSE(fs::exists(otherRoot_ + "/SUB"));
    // A link that stays inside works like the entry it names.
    dos::DosFile alias("C:\\ALIAS.TXT");
    ASSERT_EQ(alias.Reset(), 0);
    EXPECT_EQ(alias.FileSize(), 6);
}

TEST_F(DosPathTest, HostPathForNewTakesTheExpandedName) {
    // The directory keeps its host spelling and the new name is upper case. An existing file is
    // given under its own spelling, so that no second file differing only in case arises. A
    // missing directory gives no path.
    EXPECT_EQ(dos::HostPathForNew("nl\\new.txt"), Host("veldrak/nl/NEW.TXT"));
    WriteHost("veldrak/nl/old.txt", "");
    EXPECT_EQ(dos::HostPathForNew("NL\\OLD.TXT"), Host("veldrak/nl/old.txt"));
    EXPECT_FALSE(dos::HostPathForNew("MISSING\\NEW.TXT").has_value());
}

TEST_F(DosPathTest, ChangeDirectoryAndDrives) {
    EXPECT_EQ(dos::GetDir(), "C:\\VELDRAK");
    EXPECT_EQ(dos::ChDir("nl\\output\\"), 0);
    EXPECT_EQ(dos::GetDir(), "C:\\VELDRAK\\NL\\OUTPUT");
    EXPECT_EQ(dos::ChDir("..\\.."), 0);
    // Drive 0 is the current drive; 3 is C:.
    EXPECT_EQ(dos::GetDir(0), "C:\\VELDRAK");
    EXPECT_EQ(dos::ChDir("NOPE"), dos::ErrPathNotFound);
    EXPECT_EQ(dos::ChDir("E:\\"), dos::ErrInvalidDrive);
    EXPECT_EQ(dos::GetDir(), "C:\\VELDRAK");

    std::filesystem::create_directory(otherRoot_ + "/work");
    // Changing to a path with a drive letter also makes that drive current. Each drive keeps its
    // own directory, so "c:x" still expands below C:\VELDRAK, and "C:" alone switches back without
    // moving it.
    EXPECT_EQ(dos::ChDir("D:\\WORK"), 0);
    EXPECT_EQ(dos::CurrentDrive(), 'D');
    EXPECT_EQ(dos::GetDir(), "D:\\WORK");
    EXPECT_EQ(dos::GetDir(3), "C:\\VELDRAK");
    EXPECT_EQ(dos::ExpandPath("x"), "D:\\WORK\\X");
    EXPECT_EQ(dos::ExpandPath("c:x"), "C:\\VELDRAK\\X");
    EXPECT_EQ(dos::ChDir("C:"), 0);
    EXPECT_EQ(dos::CurrentDrive(), 'C');
    EXPECT_EQ(dos::GetDir(), "C:\\VELDRAK");
}

TEST_F(DosPathTest, MakeAndRemoveDirectoryWithDosCodes) {
    EXPECT_EQ(dos::MkDir("NEW"), 0);
    EXPECT_TRUE(HostExists("veldrak/NEW"));
    // NEW exists and names are compared without regard to case, so "new" is refused as an existing
    // directory, just like NL and the root below. BAD+NAME gets path not found because '+' cannot
    // stand in a DOS name.
    EXPECT_EQ(dos::MkDir("new"), dos::ErrAccessDenied);
    EXPECT_EQ(dos::MkDir("NL"), dos::ErrAccessDenied);
    EXPECT_EQ(dos::MkDir("MISSING\\SUB"), dos::ErrPathNotFound);
    EXPECT_EQ(dos::MkDir("C:\\"), dos::ErrAccessDenied);
    EXPECT_EQ(dos::MkDir("BAD+NAME"), dos::ErrPathNotFound);

    EXPECT_EQ(dos::RmDir("NL"), dos::ErrAccessDenied); // not empty
    EXPECT_EQ(dos::RmDir("MISSING"), dos::ErrPathNotFound);
    // C:\VELDRAK also holds entries, so this code shows that being the current directory counts
    // before not being empty.
    EXPECT_EQ(dos::RmDir("C:\\VELDRAK"), dos::ErrCurrentDirectory);
    WriteHost("veldrak/file.txt", "");
    EXPECT_EQ(dos::RmDir("FILE.TXT"), dos::ErrPathNotFound);
    EXPECT_EQ(dos::RmDir("new"), 0);
    EXPECT_FALSE(HostExists("veldrak/NEW"));
}

TEST_F(DosPathTest, DirectoryPathsStayWithin67Characters) {
    // C:\VELDRAK\ (11) + 7 levels of 8 characters and backslash = 74 characters.
    std::string path = "C:\\VELDRAK";
    int made = 0;
    // After the break, path still holds the refused seventh level, so the ChDir below is tried
    // with 73 characters, over the limit of 67.
    for (int level = 0; level < 7; ++level) {
        path += "\\ABCDEFGH";
        if (dos::MkDir(path) == 0)
            ++made;
        else
            break;
    }
    EXPECT_EQ(made, 6); // 10 + 6 * 9 = 64 characters; the seventh level would be 73
    EXPECT_EQ(dos::ChDir(path), dos::ErrPathNotFound);
}

// The start-up mapping from the environment and the host's current directory.
class InitDrivesTest : public ScratchDrive {
  protected:
    // Environment and current directory belong to the whole process. Mappings set outside are
    // saved and removed so that each test starts without them; the value is copied into saved_
    // before unsetenv, after which the pointer from getenv may no longer be valid.
    void SetUp() override {
        ScratchDrive::SetUp();
        char buffer[PATH_MAX];
        ASSERT_NE(getcwd(buffer, sizeof buffer), nullptr);
        savedCwd_ = buffer;
        for (char letter = 'A'; letter <= 'Z'; ++letter) {
            std::string name = std::string("DOS_DRIVE_") + letter;
            if (const char* value = std::getenv(name.c_str()))
                saved_.push_back({name, value});
            unsetenv(name.c_str());
        }
        MakeHostDir("veldrak/nl");
        MakeHostDir("Long Name");
    }
    void TearDown() override {
        EXPECT_EQ(chdir(savedCwd_.c_str()), 0);
        // The three variables set by these tests go first, then the saved values return, so one
        // that was unset before ends unset. A test that sets another letter must have it removed
        // here too.
        unsetenv("DOS_DRIVE_C");
        unsetenv("DOS_DRIVE_D");
        unsetenv("DOS_DRIVE_Q");
        for (auto& [name, value] : saved_)
            setenv(name.c_str(), value.c_str(), 1);
        ScratchDrive::TearDown();
    }
    std::string savedCwd_;
    std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(InitDrivesTest, WithoutMappingDriveCIsTheCurrentDirectory) {
    ASSERT_EQ(chdir(Host("veldrak").c_str()), 0);
    std::string reason;
    ASSERT_TRUE(dos::InitDrives(reason));
    EXPECT_EQ(dos::CurrentDrive(), 'C');
    EXPECT_EQ(dos::GetDir(), "C:\\");
    EXPECT_EQ(dos::HostPathOf("NL"), std::filesystem::canonical(Host("veldrak/nl")).string());
}

TEST_F(InitDrivesTest, MappedDriveHoldsTheCurrentDirectory) {
    // One mapping is enough to keep the current directory from becoming C:. The drive that holds
    // it becomes current, and the rest of the host path becomes its directory.
    setenv("DOS_DRIVE_D", root_.c_str(), 1);
    ASSERT_EQ(chdir(Host("veldrak/nl").c_str()), 0);
    std::string reason;
    ASSERT_TRUE(dos::InitDrives(reason)) << reason;
    EXPECT_EQ(dos::CurrentDrive(), 'D');
    EXPECT_EQ(dos::GetDir(), "D:\\VELDRAK\\NL");
    EXPECT_EQ(dos::GetDir(3), "C:\\"); // C: is not mapped now
}

TEST_F(InitDrivesTest, CurrentDirectoryOutsideTheDrivesOrNoDosPathFails) {
    // The first directory lies outside drive C:, the second lies on it but its name is no valid
    // DOS name. In the third case the bad mapping is reported although "/" is also on no drive, so
    // it takes precedence.
    struct Case {
        const char* cwd;
        const char* reasonStart;
    } cases[] = {
        {"/", "The current directory / lies on no mapped drive"},
        {"Long Name", "The current directory "},
        {"/", "DOS_DRIVE_Q names no directory: /nonexistent/kem"},
    };
    setenv("DOS_DRIVE_C", root_.c_str(), 1);
    for (const Case& c : cases) {
        // DOS_DRIVE_Q stays set once this runs, so its case must remain last; placed earlier it
        // would replace the reasons expected from the others.
        if (std::string_view(c.reasonStart).rfind("DOS_DRIVE_Q", 0) == 0)
            setenv("DOS_DRIVE_Q", "/nonexistent/kem", 1);
        std::string dir = c.cwd[0] == '/' ? std::string(c.cwd) : Host(c.cwd);
        ASSERT_EQ(chdir(dir.c_str()), 0);
        std::string reason;
        EXPECT_FALSE(dos::InitDrives(reason)) << c.cwd;
        EXPECT_EQ(reason.rfind(c.reasonStart, 0), 0u) << reason;
    }
}

} // namespace

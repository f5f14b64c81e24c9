// Directory search: DOS masks, attribute selection, . and .., sorted entries.
#include "platform/dos_find.h"
#include "platform/run_error.h"
#include "support/scratch_drive.h"

#include <vector>

namespace {

using testsupport::ScratchDrive;

// Compares DOS directory searches with a scratch drive whose host files differ in case, name
// length and permissions. The fixture tests start from the same tree, and Search turns a whole
// FindFirst and FindNext run into strings that can be compared in one step. Later tests add
// symbolic links to that tree or look at the record's own fields. The mask rules are also checked
// on their own at the end, with no drive behind them.
class DosFindTest : public ScratchDrive {
  protected:
    void SetUp() override {
        ScratchDrive::SetUp();
        WriteHost("b.txt", "bb");
        WriteHost("A.TXT", "a");
        WriteHost("readme", "");
        // Twelve characters before the dot do not fit 8.3, so no expected list below holds this
        // file.
        WriteHost("longfilename.txt", "");
        MakeHostDir("sub");
        WriteHost("sub/x.bin", "");
        MakeHostDir("ro");
        // The missing write bits show up as the read-only bit: RO is listed as 11, directory 10
        // plus read-only 01.
        ChmodHost("ro", 0555);
    }

    // "NAME:attr" for every entry a search returns.
    static std::vector<std::string> Search(const char* mask, uint16_t attributes) {
        std::vector<std::string> found;
        dos::SearchRec rec;
        // Any non-zero code ends the loop, so a failed search and one without matches both give an
        // empty list.
        for (int r = dos::FindFirst(mask, attributes, rec); r == 0; r = dos::FindNext(rec)) {
            char attr[4];
            snprintf(attr, sizeof attr, "%02X", rec.Attr);
            found.push_back(rec.Name + ":" + attr);
        }
        return found;
    }
};

using Names = std::vector<std::string>;

TEST_F(DosFindTest, MasksAndAttributesSelectSortedEntries) {
    // Plain files come back even for attributes 0, while directories, . and .. need DirectoryAttr.
    // In RO the . entry has RO's own 11, but .. describes the writable root and has 10.
    struct Case {
        const char* mask;
        uint16_t attributes;
        Names expected;
    } cases[] = {
        {"*.*", 0, {"A.TXT:20", "B.TXT:20", "README:20"}},
        {"*.*", dos::DirectoryAttr, {"A.TXT:20", "B.TXT:20", "README:20", "RO:11", "SUB:10"}},
        {"*.*", dos::AnyFileAttr, {"A.TXT:20", "B.TXT:20", "README:20", "RO:11", "SUB:10"}},
        {"*.TXT", 0, {"A.TXT:20", "B.TXT:20"}},
        {"?.txt", 0, {"A.TXT:20", "B.TXT:20"}},
        {"*", dos::DirectoryAttr, {"README:20", "RO:11", "SUB:10"}},
        {"B*.*", 0, {"B.TXT:20"}},
        {"README", 0, {"README:20"}},
        {"SUB\\*.*", dos::DirectoryAttr, {".:10", "..:10", "X.BIN:20"}},
        {"SUB\\*.*", 0, {"X.BIN:20"}},
        {"SUB\\*.BIN", dos::DirectoryAttr, {"X.BIN:20"}},
        {"C:\\SUB\\*", dos::DirectoryAttr, {".:10", "..:10"}},
        {"RO\\*.*", dos::DirectoryAttr, {".:11", "..:10"}},
        {"*.BIN", 0, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Search(c.mask, c.attributes), c.expected) << c.mask;
}

TEST_F(DosFindTest, LinksOutOfTheDriveAreNotListed) {
    namespace fs = std::filesystem;
    const testsupport::ScopedScratchDir scratch("find-out");
    const std::string& outside = scratch.Path;
    ASSERT_FALSE(outside.empty());
    testsupport::WriteFile(outside + "/f.txt", "f");
    // These three lead out of the drive, the last to a target that does not exist.
    fs::create_directory_symlink(outside, Host("sub/out"));
    fs::create_symlink(outside + "/f.txt", Host("sub/leak.txt"));
    fs::create_symlink(outside + "/gone.txt", Host("sub/gone.txt"));
    // Both remaining links resolve inside the drive and are listed with their target's attributes,
    // 20 for the file and 10 for the directory.
    fs::create_symlink("x.bin", Host("sub/alias.bin"));
    fs::create_directory_symlink("..", Host("sub/up"));
    EXPECT_EQ(Search("SUB\\*.*", dos::DirectoryAttr),
              (Names{".:10", "..:10", "ALIAS.BIN:20", "UP:10", "X.BIN:20"}));
}

TEST_F(DosFindTest, SearchResultsAndRecordFields) {
    dos::SearchRec rec;
    // A missing directory and a directory without a match have different codes.
    EXPECT_EQ(dos::FindFirst("NODIR\\*.*", 0, rec), dos::ErrPathNotFound);
    EXPECT_EQ(dos::FindFirst("*.XYZ", 0, rec), dos::ErrNoMoreFiles);
    ASSERT_EQ(dos::FindFirst("B.TXT", dos::AnyFileAttr, rec), 0);
    EXPECT_EQ(rec.Name, "B.TXT");
    EXPECT_EQ(rec.Size, 2);
    uint32_t time = 0;
    ASSERT_EQ(dos::GetFTime("B.TXT", time), 0);
    EXPECT_EQ(rec.Time, time);
    // The mask has no wildcard, so one entry is all there is; the repeated call checks that a
    // finished search stays finished.
    EXPECT_EQ(dos::FindNext(rec), dos::ErrNoMoreFiles);
    EXPECT_EQ(dos::FindNext(rec), dos::ErrNoMoreFiles);
}

TEST(MatchesMask, FollowsDosRules) {
    // *.* takes names without a dot too, but a lone * does not take an extension. Further
    // characters may follow a star, as in *N.PRG for MAIN.PRG.
    struct Case {
        const char* name;
        const char* mask;
        bool matches;
    } cases[] = {
        {"A.TXT", "*.*", true},
        {"README", "*.*", true},
        {"README", "*", true},
        {"A.TXT", "*", false},
        {"A.TXT", "?.TXT", true},
        {"AB.TXT", "?.TXT", false},
        {"AB.TXT", "A?.T?T", true},
        {"a.txt", "A.TXT", true},
        {"MAIN.PRG", "M*.P*", true},
        {"MAIN.PRG", "*N.PRG", true},
        {".", "*.*", true},
        {"..", "*.*", true},
        {"..", "?", false},
        {"VELDRAK.EXE", "VELDRAK.EXE", true},
        {"VELDRAK.EX", "VELDRAK.EXE", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dos::MatchesMask(c.name, c.mask), c.matches) << c.name << " " << c.mask;
}

} // namespace

// Commands of one installation that meet on one base name, in-process on packages made by
// jlha: a backup never falls on a file the installation installs or names, nor on another
// backup of it, nor on the installer's own files; a file saved by copy and then replaced
// gets its new contents. Each package is run once to success and once with its last member
// damaged, and the whole tree (contents, modes, times) is compared with the one expected:
// installed as planned, or as before.
#include "package_tree.h"

#include "platform/fault_injection.h"
#include "support/tree_snapshot.h"

#include <sys/time.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <set>

namespace drivertest {
namespace {

using testsupport::EntryState;
using testsupport::TreeSnapshot;

const std::string Header = "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n";
const std::string Catalog = Header + "X.DOC,x\r\n";
const std::string CatalogEntry = "[Module-1]\r\nCatalog0=NL:MU-DOC.CAT:A.DOC,the a document\r\n";

constexpr time_t TreeTime = 802008000;    // 1995-06-01
constexpr time_t PackageTime = 981173106; // 2001-02-03, an even second as DOS keeps it

// What a file of the installed tree holds and where its state comes from.
enum class Source {
    Member,  // installed from the package: its contents, the member's time
    Renamed, // a file of the tree under its backup name (renamed or copied): its state exactly
    Edited,  // changed in place or saved by copy: the contents; its time is the run's
    Removed, // a file of the tree that the installation deletes
};

struct Expected {
    std::string Name; // relative, with slashes
    Source From;
    std::string Content; // Member, Edited
    std::string Before;  // Renamed: the file's name in the tree before
};

struct Row {
    std::string Name;
    Files Tree;          // files of the tree before, relative, with slashes
    std::string Modules; // the descriptor's modules before the last one
    Files Members;       // their files
    std::vector<Expected> Installed;
    std::string Refusal; // the pre-check's error line when the package is refused
};

void PrintTo(const Row& row, std::ostream* out) {
    *out << row.Name;
}

std::string AddModule(int n, const std::string& name, const std::string& type) {
    return "[Module-" + std::to_string(n) + "]\r\nName=" + name + "\r\nType=" + type +
           "\r\nAction=ADD\r\n";
}

std::string ReplaceModule(int n, const std::string& name, const std::string& type) {
    return "[Module-" + std::to_string(n) + "]\r\nName=" + name + "\r\nType=" + type +
           "\r\nAction=REPLACE\r\n";
}

std::string Refused(const std::string& path) {
    return "ERROR - Destination file " + path + " is a file of the installer";
}

const std::vector<Row> Rows = {
    {"CatalogEditThenAddOfItsBackupName",
     {{"NL/MU-DOC.CAT", Catalog}},
     CatalogEntry + AddModule(2, "MU-DOC.BAK", "DOC"),
     {{"MU-DOC.BAK", "a document named like a backup"}},
     {{"NL/MU-DOC.CAT", Source::Edited, Catalog + "A.DOC,the a document\r\n", ""},
      {"NL/MU-DOC.BU0", Source::Renamed, "", "NL/MU-DOC.CAT"},
      {"NL/MU-DOC.BAK", Source::Member, "a document named like a backup", ""}},
     ""},
    {"ReplaceThenAddOfItsBackupName",
     {{"NL/X.TXT", "old x"}},
     ReplaceModule(1, "X.TXT", "TXT") + AddModule(2, "X.BAK", "TXT"),
     {{"X.TXT", "new x"}, {"X.BAK", "a text named like a backup"}},
     {{"NL/X.TXT", Source::Member, "new x", ""},
      {"NL/X.BU0", Source::Renamed, "", "NL/X.TXT"},
      {"NL/X.BAK", Source::Member, "a text named like a backup", ""}},
     ""},
    {"AddOfABackupNameThenReplace",
     {{"NL/X.TXT", "old x"}},
     AddModule(1, "X.BAK", "TXT") + ReplaceModule(2, "X.TXT", "TXT"),
     {{"X.BAK", "a text named like a backup"}, {"X.TXT", "new x"}},
     {{"NL/X.TXT", Source::Member, "new x", ""},
      {"NL/X.BU0", Source::Renamed, "", "NL/X.TXT"},
      {"NL/X.BAK", Source::Member, "a text named like a backup", ""}},
     ""},
    {"ReplaceOfTwoBackupNamesInTheTree",
     {{"NL/X.BAK", "old bak"}, {"NL/X.BU0", "old bu0"}},
     ReplaceModule(1, "X.BAK", "TXT") + ReplaceModule(2, "X.BU0", "TXT"),
     {{"X.BAK", "new bak"}, {"X.BU0", "new bu0"}},
     {{"NL/X.BAK", Source::Member, "new bak", ""},
      {"NL/X.BU0", Source::Member, "new bu0", ""},
      {"NL/X.BU1", Source::Renamed, "", "NL/X.BAK"},
      {"NL/X.BU2", Source::Renamed, "", "NL/X.BU0"}},
     ""},
    {"CatalogEditThenReplaceOfTheCatalog",
     {{"NL/MU-DOC.CAT", Catalog}},
     CatalogEntry + ReplaceModule(2, "MU-DOC.CAT", "DOC"),
     {{"MU-DOC.CAT", Header + "NEW.DOC,the new catalog\r\n"}},
     {{"NL/MU-DOC.CAT", Source::Member, Header + "NEW.DOC,the new catalog\r\n", ""},
      {"NL/MU-DOC.BAK", Source::Renamed, "", "NL/MU-DOC.CAT"}},
     ""},
    {"AppendThenReplace",
     {{"NL/OUTPUT/L.INI", "[Old]\r\n"}},
     "[Module-1]\r\nName=A.INI\r\nType=INI\r\nAction=APPEND\r\nNewName=L.INI\r\n" +
         ReplaceModule(2, "L.INI", "INI"),
     {{"A.INI", "[Appended]\r\n"}, {"L.INI", "[New]\r\n"}},
     {{"NL/OUTPUT/L.INI", Source::Member, "[New]\r\n", ""},
      {"NL/OUTPUT/L.BAK", Source::Renamed, "", "NL/OUTPUT/L.INI"}},
     ""},
    {"AddOfACompiledProgramThenAVtxModule",
     {{"NL/OUTPUT/CODE/OLD.BIN", "compiled before"}},
     "[Module-1]\r\nName=X.BIN\r\nAction=ADD\r\nNewName=#VeldrakLanguage!\\OUTPUT\\CODE\\X."
     "BIN\r\n" +
         AddModule(2, "R.VTX", "VTX"),
     {{"X.BIN", "compiled by the package"}, {"R.VTX", "a vtx program"}},
     {{"NL/OUTPUT/CODE/X.BIN", Source::Member, "compiled by the package", ""},
      {"NL/OUTPUT/R.VTX", Source::Member, "a vtx program", ""},
      {"NL/OUTPUT/CODE/OLD.BIN", Source::Removed, "", ""}},
     ""},
    {"AddOfTheUndoJournal",
     {},
     AddModule(1, "KEM.UND", "DEFAULT"),
     {{"KEM.UND", "not a journal"}},
     {},
     Refused("C:\\KEM.UND")},
    {"AddOfTheConfigurationFile",
     {},
     AddModule(1, "KEM.INI", "DEFAULT"),
     {{"KEM.INI", "[Veldrak]\r\nVersion=2.3A\r\n"}},
     {},
     Refused("C:\\KEM.INI")},
    {"AddOfTheLogFile",
     {},
     AddModule(1, "KEM.LOG", "DEFAULT"),
     {{"KEM.LOG", "not a log"}},
     {},
     Refused("C:\\KEM.LOG")},
    {"ReplaceOfTheRecordFile",
     {{"PKGS.LST", "19960101 120000        OLD.LZH an old package\r\n"}},
     ReplaceModule(1, "PKGS.LST", "DEFAULT"),
     {{"PKGS.LST", "not a record"}},
     {},
     Refused("C:\\PKGS.LST")},
};

const std::set<std::string> NotCompared = {"KEM.LOG", "PKGS.LST", "PKG"};

class InstallationPlanTest : public PackageTreeTest {
  protected:
    void SetUp() override {
        PackageTreeTest::SetUp();
        MakeHostDir("NL/OUTPUT");
    }

    // The tree, the package P.LZH (its last module adds LAST.TXT, damaged when asked) and
    // the snapshot of the tree before.
    void Prepare(const Row& row, bool damaged) {
        for (const auto& [name, content] : row.Tree)
            WriteHost(name, content);
        for (const auto& [name, content] : row.Tree) {
            const struct timeval times[2] = {{TreeTime, 0}, {TreeTime, 0}};
            ASSERT_EQ(utimes(Host(name).c_str(), times), 0);
        }
        Files files = {{"P.INI", "[Package]\r\nName=Plan\r\nVersion=1.0\r\n[Veldrak]\r\n"
                                 "Version=3.0B\r\nLanguage=NL\r\n" +
                                     row.Modules +
                                     "[Module-99]\r\nName=LAST.TXT\r\nAction=ADD\r\n"}};
        files.insert(files.end(), row.Members.begin(), row.Members.end());
        files.emplace_back("LAST.TXT", "the last module");
        MakePackage("P.LZH", files, PackageTime);
        if (damaged) {
            std::string archive = ReadHost("PKG/P.LZH");
            DamageMemberCrc(archive, "LAST.TXT");
            WriteHost("PKG/P.LZH", archive);
        }
        Before = Snapshot();
    }

    TreeSnapshot Snapshot() const { return testsupport::TakeTreeSnapshot(root_, NotCompared); }

    // One run with every question answered yes; the screen lines, then those of the log.
    Lines Install() {
        Configure("P.LZH", "LogFile1=C:\\KEM.LOG\r\nLogFile2=C:\\PKGS.LST\r\n");
        fs::remove(Host("KEM.LOG"));
        dos::SetKeyboardInput("\r\r\r");
        EXPECT_EQ(RunKem(), 0);
        Lines lines = Screen();
        const std::string log = ReadHost("KEM.LOG");
        for (size_t from = 0, end; (end = log.find("\r\n", from)) != std::string::npos;
             from = end + 2)
            lines.push_back(log.substr(from, end - from));
        return lines;
    }

    // The tree after a successful run of the row.
    TreeSnapshot InstalledTree(const Row& row, const TreeSnapshot& actual) const {
        TreeSnapshot tree = Before;
        const unsigned mode = Before.at("VELDRAK.EXE").Mode;
        const auto member = [&](const std::string& content) {
            return EntryState{'f', mode, int64_t{PackageTime} * 1000000000, content};
        };
        for (const Expected& file : row.Installed) {
            switch (file.From) {
            case Source::Member:
                tree[file.Name] = member(file.Content);
                break;
            case Source::Renamed:
                tree[file.Name] = Before.at(file.Before);
                break;
            case Source::Edited:
                tree[file.Name] = member(file.Content);
                TakeTime(tree, actual, file.Name);
                break;
            case Source::Removed:
                tree.erase(file.Name);
                break;
            }
        }
        for (const auto& file : row.Installed)
            if (file.From == Source::Renamed &&
                std::none_of(row.Installed.begin(), row.Installed.end(),
                             [&](const Expected& e) { return e.Name == file.Before; }))
                tree.erase(file.Before);
        tree["LAST.TXT"] = member("the last module");
        return tree;
    }

    // The file's time in the expected tree taken from the actual one.
    static void TakeTime(TreeSnapshot& expected, const TreeSnapshot& actual,
                         const std::string& name) {
        if (actual.count(name) != 0 && expected.count(name) != 0)
            expected[name].MtimeNs = actual.at(name).MtimeNs;
    }

    static bool Has(const Lines& lines, const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    TreeSnapshot Before;
};

class InstallationPlanTableTest : public InstallationPlanTest,
                                  public testing::WithParamInterface<std::tuple<Row, bool>> {};

TEST_P(InstallationPlanTableTest, TheTreeIsAsPlannedOrAsBefore) {
    const auto& [row, damaged] = GetParam();
    Prepare(row, damaged);
    const Lines screen = Install();
    const TreeSnapshot after = Snapshot();
    TreeSnapshot expected = Before;
    if (!row.Refusal.empty()) {
        EXPECT_TRUE(Has(screen, row.Refusal)) << testing::PrintToString(screen);
        EXPECT_FALSE(Has(screen, "Installation done"));
    } else if (damaged) {
        EXPECT_TRUE(Has(screen, "Installation terminated and undone"))
            << testing::PrintToString(screen);
    } else {
        EXPECT_TRUE(Has(screen, "Installation done")) << testing::PrintToString(screen);
        expected = InstalledTree(row, after);
    }
    EXPECT_EQ(testsupport::Differences(after, expected), Lines{});
    EXPECT_FALSE(HostExists("KEM.UND"));
}

INSTANTIATE_TEST_SUITE_P(Rows, InstallationPlanTableTest,
                         testing::Combine(testing::ValuesIn(Rows), testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<Row, bool>>& info) {
                             return std::get<0>(info.param).Name +
                                    (std::get<1>(info.param) ? "_DamagedLastMember" : "_Installed");
                         });

// Twelve files of one base name replaced: the eleven backup names run out, and the
// pre-check refuses the package before an old backup of that name is deleted.
TEST_F(InstallationPlanTest, TheTwelfthBackupOfABaseNameIsRefusedBeforeAnythingChanges) {
    Row row{"Twelve", {{"NL/Z.BAK", "an old backup"}}, "", {}, {}, ""};
    for (int n = 1; n <= 12; ++n) {
        const std::string name = "Z.A" + std::string(n < 10 ? "0" : "") + std::to_string(n);
        row.Tree.emplace_back("NL/" + name, "old " + name);
        row.Modules += ReplaceModule(n, name, "TXT");
        row.Members.emplace_back(name, "new " + name);
    }
    Prepare(row, false);
    const Lines screen = Install();
    EXPECT_TRUE(Has(screen, "ERROR - Cannot create backup of file C:\\NL\\Z.A12"))
        << testing::PrintToString(screen);
    EXPECT_FALSE(Has(screen, "Installation done"));
    EXPECT_EQ(testsupport::Differences(Snapshot(), Before), Lines{});
}

// The process killed with SIGKILL before each change of a row's installation in turn: the
// next run undoes it from the journal, every file comes back from its backup, and that run
// goes on as usual (here it is declined).
class InstallationPlanKillTest : public InstallationPlanTest,
                                 public testing::WithParamInterface<Row> {};

TEST_P(InstallationPlanKillTest, AKillAtAnyChangeIsUndoneByTheNextRun) {
    const Row& row = GetParam();
    Prepare(row, false);
    testsupport::ScopedScratchDir saved("driver-plan-saved");
    ASSERT_EQ(std::system(("cp -a '" + root_ + "/.' '" + saved.Path + "/'").c_str()), 0);
    const auto restore = [&] {
        for (const auto& entry : fs::directory_iterator(root_))
            fs::remove_all(entry.path());
        ASSERT_EQ(std::system(("cp -a '" + saved.Path + "/.' '" + root_ + "/'").c_str()), 0);
    };
    int killed = 0;
    for (int n = 1;; ++n) {
        SCOPED_TRACE("killed at change " + std::to_string(n));
        ASSERT_LT(n, 100);
        Configure("P.LZH", "LogFile1=C:\\KEM.LOG\r\nLogFile2=C:\\PKGS.LST\r\n");
        const int status = RunKilledAtChange(n);
        ASSERT_NE(status, -1);
        if (!WIFSIGNALED(status))
            break; // the change numbers are used up
        if (!HostExists("KEM.UND")) {
            restore(); // killed after the package's commit
            continue;
        }
        ++killed;
        Configure("P.LZH");
        dos::SetKeyboardInput("N\r\r");
        EXPECT_EQ(RunKem(), 0);
        Capture.TakeAll();
        const TreeSnapshot after = Snapshot();
        TreeSnapshot expected = Before;
        // Compiled programs that the clean-up deleted are not restored.
        for (const Expected& file : row.Installed)
            if (file.From == Source::Removed && after.count(file.Name) == 0)
                expected.erase(file.Name);
        EXPECT_EQ(testsupport::Differences(after, expected), Lines{});
        if (HasFailure())
            break;
        restore();
    }
    EXPECT_GT(killed, 5);
}

std::vector<Row> InstallingRows() {
    std::vector<Row> rows;
    std::copy_if(Rows.begin(), Rows.end(), std::back_inserter(rows),
                 [](const Row& row) { return row.Refusal.empty(); });
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Rows, InstallationPlanKillTest, testing::ValuesIn(InstallingRows()),
                         [](const testing::TestParamInfo<Row>& info) { return info.param.Name; });

} // namespace
} // namespace drivertest

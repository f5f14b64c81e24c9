// Packages that register their files with Veldrak, run in-process on the tree and the
// packages of tests/e2e/fixtures/catalogs (CR LF line ends given to the fixture's LF
// files): the catalogs and the script as expected after both, and a failure at every
// change, a break at every change and a full disk at many points of each installation,
// each leaving the Veldrak tree byte-identical, with its modes and modification times.
#include "package_tree.h"

#include "platform/fault_injection.h"
#include "support/tree_snapshot.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>

namespace drivertest {
namespace {

using Tree = testsupport::TreeSnapshot;

const std::string Fixtures = KEM_SOURCE_DIR "/tests/e2e/fixtures/catalogs";

// The text of a fixture file with CR LF line ends.
std::string FixtureText(const std::string& relative) {
    std::string text;
    for (const char c : testsupport::ReadFile(Fixtures + "/" + relative)) {
        if (c == '\n')
            text += '\r';
        text += c;
    }
    return text;
}

// The files of a fixture directory, by their paths relative to it.
std::vector<std::string> FixtureFiles(const std::string& directory) {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(Fixtures + "/" + directory)) {
        if (entry.is_regular_file())
            files.push_back(fs::relative(entry.path(), Fixtures + "/" + directory).string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// A time before the members of the packages, given to the tree's files.
constexpr time_t TreeTime = 802008000;    // 1995-06-01
constexpr time_t PackageTime = 981173106; // 2001-02-03

class CatalogPackagesTest : public PackageTreeTest {
  protected:
    void SetUp() override {
        PackageTreeTest::SetUp();
        for (const std::string& file : FixtureFiles("tree")) {
            WriteHost("VELDRAK/" + file, FixtureText("tree/" + file));
            // Half a second past: a time that DOS's two seconds cannot hold.
            const struct timeval times[2] = {{TreeTime, 500000}, {TreeTime, 500000}};
            ASSERT_EQ(utimes(Host("VELDRAK/" + file).c_str(), times), 0);
        }
        // README.TXT, the last module's file, first; as in the whole-program script.
        MakeFixturePackage("CATS", {"README.TXT", "CATS.INI", "SALES.VTX", "CARS.DBF", "TOOL.PRG"});
        MakeFixturePackage("SELECT", {"SELECT.INI", "SEL-NEW.TXT", "SOR-NEW.TXT"});
    }

    void MakeFixturePackage(const std::string& name, const std::vector<std::string>& members) {
        Files files;
        for (const std::string& member : members)
            files.emplace_back(member, FixtureText(name + "/" + member));
        MakePackage(name + ".LZH", files, PackageTime);
    }

    // The program started in C:\VELDRAK for the packages; the screen lines.
    Lines RunIn(const std::string& packages, std::unique_ptr<dos::KeySource> keys) {
        Configure(packages);
        fs::rename(Host("KEM.INI"), Host("VELDRAK/KEM.INI"));
        dos::SetKeySource(std::move(keys));
        EXPECT_EQ(dos::ChDir("C:\\VELDRAK"), 0);
        exitCode_ = RunKem();
        return Screen();
    }

    // The Veldrak tree, file by file, the consumed configuration left out.
    Tree Snapshot() const { return testsupport::TakeTreeSnapshot(Host("VELDRAK"), {"KEM.INI"}); }

    int exitCode_ = 0;
};

bool Has(const Lines& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST_F(CatalogPackagesTest, TheCatalogsAndTheScriptReadAsExpected) {
    const Lines lines = RunIn("CATS.LZH,SELECT.LZH", std::make_unique<HookedKeys>("\r\r", [] {}));
    EXPECT_EQ(exitCode_, 0);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Installation done"), 2);
    for (const std::string& file : FixtureFiles("expected")) {
        SCOPED_TRACE(file);
        EXPECT_EQ(FileLines(ReadHost("VELDRAK/" + file)),
                  FileLines(FixtureText("expected/" + file)));
    }
    for (const char* binary : {"BIN/SALES.BIN", "BIN/STOCK.BIN", "LISTS/LIST.BIN"})
        EXPECT_FALSE(HostExists(std::string("VELDRAK/NL/OUTPUT/") + binary)) << binary;
    for (const char* binary : {"TOP.BIN", "BIN/DEEP/OLD.BIN"})
        EXPECT_TRUE(HostExists(std::string("VELDRAK/NL/OUTPUT/") + binary)) << binary;
}

// One installation and one way of making its changes fail.
struct Sweep {
    const char* Package;
    const char* LastCatalogEdit; // the line of the installation's last catalog edit
    const char* Fault;
    std::function<void(int)> Arm; // arms the fault at the step given
    int First;
    int Step;
};

void PrintTo(const Sweep& sweep, std::ostream* out) {
    *out << sweep.Package << ", " << sweep.Fault;
}

const char* const CatsLastEdit = "Add entry to catalog file C:\\VELDRAK\\NL\\XANTO.CAT at >xtools";
const char* const SelectLastEdit = "Add entry to catalog file C:\\VELDRAK\\NL\\MU-SOR-1.CAT at >";
const auto FailChange = [](int n) { dos::FailChangeNumber(n); };
const auto BreakAtChange = [](int n) { dos::BreakAtChange(n); };
const auto DiskFull = [](int n) { dos::DiskFullAfter(n); };

class CatalogFaultTest : public CatalogPackagesTest, public testing::WithParamInterface<Sweep> {};

// Whichever change of the installation fails, runs into a break or a full disk, the tree
// is as before, byte for byte, modes and times: also when it happens after the last catalog edit.
// The compiled programs the clean-up deleted are the one change an undo cannot take back.
TEST_P(CatalogFaultTest, AFailureAnywhereLeavesEveryCatalogAndTheScriptAsBefore) {
    const Sweep& sweep = GetParam();
    const Tree before = Snapshot();
    int afterLastEdit = 0;
    int cases = 0;
    for (int n = sweep.First;; n += sweep.Step) {
        SCOPED_TRACE(std::to_string(n));
        const Lines lines =
            RunIn(sweep.Package, std::make_unique<HookedKeys>("\r\r\r", [&sweep, n] {
                      dos::ResetFaults();
                      sweep.Arm(n);
                  }));
        dos::ResetFaults();
        if (Has(lines, "Installation done"))
            break;
        ++cases;
        EXPECT_TRUE(Has(lines, "Installation terminated and undone") || exitCode_ != 0);
        if (Has(lines, sweep.LastCatalogEdit))
            ++afterLastEdit;
        Tree after = Snapshot();
        Tree expected = before;
        if (Has(lines, "Deleting VTX binaries in C:\\VELDRAK\\NL\\OUTPUT\\")) {
            for (const char* gone : {"BIN/SALES.BIN", "BIN/STOCK.BIN", "LISTS/LIST.BIN"}) {
                after.erase(std::string("NL/OUTPUT/") + gone);
                expected.erase(std::string("NL/OUTPUT/") + gone);
            }
        }
        EXPECT_EQ(testsupport::Differences(after, expected), Lines{});
        if (HasFailure())
            return;
        ASSERT_LT(n, 100000);
    }
    std::printf("[ fault injection ] %s, %s: %d points, %d after the last catalog edit\n",
                sweep.Package, sweep.Fault, cases, afterLastEdit);
    EXPECT_GT(afterLastEdit, 0);
}

INSTANTIATE_TEST_SUITE_P(
    EveryChange, CatalogFaultTest,
    testing::Values(Sweep{"CATS.LZH", CatsLastEdit, "failing change", FailChange, 1, 1},
                    Sweep{"CATS.LZH", CatsLastEdit, "break at change", BreakAtChange, 1, 1},
                    Sweep{"CATS.LZH", CatsLastEdit, "disk full", DiskFull, 0, 97},
                    Sweep{"SELECT.LZH", SelectLastEdit, "failing change", FailChange, 1, 1},
                    Sweep{"SELECT.LZH", SelectLastEdit, "break at change", BreakAtChange, 1, 1},
                    Sweep{"SELECT.LZH", SelectLastEdit, "disk full", DiskFull, 0, 13}));

} // namespace
} // namespace drivertest

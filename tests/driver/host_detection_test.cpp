// Host product detection: VELDRAK.EXE, the language directories, the configured language,
// and the Debug line.
#include "driver/host_detection.h"

#include "descriptor/descriptor_fixture.h"
#include "driver/driver_state.h"
#include "engine/file_primitives.h"
#include "support/package_fixture.h"

namespace {

// Each test builds a host tree, lets Start write and read a KEM.INI there, then calls Detect and
// checks run_ and the printed lines. Start has to come before Detect, because detection compares
// the tree with the configuration that Start puts into run_.
class HostDetectionTest : public DescriptorTest {
  protected:
    // The configuration written by Start names this directory as SourceDir and A.LZH in Files, so
    // the package is placed before any test reads it.
    void SetUp() override {
        DescriptorTest::SetUp();
        MakeHostDir("VELDRAK/PKG");
        testsupport::PlacePackageA(Host("VELDRAK/PKG"));
    }
    // The start directory C:\VELDRAK (or the root) with the given configuration read.
    void Start(const std::string& veldrak, const std::string& dir = "VELDRAK") {
        std::string dos = dir.empty() ? "C:\\" : "C:\\" + dir + "\\";
        ASSERT_EQ(ChangeDirectory(Installation, dos), Outcome::Success);
        WriteHost(dir + "/KEM.INI", "[Veldrak]\r\n" + veldrak +
                                        "[Quom]\r\nFormat=1\r\nSourceDir=C:\\VELDRAK\\PKG\\\r\n"
                                        "Files=A.LZH\r\n");
        ReadConfiguration(Installation, "KEM", run_->Config, run_->Flags);
        ASSERT_FALSE(run_->Flags.ErrorReported);
        // Takes away what reading the configuration printed, so that the next Lines() holds the
        // output of detection alone.
        Lines();
    }
    // Host detection for a run started in the directory.
    void Detect(std::string_view startDirectory) {
        run_->StartDirectory = startDirectory;
        DetectHost(*run_);
    }

    // A fresh run state, as a new run has.
    void InitToolConfig() { run_ = std::make_unique<RunState>(); }

    // Replaced as a whole between table cases, so no flag, configuration or host data of one case
    // reaches the next.
    std::unique_ptr<RunState> run_ = std::make_unique<RunState>();
};

// Directory names match in either case (gb counts as GB), and FR adds no bit to the language set.
// The start directory comes without a closing backslash and is stored with one.
TEST_F(HostDetectionTest, FindsVeldrakItsVersionAndLanguages) {
    WriteHost("VELDRAK/VELDRAK.EXE", "MZ");
    MakeHostDir("VELDRAK/NL");
    MakeHostDir("VELDRAK/gb");
    MakeHostDir("VELDRAK/FR");
    Start("Version=3.0A-P2\r\nLanguage=GB\r\n");
    // Set to something other than Declined, so the last check proves that detection itself writes
    // the status.
    run_->PackageStatus = PackageOutcome::AlreadyInstalled;
    Detect("C:\\VELDRAK");
    EXPECT_FALSE(run_->Flags.ErrorReported);
    EXPECT_EQ(Lines(), std::vector<std::string>{});
    EXPECT_EQ(run_->Host.Directory, "C:\\VELDRAK\\");
    EXPECT_EQ(run_->Host.Version, 4);
    EXPECT_EQ(run_->Host.Patch, (PatchConstraint{2, PatchRelation::Exactly}));
    EXPECT_EQ(run_->Host.Languages, SetBit(2) | SetBit(3));
    EXPECT_EQ(run_->PackageStatus, PackageOutcome::Declined);
}

// The cases follow the order program, any language, configured language, and each one passes the
// steps before the one it fails. A directory named VELDRAK.EXE does not count as the program, nor
// a plain file GB as a language.
TEST_F(HostDetectionTest, EveryFailureHasItsLine) {
    struct Case {
        const char* label;
        bool program;      // VELDRAK.EXE is a file
        bool programDir;   // VELDRAK.EXE is a directory
        const char* dirs;  // language directories, blank-separated
        const char* files; // plain files
        const char* language;
        const char* line;
    } cases[] = {
        {"no program", false, false, "NL", "", "NL", "ERROR - No VELDRAK found in C:\\VELDRAK"},
        {"program is a directory", false, true, "NL", "", "NL",
         "ERROR - No VELDRAK found in C:\\VELDRAK"},
        {"no languages", true, false, "", "", "NL",
         "ERROR - VELDRAK in C:\\VELDRAK\\ does not support any languages"},
        {"a file GB is no language", true, false, "", "GB", "GB",
         "ERROR - VELDRAK in C:\\VELDRAK\\ does not support any languages"},
        {"language not installed", true, false, "NL GB", "", "D",
         "ERROR - VELDRAK in C:\\VELDRAK\\ does not support language specified in KEM.INI"},
        {"GB only a file", true, false, "NL", "GB", "GB",
         "ERROR - VELDRAK in C:\\VELDRAK\\ does not support language specified in KEM.INI"},
    };
    for (const Case& c : cases) {
        // Removes the program and languages of the previous case; PKG goes too, so the package is
        // placed again as in SetUp.
        std::filesystem::remove_all(Host("VELDRAK"));
        MakeHostDir("VELDRAK/PKG");
        testsupport::PlacePackageA(Host("VELDRAK/PKG"));
        if (c.program)
            WriteHost("VELDRAK/VELDRAK.EXE", "MZ");
        if (c.programDir)
            MakeHostDir("VELDRAK/VELDRAK.EXE");
        // Extraction with >> splits at blanks: "NL GB" makes two directories, and an empty string
        // makes none.
        std::istringstream dirs(c.dirs), files(c.files);
        for (std::string d; dirs >> d;)
            MakeHostDir("VELDRAK/" + d);
        for (std::string f; files >> f;)
            WriteHost("VELDRAK/" + f, "x");
        // Has to precede Start, which asserts that no error is reported, while the previous case
        // ended with ErrorReported set.
        InitToolConfig();
        run_->Flags.ErrorReported = false;
        Start(std::string("Version=3.0B\r\nLanguage=") + c.language + "\r\n");
        Detect("C:\\VELDRAK");
        EXPECT_TRUE(run_->Flags.ErrorReported) << c.label;
        EXPECT_EQ(Lines(), std::vector<std::string>{c.line}) << c.label;
    }
}

TEST_F(HostDetectionTest, ARootStartDirectoryKeepsItsOneBackslash) {
    WriteHost("VELDRAK.EXE", "MZ");
    MakeHostDir("D");
    Start("Version=2.3A\r\nLanguage=D\r\n", "");
    Detect("C:\\");
    EXPECT_FALSE(run_->Flags.ErrorReported);
    EXPECT_EQ(run_->Host.Directory, "C:\\");
    EXPECT_EQ(run_->Host.Languages, SetBit(1));
}

// Level 2 is shown as -p2 in lower case; levels 0 and -1 and a version without a level show no
// suffix. Languages come out as GB NL although NL is created first.
TEST_F(HostDetectionTest, TheDebugLineShowsPatchLevelsAboveZeroOnly) {
    WriteHost("VELDRAK/VELDRAK.EXE", "MZ");
    MakeHostDir("VELDRAK/NL");
    MakeHostDir("VELDRAK/GB");
    struct Case {
        const char* version;
        const char* line;
    } cases[] = {
        {"3.0A-P2", "  Veldrak found in C:\\VELDRAK\\, version 3.0A-p2, languages: GB NL"},
        {"3.0B-P0", "  Veldrak found in C:\\VELDRAK\\, version 3.0B, languages: GB NL"},
        {"2.3C-P-1", "  Veldrak found in C:\\VELDRAK\\, version 2.3C, languages: GB NL"},
        {"2.3B", "  Veldrak found in C:\\VELDRAK\\, version 2.3B, languages: GB NL"},
    };
    for (const Case& c : cases) {
        InitToolConfig();
        run_->Flags.Debug = false;
        Start(std::string("Version=") + c.version + "\r\n");
        // Switched on only after Start, so that detection alone runs with Debug set and exactly
        // one line is expected.
        run_->Flags.Debug = true;
        Detect("C:\\VELDRAK");
        EXPECT_FALSE(run_->Flags.ErrorReported) << c.version;
        EXPECT_EQ(Lines(), std::vector<std::string>{c.line}) << c.version;
    }
}

} // namespace

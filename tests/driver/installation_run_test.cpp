// The installation run in-process on packages made by jlha: the lines of an installation
// and of its repetition, the approval question's keys, the refusals, a package planned for
// two languages, the plan that does not fit, and the undo of a run that fails at any change.
#include "driver/installation_run.h"

#include "package_tree.h"

#include "platform/fault_injection.h"
#include "platform/run_error.h"
#include "support/tree_snapshot.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>

namespace drivertest {
namespace {

using Tree = testsupport::TreeSnapshot;
using testsupport::Differences;

const std::string CatalogHeader = "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n";
const std::string Script = "@ECHO OFF\r\nCALC-CRC ..\\NL\\X.TXT    1234  89ABCDEF\r\nECHO done\r\n";

// Modules of the descriptor of the package A.LZH, by what they do.
const std::string AddWithCatalogEntry = "[Module-1]\r\nName=A.TXT\r\nType=DOC\r\nAction=ADD\r\n"
                                        "Catalog0=NL:MU-DOC.CAT:A.DOC,the a document\r\n";
const std::string ReplaceWithCrc = "[Module-2]\r\nName=B.TXT\r\nAction=REPLACE\r\nCrc=\r\n";
const std::string Update = "[Module-3]\r\nName=C.TXT\r\nType=TXT\r\n";
const std::string Append = "[Module-4]\r\nName=D.INI\r\nType=INI\r\nAction=APPEND\r\n"
                           "NewName=SETUP.INI\r\n";

class InstallationRunTest : public PackageTreeTest {
  protected:
    void SetUp() override {
        PackageTreeTest::SetUp();
        WriteHost("B.TXT", "old b");
        WriteHost("NL/OUTPUT/SETUP.INI", "[Old]\r\n");
        WriteHost("NL/MU-DOC.CAT", CatalogHeader + "X.DOC,x\r\n");
        WriteHost("LHA/CRC-NL.BAT", Script);
    }

    // A.LZH with the descriptor A.INI (the header lines and [Veldrak] given, then the
    // modules) and the four module files.
    void MakeDemo(const std::string& modules, const std::string& header = "Version=1.0\r\n",
                  const std::string& host = "Version=3.0B\r\nLanguage=NL\r\n") {
        MakePackage("A.LZH", {{"A.INI", "[Package]\r\nName=Demo\r\n" + header + "[Veldrak]\r\n" +
                                            host + modules},
                              {"A.TXT", "new a"},
                              {"B.TXT", "new b"},
                              {"C.TXT", "new c"},
                              {"D.INI", "[New]\r\n"}});
    }

    // The tool configuration for Veldrak 3.0B in C:\ in the language given.
    void ConfigureLanguage(const std::string& language) {
        WriteHost("KEM.INI",
                  "[Veldrak]\r\nVersion=3.0B\r\nLanguage=" + language +
                      "\r\n[Quom]\r\nFormat=1\r\nSourceDir=C:\\PKG\\\r\nFiles=A.LZH\r\n");
    }

    // Runs with the keys; the lines of the package from its descriptor's reading to the
    // outcome lines, the loop's memory report excluded.
    Lines RunPackage(const std::string& keys, const std::string& language = "NL",
                     int exitCode = 0) {
        ConfigureLanguage(language);
        dos::SetKeyboardInput(keys);
        EXPECT_EQ(RunKem(), exitCode);
        const Lines screen = Screen();
        auto first = std::find(screen.begin(), screen.end(), "Reading installation descriptor");
        auto last = std::adjacent_find(first, screen.end(), [](const auto& a, const auto& b) {
            return a.empty() && b == "InsPs: Free memory N [B]";
        });
        return Lines(first, last);
    }

    // The tree below C:\, without the tool configuration that every run consumes.
    Tree Snapshot() const { return testsupport::TakeTreeSnapshot(root_, {"KEM.INI"}); }
};

TEST_F(InstallationRunTest, InstallsEveryModuleThenFindsThemInstalled) {
    MakeDemo(AddWithCatalogEntry + ReplaceWithCrc + Update,
             "Version=1.0\r\nAuthor=Someone\r\nDate=4 July 1996\r\n");
    const Lines header = {
        "Reading installation descriptor",
        "Message  1010 Demo",
        "Message  1011 1.0",
        "Message  1012 Someone",
        "Message  1013 4 July 1996",
        "",
        "",
        "  Message  1002 Demo, Message     1 1.0Message     0     J",
        "InsP0: Free memory N [B]",
        "Installing in C:\\, language is NL",
        "Change directory to C:\\",
    };
    const Lines closing = {"InsP3: Free memory N [B]", "Set date/time of C:\\PKG\\A.LZH",
                           "Change directory to C:\\PKG", "A.LZHMessage  1006 "};
    Lines expected = header;
    for (const char* line :
         {"InsP1: Free memory N [B]", "Copy file C:\\PKG\\A.LZH>1 to C:\\NL\\A.TXT",
          "Copy file C:\\NL\\MU-DOC.CAT to C:\\NL\\MU-DOC.BAK",
          "Add entry to catalog file C:\\NL\\MU-DOC.CAT at >", "Rename file C:\\B.TXT to C:\\B.BAK",
          "Copy file C:\\PKG\\A.LZH>2 to C:\\B.TXT",
          "Copy file C:\\LHA\\CRC-NL.BAT to C:\\LHA\\CRC-NL.BAK",
          "Add entry to file C:\\LHA\\CRC-NL.BAT", "Copy file C:\\PKG\\A.LZH>3 to C:\\NL\\C.TXT",
          "InsP2: Free memory N [B]", "Installation done"})
        expected.push_back(line);
    expected.insert(expected.end(), closing.begin(), closing.end());
    EXPECT_EQ(RunPackage(""), expected);
    EXPECT_EQ(ReadHost("NL/A.TXT"), "new a");
    EXPECT_EQ(ReadHost("B.TXT"), "new b");
    EXPECT_EQ(ReadHost("B.BAK"), "old b");
    EXPECT_EQ(ReadHost("NL/C.TXT"), "new c");
    EXPECT_EQ(ReadHost("NL/MU-DOC.CAT"), CatalogHeader + "X.DOC,x\r\nA.DOC,the a document\r\n");
    EXPECT_EQ(ReadHost("LHA/CRC-NL.BAT"),
              "@ECHO OFF\r\nCALC-CRC C:\\B.TXT" + std::string(34, ' ') +
                  "2479  8B5E6303\r\nCALC-CRC ..\\NL\\X.TXT    1234  89ABCDEF\r\nECHO done\r\n");

    const Tree installed = Snapshot();
    // Every module is installed already: nothing is executed, the package counts as
    // installed before.
    expected = header;
    for (const char* module : {"A", "B", "C"})
        expected.push_back(std::string("Module ") + module +
                           ".TXT is already installed: installation skipped");
    expected.push_back("Package is already installed");
    expected.insert(expected.end(), closing.begin(), closing.end());
    EXPECT_EQ(RunPackage(""), expected);
    EXPECT_EQ(Differences(Snapshot(), installed), Lines{});
}

// With a package that fits the host: the question in its language, its default answer
// first, only Enter ending it, and N declining.
TEST_F(InstallationRunTest, TheApprovalQuestionTakesTheKeysOfItsLanguage) {
    MakeHostDir("GB");
    MakeDemo(Update, "", "Version=3.0B\r\nLanguage=ALL\r\n");
    const std::string question = "           Message  1002 DemoMessage     0    ";
    struct Case {
        const char* Language;
        std::string Keys;
        const char* Answers; // the default, then every change of the answer in turn
        bool Installs;
    } cases[] = {
        {"NL", "\r", " J", true},
        {"NL", "N\r", " J -> N", false},
        {"NL", "Nj\r", " J -> N -> J", true},
        // Esc, another letter, an extended key (F1) and the answer that holds change nothing.
        {"NL", std::string("n\x1bx\0;N\r", 7), " J -> N", false},
        {"GB", "J\r", " Y", true},
        {"GB", "nY\r", " Y -> N -> Y", true},
        {"GB", "N\r", " Y -> N", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Language) + " " + c.Answers);
        fs::remove_all(Host("NL/C.TXT"));
        fs::remove_all(Host("GB/C.TXT"));
        const Lines lines = RunPackage(c.Keys, c.Language);
        ASSERT_GE(lines.size(), 5u);
        EXPECT_EQ(lines[4], question + c.Answers);
        const bool declined = std::find(lines.begin(), lines.end(),
                                        "User disapproved with installation") != lines.end();
        EXPECT_EQ(declined, !c.Installs);
        EXPECT_EQ(HostExists("NL/C.TXT"), c.Installs);
        EXPECT_EQ(HostExists("GB/C.TXT"), c.Installs);
    }
}

TEST_F(InstallationRunTest, APackageForAnotherVersionOrLanguageOrDeclined) {
    struct Case {
        const char* Host; // the [Veldrak] keys
        const char* Keys;
        Lines Outcome; // the lines after the question (when asked) up to the outcome lines
    } cases[] = {
        {"Version=2.3A\r\n",
         "",
         {"Package is meant for other VELDRAK version(s)", "InsP3: Free memory N [B]",
          "Set date/time of C:\\PKG\\A.LZH", "A.LZHMessage  1005 ", "Message  1007 "}},
        {"Version=3.0B-P2\r\n",
         "",
         {"Package is meant for other VELDRAK version(s)", "InsP3: Free memory N [B]",
          "Set date/time of C:\\PKG\\A.LZH", "A.LZHMessage  1005 ", "Message  1007 "}},
        {"Language=D GB\r\n",
         "",
         {"Package is meant for other VELDRAK language(s)", "InsP3: Free memory N [B]",
          "Set date/time of C:\\PKG\\A.LZH", "A.LZHMessage  1005 ", "Message  1008 "}},
        {"Language=NL\r\n",
         "N\r",
         {"           Message  1002 DemoMessage     0     J -> N",
          "User disapproved with installation", "InsP3: Free memory N [B]",
          "Set date/time of C:\\PKG\\A.LZH", "Delete file C:\\PKG\\A.INI", "A.LZHMessage  1005 "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Host);
        // The descriptor a package for another version leaves differs from the next one's,
        // which would then refuse to overwrite it.
        fs::remove(Host("PKG/A.INI"));
        MakeDemo(Update, "", c.Host);
        const Lines lines = RunPackage(c.Keys);
        Lines expected = {"Reading installation descriptor", "Message  1010 Demo", ""};
        if (*c.Keys != '\0')
            expected.push_back("");
        expected.insert(expected.end(), c.Outcome.begin(), c.Outcome.end());
        EXPECT_EQ(lines, expected);
        EXPECT_FALSE(HostExists("NL/C.TXT"));
    }
}

// The languages both the host and the package have, each planned in turn; the commands of
// both are pre-checked and executed together.
TEST_F(InstallationRunTest, EveryCommonLanguageIsPlannedAndExecutedTogether) {
    MakeHostDir("D");
    MakeHostDir("GB");
    MakeDemo(Update, "", "Language=D NL\r\n");
    const Lines lines = RunPackage("");
    const Lines run(lines.begin() + 5, lines.end() - 3);
    EXPECT_EQ(run, (Lines{"InsP0: Free memory N [B]", "Installing in C:\\, language is D",
                          "Change directory to C:\\", "Installing in C:\\, language is NL",
                          "InsP1: Free memory N [B]", "Copy file C:\\PKG\\A.LZH>3 to C:\\D\\C.TXT",
                          "Copy file C:\\PKG\\A.LZH>3 to C:\\NL\\C.TXT", "InsP2: Free memory N [B]",
                          "Installation done", "InsP3: Free memory N [B]"}));
    EXPECT_FALSE(HostExists("GB/C.TXT"));
}

// The undo records of an installed package are dropped: a run-time error in the next
// package's run does not take it back.
TEST_F(InstallationRunTest, AFinishedPackageIsNotUndoneByALaterFatalError) {
    MakeDemo(Update);
    fs::rename(Host("PKG/A.LZH"), Host("PKG/B.LZH"));
    MakeDemo(AddWithCatalogEntry);
    WriteHost("KEM.INI", "[Veldrak]\r\nVersion=3.0B\r\nLanguage=NL\r\n[Quom]\r\nFormat=1\r\n"
                         "SourceDir=C:\\PKG\\\r\nFiles=A.LZH,B.LZH\r\n");
    // A's question takes Enter; B's question meets a disk read error.
    dos::SetKeySource(
        std::make_unique<HookedKeys>("\r\r", 1, [] { dos::RunError(dos::ErrDiskRead); }));
    EXPECT_EQ(RunKem(), dos::ErrDiskRead);
    EXPECT_EQ(ReadHost("NL/A.TXT"), "new a");
    EXPECT_EQ(ReadHost("NL/MU-DOC.CAT"), CatalogHeader + "X.DOC,x\r\nA.DOC,the a document\r\n");
    EXPECT_FALSE(HostExists("NL/C.TXT"));
}

// A text that does not fit after expansion, or a path that does not fit the commands' path
// fields, ends the program with exit code 2 before any command is executed, with an error
// line naming the module and the text.
TEST_F(InstallationRunTest, APlanThatDoesNotFitEndsTheProgram) {
    std::string expansion;
    for (int i = 0; i < 8; ++i)
        expansion += "#CatalogueDirectory!";
    std::string deep;
    for (char c = 'D'; c <= 'K'; ++c)
        deep += std::string(8, c) + "\\";
    struct Case {
        std::string NewName;
        std::string Reported;
    } cases[] = {
        {expansion, expansion},
        // C:\ and this: 81 characters.
        {deep + "CC.TXT", "C:\\" + deep + "CC.TXT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.NewName);
        MakeDemo(AddWithCatalogEntry + "[Module-2]\r\nName=C.TXT\r\nNewName=" + c.NewName + "\r\n");
        const Lines lines = RunPackage("\r\r", "NL", 2);
        EXPECT_NE(std::find(lines.begin(), lines.end(),
                            "ERROR - [MODULE-2]: text too long after expansion: " + c.Reported),
                  lines.end());
        for (const Lines::value_type& line : lines) {
            EXPECT_EQ(line.rfind("InsP3", 0), std::string::npos);
            EXPECT_EQ(line.rfind("Copy file", 0), std::string::npos);
        }
        EXPECT_FALSE(HostExists("NL/A.TXT"));
    }
}

// Whichever change of the execution fails, the run is undone: as a failed command, or as a
// run-time error through the exit procedure; the tree is as before, byte for byte.
TEST_F(InstallationRunTest, AFailureAtAnyChangeLeavesTheTreeAsBefore) {
    MakeDemo(AddWithCatalogEntry + ReplaceWithCrc + Update + Append);
    const Tree before = Snapshot();
    int undone = 0;
    for (int n = 1;; ++n) {
        SCOPED_TRACE("change " + std::to_string(n));
        ConfigureLanguage("NL");
        dos::SetKeySource(std::make_unique<HookedKeys>("\r\r\r", [n] {
            dos::ResetFaults();
            dos::FailChangeNumber(n);
        }));
        const int code = RunKem();
        const Lines screen = Screen();
        const bool done =
            std::find(screen.begin(), screen.end(), "Installation done") != screen.end();
        dos::ResetFaults();
        if (done)
            break;
        const bool terminated = std::find(screen.begin(), screen.end(),
                                          "Installation terminated and undone") != screen.end();
        EXPECT_TRUE(terminated || code != 0);
        if (terminated)
            ++undone;
        // The extracted descriptor goes as well, also after a run-time error.
        EXPECT_EQ(Differences(Snapshot(), before), Lines{});
        ASSERT_LT(n, 200);
    }
    EXPECT_GT(undone, 0);
    EXPECT_EQ(ReadHost("NL/OUTPUT/SETUP.INI"), "[Old]\r\n[New]\r\n");
}

// An undo step that fails (here: a change made to fail after a damaged member failed the
// execution) is reported, and the run does not claim to be undone.
TEST_F(InstallationRunTest, AnUndoWithAFailedStepSaysItIsIncomplete) {
    MakeDemo(ReplaceWithCrc + Update);
    std::string archive = ReadHost("PKG/A.LZH");
    DamageMemberCrc(archive, "C.TXT");
    WriteHost("PKG/A.LZH", archive);
    int incomplete = 0;
    for (int n = 1; n < 40; ++n) {
        SCOPED_TRACE("change " + std::to_string(n));
        ConfigureLanguage("NL");
        dos::SetKeySource(std::make_unique<HookedKeys>("\r\r\r", [n] {
            dos::ResetFaults();
            dos::FailChangeNumber(n);
        }));
        static_cast<void>(RunKem());
        const Lines screen = Screen();
        dos::ResetFaults();
        const auto has = [&](const std::string& line) {
            return std::find(screen.begin(), screen.end(), line) != screen.end();
        };
        EXPECT_FALSE(has("Installation done"));
        if (has("ERROR - Installation terminated, undo incomplete")) {
            ++incomplete;
            EXPECT_TRUE(has("ERROR - Preceding action failed!"));
            EXPECT_FALSE(has("Installation terminated and undone"));
        }
        // The failed step leaves its file behind; the next run starts from the same tree.
        WriteHost("B.TXT", "old b");
        fs::remove(Host("B.BAK"));
        fs::remove(Host("NL/C.TXT"));
        WriteHost("LHA/CRC-NL.BAT", Script);
        fs::remove(Host("LHA/CRC-NL.BAK"));
    }
    EXPECT_GT(incomplete, 0);
}

// An undo step that fails, while the log is on a full disk from the undo on: the step's
// record and the older ones stay in the journal, E lines name them, and the run ends there
// (101 for the log's write error, 2 without one); the next run's start-up finishes the undo
// from the journal and installs nothing more over it. After both runs the tree holds what it
// held before the package.
TEST_F(InstallationRunTest, AnUndoStepThatFailsIsFinishedByTheNextRun) {
    MakeDemo(ReplaceWithCrc + Update);
    std::string archive = ReadHost("PKG/A.LZH");
    DamageMemberCrc(archive, "C.TXT");
    WriteHost("PKG/A.LZH", archive);
    using testsupport::TreeSnapshot;
    // Contents and names; the extracted descriptor, whose deletion some faults meet, apart.
    const auto contents = [this] {
        TreeSnapshot tree =
            testsupport::TakeTreeSnapshot(root_, {"KEM.INI", "KEM.LOG", "PKG/A.INI"});
        for (auto& [name, entry] : tree) {
            entry.Mode = 0;
            entry.MtimeNs = 0;
        }
        return tree;
    };
    const TreeSnapshot before = contents();
    int changes = 0; // of the last run, from the question on
    const auto run = [this, &changes](const std::function<void()>& arm) {
        WriteHost("KEM.INI", "[Veldrak]\r\nVersion=3.0B\r\nLanguage=NL\r\n[Quom]\r\nFormat=1\r\n"
                             "SourceDir=C:\\PKG\\\r\nFiles=A.LZH\r\nLogFile1=C:\\KEM.LOG\r\n");
        fs::remove(Host("KEM.LOG"));
        dos::SetKeySource(std::make_unique<HookedKeys>("\r\r\r", [arm] {
            dos::ResetFaults();
            arm();
        }));
        const int code = RunKem();
        changes = dos::ChangeCount();
        dos::ResetFaults();
        return code;
    };
    const auto logHas = [this](const std::string& line) {
        return ReadHost("KEM.LOG").find(line + "\r\n") != std::string::npos;
    };
    // The fewest bytes from the question on that take the installation up to its undo.
    int64_t low = 0, high = 1 << 20;
    while (low < high) {
        const int64_t bytes = (low + high) / 2;
        static_cast<void>(run([bytes] { dos::DiskFullAfter(bytes); }));
        if (logHas("ERROR - Fatal error found during installation"))
            high = bytes;
        else
            low = bytes + 1;
        EXPECT_EQ(testsupport::Differences(contents(), before), Lines{}) << bytes << " bytes";
    }
    const int64_t undoOnFullDisk = low;
    Screen();

    int finished = 0;
    for (int n = 1; !HasFailure(); ++n) {
        SCOPED_TRACE("change " + std::to_string(n));
        const int code = run([n, undoOnFullDisk] {
            dos::DiskFullAfter(undoOnFullDisk);
            dos::FailChangeNumber(n);
        });
        const int changesOfTheRun = changes;
        const Lines screen = Screen();
        const auto shows = [&](const std::string& line) {
            return std::find(screen.begin(), screen.end(), line) != screen.end();
        };
        if (HostExists("KEM.UND")) {
            ++finished;
            EXPECT_TRUE(code == dos::ErrDiskWrite || code == 2) << code;
            EXPECT_TRUE(shows("ERROR - Preceding action failed!"));
            EXPECT_TRUE(shows("ERROR - The undo stopped; the records left in C:\\KEM.UND:"));
            EXPECT_FALSE(shows("Installation terminated and undone"));
            EXPECT_EQ(run([] {}), 0);
            const Lines next = Screen();
            EXPECT_NE(std::find_if(next.begin(), next.end(),
                                   [](const std::string& line) {
                                       return line.starts_with(
                                           "Undoing the installation interrupted on ");
                                   }),
                      next.end());
            EXPECT_FALSE(HostExists("KEM.UND"));
        }
        EXPECT_EQ(testsupport::Differences(contents(), before), Lines{});
        if (n > changesOfTheRun)
            break;
    }
    std::printf("[ fault injection ] undo steps that failed, finished by the next run: %d\n",
                finished);
    EXPECT_GT(finished, 0);
}

// After an undo that left its journal the run installs no later package, which would
// install over the journal without one: it ends with exit code 2, and the next run finishes
// the undo and then installs the later package.
TEST_F(InstallationRunTest, AfterAnUndoThatLeftItsJournalNoLaterPackageIsInstalled) {
    MakeDemo(ReplaceWithCrc + Update);
    std::string archive = ReadHost("PKG/A.LZH");
    DamageMemberCrc(archive, "C.TXT");
    WriteHost("PKG/A.LZH", archive);
    MakePackage("E.LZH", {{"E.INI", "[Package]\r\nName=Later\r\n[Veldrak]\r\nVersion=3.0B\r\n"
                                    "[Module-1]\r\nName=E.TXT\r\nType=TXT\r\nAction=ADD\r\n"},
                          {"E.TXT", "new e"}});
    const std::string configuration =
        "[Veldrak]\r\nVersion=3.0B\r\nLanguage=NL\r\n[Quom]\r\nFormat=1\r\n"
        "SourceDir=C:\\PKG\\\r\nFiles=A.LZH,E.LZH\r\n";
    int code = 0;
    Lines screen;
    for (int n = 1; !HostExists("KEM.UND"); ++n) {
        ASSERT_LT(n, 100) << "no undo step was made to fail";
        WriteHost("KEM.INI", configuration);
        dos::SetKeySource(std::make_unique<HookedKeys>("\r\r\r\r\r", [n] {
            dos::ResetFaults();
            dos::FailChangeNumber(n);
        }));
        code = RunKem();
        dos::ResetFaults();
        screen = Screen();
        fs::remove(Host("NL/E.TXT"));
    }
    const auto shows = [&](const std::string& line) {
        return std::find(screen.begin(), screen.end(), line) != screen.end();
    };
    EXPECT_EQ(code, 2);
    EXPECT_TRUE(shows("ERROR - The undo stopped; the records left in C:\\KEM.UND:"));
    EXPECT_TRUE(shows("ERROR - Installation terminated, undo incomplete"));
    EXPECT_FALSE(shows("Message  1003 E.LZH"));
    EXPECT_EQ(ReadHost("KEM.UND").find("E.TXT"), std::string::npos);

    WriteHost("KEM.INI", configuration);
    dos::SetKeyboardInput("\r\r\r\r\r");
    EXPECT_EQ(RunKem(), 0);
    EXPECT_FALSE(HostExists("KEM.UND"));
    EXPECT_EQ(ReadHost("B.TXT"), "old b");
    EXPECT_EQ(ReadHost("LHA/CRC-NL.BAT"), Script);
    EXPECT_EQ(ReadHost("NL/E.TXT"), "new e");
}

// A journal write that fails (a full disk) at any record of the installation, its commit
// included, ends the run with that error and the package undone: the outcome lines, the
// record of installed packages and the tree all say so. Then the package installs.
TEST_F(InstallationRunTest, AJournalWriteThatFailsAtAnyRecordLeavesThePackageUndone) {
    MakeDemo(AddWithCatalogEntry + ReplaceWithCrc + Update + Append);
    const std::string configuration =
        "[Veldrak]\r\nVersion=3.0B\r\nLanguage=NL\r\n[Quom]\r\nFormat=1\r\n"
        "SourceDir=C:\\PKG\\\r\nFiles=A.LZH\r\nLogFile1=C:\\KEM.LOG\r\n"
        "LogFile2=C:\\KEM.LST\r\n";
    const auto tree = [this] {
        Tree now = Snapshot();
        now.erase("KEM.LOG");
        return now;
    };
    const Tree before = tree();
    int failed = 0;
    for (int n = 1;; ++n) {
        SCOPED_TRACE("journal write " + std::to_string(n));
        ASSERT_LT(n, 100);
        WriteHost("KEM.INI", configuration);
        std::filesystem::remove(Host("KEM.LOG"));
        Capture.TakeAll();
        dos::SetKeySource(std::make_unique<HookedKeys>("\r", [n] {
            dos::ResetFaults();
            dos::FailJournalWrite(n);
        }));
        const int code = RunKem();
        const Lines screen = Screen();
        const auto shows = [&](const std::string& line) {
            return std::find(screen.begin(), screen.end(), line) != screen.end();
        };
        const std::string log = ReadHost("KEM.LOG");
        if (code == 0) {
            EXPECT_NE(log.find("Installation done"), std::string::npos) << log;
            EXPECT_NE(ReadHost("KEM.LST").find("A.LZH"), std::string::npos);
            break;
        }
        ++failed;
        EXPECT_EQ(code, dos::ErrDiskWrite);
        EXPECT_TRUE(shows("ERROR - RTE 101"));
        EXPECT_TRUE(ScreenShows("Message  1000")); // "The installation did not complete."
        EXPECT_EQ(log.find("Installation done"), std::string::npos) << log;
        EXPECT_FALSE(HostExists("KEM.LST"));
        EXPECT_FALSE(HostExists("KEM.UND"));
        EXPECT_EQ(Differences(tree(), before), Lines{});
        if (HasFailure())
            break;
    }
    std::printf("[ fault injection ] %d journal writes of the installation, each failed once\n",
                failed);
    EXPECT_GT(failed, 5);
}

// A run killed after its question has extracted the package's descriptor into the source
// directory: the next run's undo deletes it with the rest of the interrupted installation.
TEST_F(InstallationRunTest, TheUndoOfAKilledRunDeletesTheDescriptorItExtracted) {
    MakeDemo(AddWithCatalogEntry);
    const Tree before = Snapshot();
    ConfigureLanguage("NL");
    const int status = RunKilledAtChange(1);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_TRUE(HostExists("PKG/A.INI"));
    // The next run installs nothing: its one archive is missing.
    WriteHost("KEM.INI", "[Veldrak]\r\nVersion=3.0B\r\nLanguage=NL\r\n[Quom]\r\nFormat=1\r\n"
                         "SourceDir=C:\\PKG\\\r\nFiles=NONE.LZH\r\nLogFile1=C:\\KEM.LOG\r\n");
    EXPECT_EQ(RunKem(), 0);
    Tree after = Snapshot();
    after.erase("KEM.LOG");
    EXPECT_EQ(Differences(after, before), Lines{});
    EXPECT_NE(ReadHost("KEM.LOG").find("\r\nDelete file C:\\PKG\\A.INI\r\n"), std::string::npos);
}

// The whole program killed with SIGKILL before each change of an installation in turn:
// the next run undoes the installation from the journal before it reads its configuration,
// so that at its question the tree is as before, and then installs the package cleanly.
TEST_F(InstallationRunTest, AKillAtAnyChangeIsUndoneByTheNextRun) {
    MakeDemo(AddWithCatalogEntry + ReplaceWithCrc + Update + Append);
    const auto withoutDescriptor = [this] {
        Tree tree = Snapshot();
        tree.erase("PKG/A.INI"); // extracted by the package loop before the question
        tree.erase("KEM.LCK");   // the lock of the run in progress
        return tree;
    };
    const Tree before = withoutDescriptor();
    const auto restore = [&] {
        ASSERT_EQ(testsupport::RestoreTree(root_, before, {"KEM.INI"}), "");
    };
    ConfigureLanguage("NL");
    dos::SetKeyboardInput("\r\r\r");
    ASSERT_EQ(RunKem(), 0);
    // The edited catalog and script take the time of their edit: installed trees are
    // compared without times.
    const Tree installed = testsupport::WithoutTimes(Snapshot());
    Tree installedTree = installed;
    installedTree.erase("KEM.LOG");
    installedTree.erase("PKG/A.INI");
    restore();

    int killed = 0, afterCommit = 0;
    for (int n = 1;; ++n) {
        SCOPED_TRACE("killed at change " + std::to_string(n));
        ASSERT_LT(n, 300);
        ConfigureLanguage("NL");
        const int status = RunKilledAtChange(n);
        ASSERT_NE(status, -1);
        if (!WIFSIGNALED(status)) {
            // The change numbers are used up.
            EXPECT_EQ(Differences(testsupport::WithoutTimes(Snapshot()), installed), Lines{});
            break;
        }
        ++killed;
        if (!fs::exists(Host("KEM.UND"))) {
            // Killed after the package's commit: the installation stands.
            ++afterCommit;
            Tree tree = testsupport::WithoutTimes(withoutDescriptor());
            tree.erase("KEM.LOG");
            EXPECT_EQ(Differences(tree, installedTree), Lines{});
            restore();
            continue;
        }
        ConfigureLanguage("NL");
        Tree atQuestion;
        // At the question the journal holds the extraction of the descriptor.
        dos::SetKeySource(std::make_unique<HookedKeys>("\r\r\r", [&] {
            atQuestion = withoutDescriptor();
            atQuestion.erase("KEM.UND");
        }));
        Capture.TakeAll();
        EXPECT_EQ(RunKem(), 0);
        const Lines screen = Screen();
        EXPECT_NE(std::find_if(screen.begin(), screen.end(),
                               [](const std::string& line) {
                                   return line.starts_with(
                                       "Undoing the installation interrupted on ");
                               }),
                  screen.end());
        EXPECT_NE(std::find(screen.begin(), screen.end(), "Installation done"), screen.end());
        EXPECT_EQ(Differences(atQuestion, before), Lines{});
        EXPECT_EQ(Differences(testsupport::WithoutTimes(Snapshot()), installed), Lines{});
        if (HasFailure())
            break;
        restore();
    }
    std::printf("[ kill ] whole program: killed before each of %d changes, %d of them after the "
                "package's commit\n",
                killed, afterCommit);
    EXPECT_GT(killed - afterCommit, 10);
}

} // namespace
} // namespace drivertest

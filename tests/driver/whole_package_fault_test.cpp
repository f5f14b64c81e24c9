// The undo proof over the whole program, in-process: a package that uses every module type
// and action, catalog entries, CRC lines, a new subdirectory and the clean-up of compiled
// VTX programs is installed while each change of its installation fails in turn, while the
// disk runs full at points all through it, and while a break arrives at each change. After
// every run the tree is as before, byte for byte, with its host names, permission bits and
// modification times (but for an old backup that a new one replaced and the compiled
// programs a clean-up deleted), and the log shows the error and the undo.
#include "package_tree.h"

#include "platform/fault_injection.h"
#include "support/tree_snapshot.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>

namespace drivertest {
namespace {

using Tree = testsupport::TreeSnapshot;

const std::string Header = "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n";

// Text of the given size from a repeated phrase, with numbered lines.
std::string Text(const std::string& phrase, size_t size) {
    std::string text;
    for (int line = 1; text.size() < size; ++line)
        text += phrase + " " + std::to_string(line) + "\r\n";
    text.resize(size);
    return text;
}

// Bytes that do not compress, of the given size.
std::string Binary(size_t size) {
    std::string data(size, '\0');
    uint32_t state = 12345;
    for (char& c : data) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 23);
    }
    return data;
}

// The modules of ALL.LZH: every type, every action, catalog entries to add and replace,
// CRC lines to add and replace, a destination in a new subdirectory, appends to an INI
// file and to catalogs (one of them missing, so that the append becomes an add), a
// catalog-only module and a VTX module whose directory has compiled programs.
const char* const Modules = "[Module-1]\r\nName=DFLT.TXT\r\nAction=ADD\r\nCrc=\r\n"
                            "[Module-2]\r\nName=PROG.EXE\r\nType=PROGRAM\r\nAction=REPLACE\r\n"
                            "Crc=\r\nCatalog0=NL:XANTO.CAT:PROG,the new program\r\n"
                            "[Module-3]\r\nName=C.DEF\r\nType=DEF\r\n"
                            "Catalog0=NL:CUMBRELS.CAT:C,the c definitions\r\n"
                            "[Module-4]\r\nName=D.DOC\r\nType=DOC\r\nAction=ADD\r\n"
                            "Catalog0=NL:MU-DOC.CAT:D.DOC,the d document\r\n"
                            "[Module-5]\r\nName=T.TXT\r\nType=TXT\r\nAction=REPLACE\r\nCrc=\r\n"
                            "[Module-6]\r\nName=M.PTM\r\nType=PTM\r\nAction=UPDATE\r\n"
                            "[Module-7]\r\nName=CARS.DBF\r\nType=DATA\r\nAction=ADD\r\n"
                            "Catalog0=NL:VELDRAK.CAT:#FullModuleName!,cars\r\n"
                            "[Module-8]\r\nName=B.BLK\r\nType=BLK\r\nAction=ADD\r\n"
                            "Catalog0=NL:BAR-BLK.CAT:B,blocks\r\n"
                            "[Module-9]\r\nName=S.INI\r\nType=INI\r\nAction=APPEND\r\n"
                            "NewName=SETUP.INI\r\n"
                            "[Module-10]\r\nName=L.LST\r\nType=LST\r\nAction=ADD\r\n"
                            "Catalog0=NL:MU-LST-1.CAT:L,lists\r\n"
                            "[Module-11]\r\nName=V.VTX\r\nType=VTX\r\nAction=REPLACE\r\n"
                            "Catalog0=NL:MU-VTX-1.CAT:V,the v program\r\n"
                            "[Module-12]\r\nName=P.PRN\r\nType=PRN\r\nAction=ADD\r\n"
                            "Catalog0=NL:DUST.CAT:P,printer\r\n"
                            "[Module-13]\r\nName=W.HTM\r\nType=PR2\r\nAction=ADD\r\n"
                            "[Module-14]\r\nName=SEL.CAT\r\nType=SELECT\r\nAction=APPEND\r\n"
                            "NewName=MU-SEL-1.CAT\r\n"
                            "[Module-15]\r\nName=SOR.CAT\r\nType=SORT\r\nAction=APPEND\r\n"
                            "NewName=MU-SOR-1.CAT\r\n"
                            "[Module-16]\r\nName=NEW.TXT\r\nType=DOC\r\nAction=ADD\r\n"
                            "NewName=NL\\EXTRA\\DEEP\\NEW.TXT\r\nCrc=\r\n"
                            "[Module-17]\r\nCatalog0=NL:KX-PLINS.CAT:PLUG,a plug-in\r\n";

// The lines of the log; a disk that ran full while a line was written leaves it cut.
Lines LogFileLines(const std::string& text) {
    Lines lines;
    size_t from = 0;
    for (size_t end; (end = text.find("\r\n", from)) != std::string::npos; from = end + 2)
        lines.push_back(text.substr(from, end - from));
    if (from < text.size())
        lines.push_back(text.substr(from));
    return lines;
}

class WholePackageFaultTest : public PackageTreeTest {
  protected:
    void SetUp() override {
        PackageTreeTest::SetUp();
        // The installed tree.
        for (const char* dir : {"NL/DATA", "NL/OUTPUT/CODE", "NL/PRINTER", "NL/WEBSITE"})
            MakeHostDir(dir);
        WriteHost("PROG.EXE", Binary(20000));
        WriteHost("NL/C.DEF", Text("old definitions", 3000));
        WriteHost("NL/T.TXT", Text("old text", 2000));
        WriteHost("NL/T.BAK", "an old backup of a former installation");
        WriteHost("NL/V.VTX", Text("old vtx", 1500));
        WriteHost("NL/OUTPUT/V.VTX", Text("old vtx", 1500));
        WriteHost("NL/OUTPUT/SETUP.INI", "[Old]\r\nKey=1\r\n");
        WriteHost("NL/OUTPUT/KEEP.BIN", "compiled, but not in a subdirectory");
        WriteHost("NL/OUTPUT/CODE/V.BIN", Binary(700));
        WriteHost("NL/OUTPUT/CODE/W.BIN", Binary(300));
        WriteHost("NL/XANTO.CAT", Header + "A,a program\r\nPROG,the old program\r\n");
        WriteHost("NL/CUMBRELS.CAT", Header + "X,x\r\n");
        WriteHost("NL/MU-DOC.CAT", Header + "X.DOC,x\r\n");
        WriteHost("NL/VELDRAK.CAT", Header);
        WriteHost("NL/BAR-BLK.CAT", Header + "Z,z\r\n");
        WriteHost("NL/MU-LST-1.CAT", Header);
        WriteHost("NL/MU-VTX-1.CAT", Header + "V,the old v program\r\n");
        WriteHost("NL/DUST.CAT", Header);
        WriteHost("NL/KX-PLINS.CAT", Header + "OTHER,another\r\n");
        WriteHost("NL/MU-SEL-1.CAT", Header + "S1,first\r\n");
        WriteHost("LHA/CRC-NL.BAT",
                  "@ECHO OFF\r\nCALC-CRC C:\\PROG.EXE    1234  89ABCDEF\r\nECHO done\r\n");
        const struct timeval old[2] = {{820454400, 0}, {820454400, 0}}; // 1 January 1996
        ASSERT_EQ(utimes(Host("NL/C.DEF").c_str(), old), 0);
        MakePackage("ALL.LZH",
                    {{"ALL.INI", "[Package]\r\nName=Everything\r\nVersion=1.0\r\n[Veldrak]\r\n"
                                 "Version=3.0B\r\nLanguage=NL\r\n" +
                                     std::string(Modules)},
                     {"DFLT.TXT", Text("default", 900)},
                     {"PROG.EXE", Binary(60000)},
                     {"C.DEF", Text("new definitions", 4000)},
                     {"D.DOC", Text("document", 12000)},
                     {"T.TXT", Text("new text", 2500)},
                     {"M.PTM", Binary(5000)},
                     {"CARS.DBF", Binary(9000)},
                     {"B.BLK", Text("block", 800)},
                     {"S.INI", "[New]\r\nKey=2\r\n"},
                     {"L.LST", Text("list", 600)},
                     {"V.VTX", Text("new vtx", 3000)},
                     {"P.PRN", Text("printer", 400)},
                     {"W.HTM", Text("<p>site</p>", 1200)},
                     {"SEL.CAT", "S2,second\r\n"},
                     {"SOR.CAT", Header + "R1,sorted\r\n"},
                     {"NEW.TXT", Text("in a new directory", 7000)}},
                    978307200); // 1 January 2001
        Before = Snapshot();
        ASSERT_EQ(std::system(("cp -a '" + root_ + "/.' '" + Saved.Path + "/'").c_str()), 0);
    }

    // The tree below C:\, without the tool configuration and the log.
    Tree Snapshot() const { return testsupport::TakeTreeSnapshot(root_, {"KEM.INI", "KEM.LOG"}); }

    // One whole run of the program on ALL.LZH with a fresh log, which it keeps in LogLines;
    // the fault is armed when the approval question is asked, so that it falls into the
    // installation.
    int RunArmed(const std::function<void()>& arm, int* changes = nullptr, int* opens = nullptr) {
        Configure("ALL.LZH", "LogFile1=C:\\KEM.LOG\r\n");
        fs::remove(Host("KEM.LOG"));
        dos::SetKeySource(std::make_unique<HookedKeys>("\r\r\r", [arm] {
            dos::ResetFaults();
            arm();
        }));
        const int code = RunKem();
        if (changes != nullptr)
            *changes = dos::ChangeCount();
        if (opens != nullptr)
            *opens = dos::OpenCount();
        LookUps = dos::LookupCount();
        dos::ResetFaults();
        ScreenLines = Screen();
        LogLines = LogFileLines(ReadHost("KEM.LOG"));
        return code;
    }

    bool Shows(const std::string& line) const {
        return std::find(LogLines.begin(), LogLines.end(), line) != LogLines.end();
    }

    // The tree is as before; an old backup may have given way to the new one, and compiled
    // programs may have been deleted by the clean-up.
    void ExpectAsBefore() {
        Tree after = Snapshot();
        after.erase("PKG/ALL.INI"); // a run-time error ends before the loop removes it
        Tree expected = Before;
        expected.erase("PKG/ALL.INI");
        for (const char* mayGo : {"NL/T.BAK", "NL/OUTPUT/CODE/V.BIN", "NL/OUTPUT/CODE/W.BIN"}) {
            if (after.count(mayGo) == 0)
                expected.erase(mayGo);
        }
        EXPECT_EQ(testsupport::Differences(after, expected), Lines{});
    }

    // What the run wrote: the log, followed by the screen lines where a failed write
    // dropped the log and the rest went to the screen.
    Lines Record() const {
        Lines record = LogLines;
        if (!Shows("UNDO THE INSTALLATION!"))
            record.insert(record.end(), ScreenLines.begin(), ScreenLines.end());
        return record;
    }

    // An error line; then, when anything was changed, the undo, each of its lines an undo
    // step, and the run's outcome. True when there was an undo.
    bool ExpectRecordOfUndo(int code) {
        const Lines record = Record();
        const auto undo = std::find(record.begin(), record.end(), "UNDO THE INSTALLATION!");
        const auto error = std::find_if(record.begin(), undo, [](const std::string& line) {
            return line.rfind("ERROR - ", 0) == 0;
        });
        EXPECT_NE(error, undo) << "no error line before the undo\n"
                               << testing::PrintToString(record);
        if (undo == record.end())
            return false;
        auto step = undo + 1;
        while (step != record.end() && (step->rfind("Delete file C:\\", 0) == 0 ||
                                        step->rfind("Rename file C:\\", 0) == 0 ||
                                        step->rfind("Delete directory C:\\", 0) == 0))
            ++step;
        EXPECT_GT(step - undo, 1) << "no undo step";
        EXPECT_EQ(std::find(record.begin(), record.end(), "ERROR - Preceding action failed!"),
                  record.end());
        if (code == 0) {
            EXPECT_NE(step, record.end());
            if (step != record.end()) {
                EXPECT_EQ(*step, "Installation terminated and undone");
            }
        }
        return true;
    }

    // Runs the sweep over the points 1 to last, or until the installation goes through;
    // a point where it went through all the same is counted apart (a failure after the
    // installation, or one the run may go on from).
    struct Counts {
        int Cases = 0, FailedCommands = 0, RunErrors = 0, WithUndo = 0, WentOn = 0;
        std::map<int, int> ExitCodes;
    };
    Counts Sweep(const char* what, const std::function<void(int)>& arm, int last,
                 bool untilDone = false) {
        Counts counts;
        for (int n = 1; n <= last; ++n) {
            SCOPED_TRACE(std::string(what) + " " + std::to_string(n));
            const int code = RunArmed([&arm, n] { arm(n); });
            if (Shows("Installation done")) {
                if (untilDone)
                    break;
                ++counts.WentOn;
                continue;
            }
            ++counts.Cases;
            const Lines record = Record();
            const bool failed = std::find(record.begin(), record.end(),
                                          "Installation terminated and undone") != record.end();
            counts.FailedCommands += failed;
            counts.RunErrors += code != 0;
            ++counts.ExitCodes[code];
            EXPECT_TRUE(code != 0 || failed);
            ExpectAsBefore();
            counts.WithUndo += ExpectRecordOfUndo(code);
            if (HasFailure())
                break;
        }
        std::printf("[ fault injection ] %s: %d cases undone (%d failed commands, %d run-time "
                    "errors; %d with changes to undo), %d after the installation\n",
                    what, counts.Cases, counts.FailedCommands, counts.RunErrors, counts.WithUndo,
                    counts.WentOn);
        return counts;
    }

    // The number of changes of a clean run from the approval question to the end.
    int ChangesOfACleanRun() {
        int changes = 0;
        EXPECT_EQ(RunArmed([] {}, &changes), 0);
        EXPECT_TRUE(Shows("Installation done"));
        RestoreBefore();
        return changes;
    }

    // Puts the tree back as it was before the first run, time stamps included.
    void RestoreBefore() {
        for (const auto& entry : fs::directory_iterator(root_))
            fs::remove_all(entry.path());
        ASSERT_EQ(std::system(("cp -a '" + Saved.Path + "/.' '" + root_ + "/'").c_str()), 0);
        ASSERT_EQ(testsupport::Differences(Snapshot(), Before), Lines{});
    }

    Tree Before;
    testsupport::ScopedScratchDir Saved{"driver-saved"};
    Lines LogLines;
    Lines ScreenLines;
    int LookUps = 0; // of the last run
};

TEST_F(WholePackageFaultTest, TheCleanRunInstallsEveryModule) {
    EXPECT_EQ(RunArmed([] {}), 0);
    ASSERT_TRUE(Shows("Installation done")) << testing::PrintToString(LogLines);
    EXPECT_EQ(ReadHost("NL/OUTPUT/SETUP.INI"), "[Old]\r\nKey=1\r\n[New]\r\nKey=2\r\n");
    EXPECT_EQ(ReadHost("NL/T.BAK"), Before.at("NL/T.TXT").Content);
    EXPECT_EQ(ReadHost("NL/XANTO.CAT"), Header + "A,a program\r\nPROG,the new program\r\n");
    EXPECT_EQ(ReadHost("NL/VELDRAK.CAT"), Header + "C:\\NL\\DATA\\CARS,cars\r\n");
    EXPECT_EQ(ReadHost("NL/MU-SOR-1.CAT"), Header + "R1,sorted\r\n");
    EXPECT_TRUE(HostExists("NL/EXTRA/DEEP/NEW.TXT"));
    EXPECT_FALSE(HostExists("NL/OUTPUT/CODE/V.BIN"));
    EXPECT_TRUE(HostExists("NL/OUTPUT/KEEP.BIN"));
    const std::string script = ReadHost("LHA/CRC-NL.BAT");
    for (const char* file :
         {"C:\\DFLT.TXT", "C:\\PROG.EXE", "C:\\NL\\T.TXT", "C:\\NL\\EXTRA\\DEEP\\NEW.TXT"})
        EXPECT_NE(script.find(std::string("CALC-CRC ") + file + " "), std::string::npos) << file;
}

TEST_F(WholePackageFaultTest, EveryChangeFailingInTurnIsUndone) {
    const Counts counts = Sweep(
        "each change failing", [](int n) { dos::FailChangeNumber(n); }, ChangesOfACleanRun());
    EXPECT_GT(counts.FailedCommands, 0);
    EXPECT_GT(counts.RunErrors, 0);
}

TEST_F(WholePackageFaultTest, ADiskRunningFullPartWayIsUndone) {
    const Counts counts = Sweep(
        "disk full", [](int n) { dos::DiskFullAfter(int64_t{n - 1} * 2503); }, 200, true);
    EXPECT_GT(counts.Cases, 20);
}

TEST_F(WholePackageFaultTest, ABreakAtEachChangeIsUndone) {
    const Counts counts = Sweep(
        "break", [](int n) { dos::BreakAtChange(n); }, ChangesOfACleanRun());
    EXPECT_EQ(counts.ExitCodes, (std::map<int, int>{{255, counts.Cases}}));
}

// Each opening of a file, or each look-up of a name, from the approval question on fails in
// turn, with an input or output error and with access denied: the package is refused or
// undone with its error line, or it is installed exactly as by the undisturbed run. No file
// is replaced without its backup, no CALC-CRC line is left out, no record is cut.
class WholePackageProbeTest : public WholePackageFaultTest {
  protected:
    using HostErrors = std::vector<std::pair<int, const char*>>;

    void EveryProbe(const char* what, const std::function<void(int, int)>& fail, bool lookUps,
                    const HostErrors& errors) {
        int opens = 0;
        ASSERT_EQ(RunArmed([] {}, nullptr, &opens), 0);
        ASSERT_TRUE(Shows("Installation done"));
        const int total = lookUps ? LookUps : opens;
        const Tree installed = Snapshot();
        RestoreBefore();
        for (const auto& [hostError, name] : errors) {
            int stopped = 0;
            for (int n = 1; n <= total; ++n) {
                SCOPED_TRACE(std::string(what) + " " + std::to_string(n) + " failing with " + name);
                const int code = RunArmed([&fail, n, error = hostError] { fail(n, error); });
                if (Shows("Installation done")) {
                    // The clean-up of compiled programs does its best and never fails the
                    // installation: a search or a deletion that fails leaves them.
                    // The files it edited take the time of the edit.
                    Tree expected = testsupport::WithoutTimes(installed);
                    const Tree after = testsupport::WithoutTimes(Snapshot());
                    const Tree before = testsupport::WithoutTimes(Before);
                    for (const char* stays : {"NL/OUTPUT/CODE/V.BIN", "NL/OUTPUT/CODE/W.BIN"}) {
                        if (after.count(stays) != 0)
                            expected[stays] = before.at(stays);
                    }
                    EXPECT_EQ(testsupport::Differences(after, expected), Lines{});
                } else {
                    ++stopped;
                    ExpectAsBefore();
                    ExpectRecordOfUndo(code);
                }
                RestoreBefore();
                if (HasFailure())
                    return;
            }
            std::printf("[ fault injection ] %s failing with %s: %d, %d runs stopped\n", what, name,
                        total, stopped);
            EXPECT_GT(stopped, total / 4);
        }
    }
};

TEST_F(WholePackageProbeTest, EveryOpeningFailingInTurnIsRefusedUndoneOrInstalledWhole) {
    EveryProbe("opening", [](int n, int error) { dos::FailOpenNumber(n, error); }, false,
               {{EIO, "EIO"}, {EACCES, "EACCES"}});
}

TEST_F(WholePackageProbeTest, EveryLookUpFailingInTurnIsRefusedUndoneOrInstalledWhole) {
    EveryProbe("look-up", [](int n, int error) { dos::FailLookupNumber(n, error); }, true,
               {{EIO, "EIO"}}); // access denied differs only in the probe, swept in the engine
}

// The program as a process: a level of the new subdirectory exists as a file, so its
// creation fails late in the run, after most modules changed the tree; the run is undone,
// the log says so, and the program ends normally.
TEST_F(WholePackageFaultTest, AProcessWhoseRunFailsLateUndoesIt) {
    WriteHost("NL/EXTRA", "a file where the new directory would go");
    Before = Snapshot();
    Configure("ALL.LZH", "LogFile1=C:\\KEM.LOG\r\n");
    const std::string command = "cd '" + root_ + "' && DOS_DRIVE_C='" + root_ + "' '" + KEM_BINARY +
                                "' </dev/null >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    LogLines = LogFileLines(ReadHost("KEM.LOG"));
    ScreenLines.clear();
    EXPECT_TRUE(Shows("ERROR - Creation of directory failed"));
    EXPECT_TRUE(Shows("ERROR - Fatal error found during installation"));
    EXPECT_TRUE(ExpectRecordOfUndo(0));
    // Every file command before it was undone.
    const auto undo = std::find(LogLines.begin(), LogLines.end(), "UNDO THE INSTALLATION!");
    EXPECT_GT(std::count_if(
                  undo, LogLines.end(),
                  [](const std::string& line) { return line.rfind("Delete file C:\\", 0) == 0; }),
              15);
    ExpectAsBefore();
}

} // namespace
} // namespace drivertest

// The modules' checksums computed by several decoders at once, and the copies decoded
// ahead, in packages made by jlha: every line the validation and the installation write,
// and their order, are those of one decoder working through the modules in turn, also when
// members are damaged early and late or missing; and a break while the decoders work stops
// them all, before anything changes.
#include "package_tree.h"

#include "archive/crc.h"
#include "platform/fault_injection.h"
#include "platform/process.h"
#include "platform/run_error.h"
#include "platform/worker_thread.h"
#include "support/generated_content.h"

#include <atomic>
#include <filesystem>
#include <thread>

namespace drivertest {
namespace {

// Text compresses; jlha stores the bytes as they are (-lh0-).
using testsupport::GeneratedBytes;
using testsupport::GeneratedText;

// The Crc key's value of a content: its CRC-16 and CRC-32 texts.
std::string CrcKey(const std::string& content) {
    uint16_t crc16;
    uint32_t crc32;
    Crc16Init(crc16);
    Crc32Init(crc32);
    Crc16Update(content.data(), static_cast<ptrdiff_t>(content.size()), crc16);
    Crc32Update(content.data(), static_cast<ptrdiff_t>(content.size()), crc32);
    return std::string(Crc16ToText(crc16).View()) + " " + std::string(Crc32ToText(crc32).View());
}

// One byte in the middle of a member's compressed data of a level-0 archive changed.
void DamageMemberData(std::string& archive, const std::string& member) {
    for (size_t at = 0; at + 22 < archive.size() && archive[at] != '\0';) {
        const size_t size = static_cast<uint8_t>(archive[at]);
        uint32_t packed = 0;
        for (int i = 3; i >= 0; --i)
            packed = (packed << 8) | static_cast<uint8_t>(archive[at + 7 + i]);
        const size_t nameLength = static_cast<uint8_t>(archive[at + 21]);
        if (archive.compare(at + 22, nameLength, member) == 0) {
            archive[at + 2 + size + packed / 2] ^= 0x5A;
            return;
        }
        at += 2 + size + packed;
    }
    FAIL() << member << " not found";
}

// The number of threads of this process.
size_t ThreadCount() {
    const std::filesystem::directory_iterator tasks("/proc/self/task");
    return static_cast<size_t>(std::distance(begin(tasks), end(tasks)));
}

// Member i's name: Mi.TXT.
std::string MemberName(int i) {
    std::string name(1, 'M');
    name += std::to_string(i);
    name += ".TXT";
    return name;
}

// A module of type TXT for the member, with its Crc key (none when the value is "-").
std::string Module(int number, const std::string& name, const std::string& crc) {
    std::string text = "[Module-" + std::to_string(number) + "]\r\nName=" + name +
                       "\r\nType=TXT\r\nAction=ADD\r\n";
    return crc == "-" ? text : text + "Crc=" + crc + "\r\n";
}

const std::string PackageHead =
    "[Package]\r\nName=Demo\r\nVersion=1.0\r\n[Veldrak]\r\nVersion=3.0B\r\nLanguage=NL\r\n";

class ChecksumWorkersTest : public PackageTreeTest {
  protected:
    // A run with the n-th read failing (0: none), and the reads the fault seam counted.
    struct FaultedRun {
        int Code = 0;
        Lines Screen;
        Lines Log;
        int Reads = 0;
    };
    FaultedRun RunFailingRead(unsigned processors, const std::string& archive, int n) {
        std::filesystem::remove_all(Host("NL"));
        MakeHostDir("NL");
        testsupport::WriteFile(Host("PKG/A.LZH"), archive);
        Configure("A.LZH", "LogFile1=C:\\KEM.LOG\r\n");
        std::filesystem::remove(Host("KEM.LOG"));
        std::filesystem::remove(Host("PKG/A.INI")); // the descriptor an installation leaves
        dos::SetProcessorCountForTesting(processors);
        dos::ResetFaults();
        dos::FailReadNumber(n);
        FaultedRun run;
        run.Code = RunKem({"DEBUG"});
        run.Reads = dos::ReadCount();
        dos::ResetFaults();
        run.Screen = Screen();
        if (HostExists("KEM.LOG"))
            run.Log = WithoutMemoryFigures(FileLines(ReadHost("KEM.LOG")));
        return run;
    }

    // The screen and the log lines of one run on the package (DEBUG: every member's
    // "Computing CRCs" line in the log too) with this many processors.
    std::pair<Lines, Lines> RunWith(unsigned processors, const std::string& archive) {
        const FaultedRun run = RunFailingRead(processors, archive, 0);
        EXPECT_EQ(run.Code, 0);
        return {run.Screen, run.Log};
    }
};

// Ten modules, in another order than their members: intact ones, one damaged early and one
// late (a wrong stored CRC, changed compressed data), a missing member, a wrong Crc key, an
// empty one (computed), a stored member, and a member checked by two modules.
TEST_F(ChecksumWorkersTest, ManyDecodersWriteTheLinesOfOneInTheModulesOrder) {
    Files members;
    for (int i = 1; i <= 8; ++i) {
        members.emplace_back(MemberName(i), i == 3 ? GeneratedBytes(70'000, 3)
                                                   : GeneratedText(150'000 + 9'000 * i, i));
    }
    auto crc = [&](int i) { return CrcKey(members[static_cast<size_t>(i - 1)].second); };
    const std::string descriptor =
        PackageHead + Module(1, "M8.TXT", crc(8)) + Module(2, "M2.TXT", crc(2)) +
        Module(3, "M3.TXT", crc(3)) + Module(4, "NOPE.TXT", "1234 89ABCDEF") +
        Module(5, "M5.TXT", "1A2B 0011AABB") + Module(6, "M6.TXT", crc(6)) +
        Module(7, "M7.TXT", "") + Module(8, "M1.TXT", crc(1)) + Module(9, "M4.TXT", crc(4)) +
        Module(10, "M8.TXT", crc(8));
    Files files{{"A.INI", descriptor}};
    files.insert(files.end(), members.begin(), members.end());
    MakePackage("A.LZH", files);
    std::string archive = ReadHost("PKG/A.LZH");
    ASSERT_NO_FATAL_FAILURE(DamageMemberCrc(archive, "M2.TXT"));
    ASSERT_NO_FATAL_FAILURE(DamageMemberData(archive, "M4.TXT"));

    const auto [oneScreen, oneLog] = RunWith(1, archive);
    const auto [manyScreen, manyLog] = RunWith(4, archive);
    EXPECT_EQ(manyScreen, oneScreen);
    EXPECT_EQ(manyLog, oneLog);

    // Module n's Crc key is on line 5n + 6.
    const std::string wrong = crc(5);
    const Lines expected = {"ERROR - near INI line 16 : I/O error during computation of checksums",
                            "ERROR - near INI line 26 : I/O error during computation of checksums",
                            "ERROR - near INI line 31 : Checksums don't match, they are \"" +
                                wrong + "\"",
                            "ERROR - near INI line 51 : I/O error during computation of checksums"};
    Lines errors;
    std::copy_if(manyScreen.begin(), manyScreen.end(), std::back_inserter(errors),
                 [](const std::string& line) { return line.starts_with("ERROR"); });
    EXPECT_EQ(errors, expected);
    const auto computing = std::count_if(manyLog.begin(), manyLog.end(), [](auto& line) {
        return line.starts_with("  Computing CRCs of file ");
    });
    EXPECT_EQ(computing, 10);
    EXPECT_FALSE(HostExists("NL/M1.TXT"));
}

// A read fault at any read of a run, in the validation or in the copies, also at one that a
// decoder beside the main thread makes: on several processors the run ends as on one, with
// the same screen, log and exit code; without a fault the seam counts as many reads.
TEST_F(ChecksumWorkersTest, AReadFaultAtAnyReadEndsTheRunAsOnOneProcessor) {
    Files members;
    for (int i = 1; i <= 4; ++i) {
        members.emplace_back(MemberName(i), i == 2 ? GeneratedBytes(30'000, 2)
                                                   : GeneratedText(40'000 + 5'000 * i, i));
    }
    auto crc = [&](int i) { return CrcKey(members[static_cast<size_t>(i - 1)].second); };
    const std::string descriptor = PackageHead + Module(1, "M3.TXT", crc(3)) +
                                   Module(2, "M1.TXT", crc(1)) + Module(3, "M2.TXT", crc(2)) +
                                   Module(4, "M4.TXT", crc(4));
    Files files{{"A.INI", descriptor}};
    files.insert(files.end(), members.begin(), members.end());
    MakePackage("A.LZH", files);
    const std::string archive = ReadHost("PKG/A.LZH");

    const FaultedRun one = RunFailingRead(1, archive, 0);
    const FaultedRun many = RunFailingRead(4, archive, 0);
    EXPECT_EQ(many.Code, 0);
    EXPECT_EQ(many.Screen, one.Screen);
    EXPECT_EQ(many.Reads, one.Reads);
    int readErrors = 0;
    for (int n = 1; n <= one.Reads; ++n) {
        SCOPED_TRACE("read " + std::to_string(n));
        const FaultedRun oneFaulted = RunFailingRead(1, archive, n);
        const FaultedRun manyFaulted = RunFailingRead(4, archive, n);
        EXPECT_EQ(manyFaulted.Code, oneFaulted.Code);
        EXPECT_EQ(manyFaulted.Screen, oneFaulted.Screen);
        EXPECT_EQ(manyFaulted.Log, oneFaulted.Log);
        readErrors += manyFaulted.Code == dos::ErrDiskRead;
    }
    // Each member's data reads among them, at least.
    EXPECT_GE(readErrors, 8);
}

// Copies decoded ahead: the members copied in the modules' order, which is not theirs, one
// of them passed over (a module for a later patch level), one copied twice, and the last but
// one damaged, so that the installation fails there and is undone.
TEST_F(ChecksumWorkersTest, CopiesDecodedAheadWriteTheLinesOfCopiesDecodedInPlace) {
    Files files{{"A.INI", ""}};
    for (int i = 1; i <= 6; ++i)
        files.emplace_back(MemberName(i),
                           i == 2 ? GeneratedBytes(40'000, 2) : GeneratedText(60'000 * i, i));
    std::string descriptor = PackageHead;
    const int order[] = {3, 1, 2, 6, 4, 1, 5};
    for (int n = 1; n <= 7; ++n) {
        const std::string name = MemberName(order[n - 1]);
        descriptor += "[Module-" + std::to_string(n) + "]\r\nName=" + name +
                      "\r\nNewName=" + std::to_string(n) + name + "\r\nType=TXT\r\nAction=ADD\r\n" +
                      (n == 3 ? "Version=3.0B-P9\r\n" : "");
    }
    files[0].second = descriptor;
    MakePackage("A.LZH", files);
    std::string archive = ReadHost("PKG/A.LZH");
    ASSERT_NO_FATAL_FAILURE(DamageMemberData(archive, "M4.TXT"));

    const auto [oneScreen, oneLog] = RunWith(1, archive);
    const auto [manyScreen, manyLog] = RunWith(4, archive);
    EXPECT_EQ(manyScreen, oneScreen);
    EXPECT_EQ(manyLog, oneLog);
    EXPECT_NE(std::find(manyLog.begin(), manyLog.end(), "UNDO THE INSTALLATION!"), manyLog.end());
    EXPECT_NE(std::find(manyLog.begin(), manyLog.end(),
                        "Copy file C:\\PKG\\A.LZH>6 to "
                        "C:\\NL\\4M6.TXT"),
              manyLog.end());
    EXPECT_TRUE(std::filesystem::is_empty(Host("NL")));
}

// A break while the decoders work: each of them stops, the break is taken before any
// module is checked, and nothing is installed.
TEST_F(ChecksumWorkersTest, ABreakWhileTheDecodersWorkStopsThemAllBeforeAnyChange) {
    std::string descriptor = PackageHead;
    Files files;
    for (int i = 1; i <= 4; ++i) {
        files.emplace_back(MemberName(i), GeneratedText(2'000'000, i));
        descriptor += Module(i, MemberName(i), "");
    }
    files.insert(files.begin(), {"A.INI", descriptor});
    MakePackage("A.LZH", files);
    Configure("A.LZH");
    dos::SetProcessorCountForTesting(4);

    const size_t threads = ThreadCount();
    std::atomic<bool> ended{false};
    std::atomic<bool> raised{false};
    // Beside this test's own watcher, a further thread is a decoder at work.
    std::thread watcher([&] {
        while (!ended) {
            if (ThreadCount() > threads + 1) {
                dos::RaiseBreakForTesting();
                raised = true;
                return;
            }
        }
    });
    const int code = RunKem();
    ended = true;
    watcher.join();

    ASSERT_TRUE(raised) << "no decoder was seen at work";
    EXPECT_EQ(code, 255);
    EXPECT_EQ(ThreadCount(), threads);
    const Lines screen = Screen();
    EXPECT_NE(std::find(screen.begin(), screen.end(), "Reading installation descriptor"),
              screen.end());
    EXPECT_EQ(std::count_if(screen.begin(), screen.end(),
                            [](auto& line) { return line.find("INI line") != line.npos; }),
              0);
    EXPECT_TRUE(std::filesystem::is_empty(Host("NL")));
}

} // namespace
} // namespace drivertest

// The package loop run in-process on a start tree with package archives made by jlha: the
// order of its lines, the archive errors, the descriptor's extraction and clean-up, the log
// openings, the stamp and the record of installed packages.
#include "driver/package_loop.h"

#include "package_tree.h"

#include "descriptor/package_descriptor.h"
#include "platform/dos_file.h"
#include "platform/dos_time.h"
#include "platform/fault_injection.h"
#include "platform/run_error.h"
#include "support/router_lines.h"

#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <regex>

namespace drivertest {
namespace {

const std::string Banner = "KEM : Veldrak Installation Tool, v 1.19";
// A valid package whose one module is for a later patch level: its installation run
// plans no commands: it is not installed and its descriptor goes (QuietRun).
const std::string GoodDescriptor = "[Package]\r\nName=Demo\r\n[Module-1]\r\nName=A.TXT\r\n"
                                   "Type=TXT\r\nVersion=3.0B-P9\r\n";
// The approval question of GoodDescriptor's package, answered with its default J.
const std::string DemoQuestion = "           Message  1002 DemoMessage     0     J";

// The screen lines of GoodDescriptor's installation run, from the source directory, and
// the package loop's stamp of the archive, its change back to the source directory, the
// removal of the descriptor and the outcome line.
std::vector<std::string> QuietRun(const std::string& sourceDir, const std::string& archive) {
    return {"Reading installation descriptor",
            "Message  1010 Demo",
            "",
            "",
            DemoQuestion,
            "InsP0: Free memory N [B]",
            "Installing in C:\\, language is NL",
            "Change directory to C:\\",
            "No installation commands generated",
            "InsP3: Free memory N [B]",
            "Set date/time of " + sourceDir + "\\" + archive,
            "Change directory to " + sourceDir,
            "Delete file " + sourceDir + "\\" + archive.substr(0, archive.find('.')) + ".INI",
            archive + "Message  1005 "};
}

// 2001-02-03 04:05:06 local time, and the same in the packed DOS form.
time_t StampTime() {
    // The fields of tm count years from 1900 and months from 0, so 101 and 1 mean February 2001.
    // With tm_isdst at -1, mktime works out itself whether summer time applies. The even second
    // survives the two-second steps of DOS times.
    struct tm stamp {};
    stamp.tm_year = 101;
    stamp.tm_mon = 1;
    stamp.tm_mday = 3;
    stamp.tm_hour = 4;
    stamp.tm_min = 5;
    stamp.tm_sec = 6;
    stamp.tm_isdst = -1;
    return mktime(&stamp);
}
// Year since 1980, month, day, hour, minute and half the seconds, packed from the top bit down:
// 21, 2, 3, 4, 5 and 3 give 0x2A4320A3, which the traced touch command prints in decimal as
// 709042339.
constexpr int32_t PackedStamp =
    ((2001 - 1980) << 25) | (2 << 21) | (3 << 16) | (4 << 11) | (5 << 5) | (6 / 2);

// Host modification time of a host path, in seconds.
time_t HostTime(const std::string& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mtime;
}

class PackageLoopTest : public PackageTreeTest {};

TEST_F(PackageLoopTest, EachPackageInTurnWithTheLogOpenedForEach) {
    MakePackage("A.LZH", {{"X.TXT", "x"}});
    MakePackage("B.LZH", {{"B.INI", "[Package]\r\nName=B\r\nColour=red\r\n[Module-1]\r\n"}});
    // Stored in lower case, and dated.
    const time_t descriptorTime = StampTime();
    MakePackage("C.LZH", {{"c.ini", GoodDescriptor}}, descriptorTime);
    Configure("A.LZH,B.LZH,C.LZH", "LogFile1=C:\\KEM.LOG\r\n");
    EXPECT_EQ(RunKem({"LOG"}), 0);
    const Lines screen = Screen();
    const Lines expected = {
        Banner,
        "Message  1003 A.LZH",
        "ERROR - No installation descriptor found",
        "ERROR -   The descriptor of A.LZH is the member A.INI: the archive's name with .INI",
        "Message  1004 C:\\PKG\\A.LZH",
        "Message  1000 ",
        "",
        "",
        "---------------------------------------",
        "",
        "Message  1003 B.LZH",
        "ERROR - INI line 3: Unrecognised field name \"Colour\"",
        "Message  1000 ",
        "",
        "",
        "---------------------------------------",
        "",
        "Message  1003 C.LZH",
        "Message  1010 Demo",
        "",
        "",
        DemoQuestion,
        "C.LZHMessage  1005 ",
        "",
        "                          Message  2000 ",
        "                          Message  2004 ",
        "                          Message  2005 ",
        "",
    };
    EXPECT_EQ(screen, expected);
    // Each package opens the log file again, after an empty line, with the log banner.
    const std::string opening = "19960704 093015 Open logfile";
    const Lines expectedLog = {
        opening,
        Banner,
        "Change directory to C:\\PKG",
        "InsPs: Free memory N [B]",
        "Install package C:\\PKG\\A.LZH",
        "ERROR - No installation descriptor found",
        "ERROR -   The descriptor of A.LZH is the member A.INI: the archive's name with .INI",
        "InsPs: Free memory N [B]",
        "",
        opening,
        Banner,
        "InsPs: Free memory N [B]",
        "Install package C:\\PKG\\B.LZH",
        "Reading installation descriptor",
        "ERROR - INI line 3: Unrecognised field name \"Colour\"",
        "Delete file C:\\PKG\\B.INI",
        "InsPs: Free memory N [B]",
        "",
        opening,
        Banner,
        "InsPs: Free memory N [B]",
        "Install package C:\\PKG\\C.LZH",
        "Reading installation descriptor",
        "InsP0: Free memory N [B]",
        "Installing in C:\\, language is NL",
        "Change directory to C:\\",
        "No installation commands generated",
        "InsP3: Free memory N [B]",
        "Set date/time of C:\\PKG\\C.LZH",
        "Change directory to C:\\PKG",
        "Delete file C:\\PKG\\C.INI",
        "InsPs: Free memory N [B]",
    };
    EXPECT_EQ(WithoutMemoryFigures(FileLines(ReadHost("KEM.LOG"))), expectedLog);
    // The descriptors of the failed package and of the one without commands go, and only
    // the archive that reached the installation takes the date and time of its descriptor.
    EXPECT_FALSE(HostExists("PKG/B.INI"));
    EXPECT_FALSE(HostExists("PKG/C.INI"));
    EXPECT_EQ(HostTime(Host("PKG/C.LZH")), descriptorTime);
    EXPECT_NE(HostTime(Host("PKG/B.LZH")), descriptorTime);
}

TEST_F(PackageLoopTest, EveryArchiveErrorIsReportedAndTheLoopGoesOn) {
    WriteHost("PKG/SHORT.LZH", std::string(40, 'x'));
    // A good archive followed by a header whose method no reader knows.
    MakePackage("BAD.LZH", {{"A.TXT", "a"}});
    std::string bytes = ReadHost("PKG/BAD.LZH");
    const std::string member = bytes.substr(0, bytes.size() - 1);
    std::string unknown = member;
    const std::string_view method = "-lz9-";
    std::copy(method.begin(), method.end(), unknown.begin() + 2);
    // The level-0 header checksum: the sum of the header bytes after the first two.
    const size_t headerSize = static_cast<unsigned char>(unknown[0]);
    unsigned sum = 0;
    for (size_t i = 2; i < 2 + headerSize; ++i)
        sum += static_cast<unsigned char>(unknown[i]);
    unknown[1] = static_cast<char>(sum & 0xFF);
    testsupport::WriteFile(Host("PKG/BAD.LZH"), member + unknown + '\0');
    Files many;
    for (int i = 0; i < 513; ++i)
        many.emplace_back(std::to_string(i) + ".TXT", "");
    MakePackage("MANY.LZH", many);
    Configure("NONE.LZH,SHORT.LZH,BAD.LZH,MANY.LZH");
    EXPECT_EQ(RunKem(), 0);
    const Lines screen = Screen();
    struct Case {
        const char* listed;
        Lines lines;
    };
    const Case cases[] = {
        {"NONE.LZH", {"ERROR - Archive C:\\PKG\\NONE.LZH does not exist"}},
        {"SHORT.LZH",
         {"ERROR - C:\\PKG\\SHORT.LZH is not an LHA archive",
          "ERROR -   Header length = 120: out of range.", HowPackagesAreMade}},
        {"BAD.LZH",
         {"ERROR - A header in archive C:\\PKG\\BAD.LZH is unrecognised/unsupported",
          "ERROR -   Unsupported compression method -lz9-.", HowPackagesAreMade}},
        {"MANY.LZH", {"ERROR - Archive contains too many files"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.listed);
        EXPECT_EQ(PackageLines(screen, c.listed), c.lines);
    }
}

// A fails on its descriptor. B's is good, so it gets to its installation run only if A's failure
// is no longer on record when B starts.
TEST_F(PackageLoopTest, ErrorFlagIsClearedBeforeEveryPackageButTheFirst) {
    MakePackage("A.LZH", {{"A.INI", "[Package]\r\nName=A\r\nColour=red\r\n[Module-1]\r\n"}});
    MakePackage("B.LZH", {{"B.INI", GoodDescriptor}});
    Configure("A.LZH,B.LZH");
    EXPECT_EQ(RunKem(), 0);
    const Lines screen = Screen();
    EXPECT_EQ(PackageLines(screen, "A.LZH"),
              (Lines{"Reading installation descriptor",
                     "ERROR - INI line 3: Unrecognised field name \"Colour\"",
                     "Delete file C:\\PKG\\A.INI", "Message  1000 "}));
    // B reaches the installation run, which plans no commands for it.
    EXPECT_EQ(PackageLines(screen, "B.LZH"), QuietRun("C:\\PKG", "B.LZH"));
}

TEST_F(PackageLoopTest, DescriptorErrorsAreAllReportedAndTheDescriptorRemoved) {
    MakePackage("A.LZH", {{"A.INI", "[Package]\r\nFormat=2\r\n[Module-2]\r\nType=TXT\r\n"
                                    "[Module-1]\r\nName=A.TXT\r\nCrc=1A2B 0011AABB\r\n"},
                          {"A.TXT", "123456789"}});
    Configure("A.LZH");
    EXPECT_EQ(RunKem(), 0);
    EXPECT_EQ(PackageLines(Screen(), "A.LZH"),
              (Lines{"Reading installation descriptor",
                     "ERROR - near INI line 1 : [PACKAGE]: no name specified",
                     "ERROR - near INI line 2 : unsupported format version : 2",
                     "ERROR - near INI line 7 : Checksums don't match, they are \"31C3 CBF43926\"",
                     "ERROR - near INI line 3 : [MODULE-2]: name of module is not defined",
                     "Delete file C:\\PKG\\A.INI", "Message  1000 "}));
    EXPECT_FALSE(HostExists("PKG/A.INI"));
}

// The descriptor is extracted next to the archives under the archive's name with the extension
// INI, so it can hit the archive itself or another one in the list. A.INI comes after A.LZH, so
// the check has to cover archives whose turn is still to come.
TEST_F(PackageLoopTest, TheDescriptorNeverOverwritesAPackageArchive) {
    // PKG.INI is an archive whose descriptor is PKG.INI; A.INI is an archive listed after A.LZH.
    MakePackage("PKG.INI", {{"PKG.INI", GoodDescriptor}});
    MakePackage("A.LZH", {{"A.INI", GoodDescriptor}});
    MakePackage("A.INI", {{"X.TXT", "x"}});
    // Both archives are read before the run, so that the comparison at the end covers every byte.
    const std::string pkg = ReadHost("PKG/PKG.INI");
    const std::string a = ReadHost("PKG/A.INI");
    Configure("PKG.INI,A.LZH,A.INI");
    EXPECT_EQ(RunKem(), 0);
    const Lines screen = Screen();
    for (const char* listed : {"PKG.INI", "A.LZH"}) {
        SCOPED_TRACE(listed);
        const std::string descriptor = std::string(listed).substr(0, std::string(listed).find('.'));
        EXPECT_EQ(PackageLines(screen, listed),
                  (Lines{"ERROR - The installation descriptor C:\\PKG\\" + descriptor +
                             ".INI would overwrite a package archive",
                         "Message  1000 "}));
    }
    EXPECT_EQ(ReadHost("PKG/PKG.INI"), pkg);
    EXPECT_EQ(ReadHost("PKG/A.INI"), a);
}

// A file of the user's may already have the descriptor's name. When it is read-only the package is
// given up, and the file must keep both its place and its content.
TEST_F(PackageLoopTest, AReadOnlyFileOfTheDescriptorsNameIsLeftAlone) {
    MakePackage("A.LZH", {{"A.INI", GoodDescriptor}});
    WriteHost("PKG/A.INI", "mine");
    ChmodHost("PKG/A.INI", 0444);
    Configure("A.LZH");
    EXPECT_EQ(RunKem(), 0);
    EXPECT_EQ(PackageLines(Screen(), "A.LZH"),
              (Lines{"ERROR - The installation descriptor cannot be extracted: C:\\PKG\\A.INI is "
                     "read-only",
                     "Message  1000 "}));
    EXPECT_EQ(ReadHost("PKG/A.INI"), "mine");
}

// A file of the descriptor's name that this run did not write is the user's own: when it
// is not the package's descriptor the package is refused and the file stays as it was, also
// under Trace. One with the descriptor's bytes (left by a killed run) is replaced and kept or
// removed as usual; so is one this run extracted for an earlier package.
TEST_F(PackageLoopTest, AUsersOwnFileOfTheDescriptorsNameIsLeftAlone) {
    const Lines refused = {"ERROR - The installation descriptor cannot be extracted: "
                           "C:\\PKG\\A.INI exists and is not the package's",
                           "Message  1000 "};
    struct Case {
        const char* label;
        const char* content; // of the file in place
        std::vector<std::string> parameters;
        bool installs;
    } cases[] = {
        {"the user's file", "[Package]\r\nName=Mine\r\n", {}, false},
        {"the user's file under Trace", "mine", {"TRACE"}, false},
        {"an empty file", "", {}, false},
        {"the descriptor itself", GoodDescriptor.c_str(), {}, true},
        {"the descriptor itself under Trace", GoodDescriptor.c_str(), {"TRACE"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        MakePackage("A.LZH", {{"A.INI", GoodDescriptor}});
        WriteHost("PKG/A.INI", c.content);
        const time_t before = StampTime();
        const struct timeval times[2] = {{before, 0}, {before, 0}};
        ASSERT_EQ(utimes(Host("PKG/A.INI").c_str(), times), 0);
        Configure("A.LZH");
        EXPECT_EQ(RunKem(c.parameters), 0);
        const Lines lines = PackageLines(Screen(), "A.LZH");
        if (!c.installs) {
            EXPECT_EQ(lines, refused);
            EXPECT_EQ(ReadHost("PKG/A.INI"), c.content);
            EXPECT_EQ(HostTime(Host("PKG/A.INI")), before);
            continue;
        }
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[0], "Reading installation descriptor");
        // Extracted over itself, then removed with the package that plans no commands.
        EXPECT_FALSE(HostExists("PKG/A.INI"));
    }
}

TEST_F(PackageLoopTest, ADescriptorThisRunExtractedMayBeReplaced) {
    // A.LZH and A.ARC both have the descriptor A.INI; the first one's stays (a package for
    // another version).
    const std::string kept = "[Package]\r\nName=Old\r\n[Veldrak]\r\nVersion=2.3A\r\n"
                             "[Module-1]\r\nName=A.TXT\r\nType=TXT\r\n";
    const std::string other = kept + "Condition=NoPerl\r\n";
    MakePackage("A.LZH", {{"A.INI", kept}});
    MakePackage("A.ARC", {{"A.INI", other}});
    Configure("A.LZH,A.ARC");
    EXPECT_EQ(RunKem(), 0);
    const Lines screen = Screen();
    for (const char* archive : {"A.LZH", "A.ARC"}) {
        const Lines lines = PackageLines(screen, archive);
        EXPECT_NE(
            std::find(lines.begin(), lines.end(), "Package is meant for other VELDRAK version(s)"),
            lines.end())
            << archive;
    }
    EXPECT_EQ(ReadHost("PKG/A.INI"), other);
}

TEST_F(PackageLoopTest, ADamagedDescriptorIsReportedAndLeavesNoFile) {
    MakePackage("A.LZH", {{"A.INI", GoodDescriptor}});
    std::string bytes = ReadHost("PKG/A.LZH");
    // Counting from the end keeps the change clear of the header, so the archive still opens and
    // lists its member. The damage comes out during extraction, when part of the descriptor may
    // already be on disk.
    bytes[bytes.size() - 10] ^= 0x55; // inside the compressed data
    testsupport::WriteFile(Host("PKG/A.LZH"), bytes);
    Configure("A.LZH");
    EXPECT_EQ(RunKem(), 0);
    EXPECT_EQ(PackageLines(Screen(), "A.LZH"),
              (Lines{"ERROR - The installation descriptor could not be extracted from "
                     "C:\\PKG\\A.LZH",
                     "Message  1000 "}));
    EXPECT_FALSE(HostExists("PKG/A.INI"));
}

TEST_F(PackageLoopTest, AnArchivePathTooLongForItsMemberReferencesIsRefused) {
    // C:\ and seven directories of eight letters: a source directory of 66 characters.
    std::string dos = "C:\\";
    std::string host;
    for (char c = 'A'; c < 'H'; ++c) {
        dos += std::string(8, c) + "\\";
        host += std::string(8, c) + "/";
    }
    ASSERT_EQ(dos.size(), 66u);
    MakeHostDir(host);
    // 78 characters: ">" and one digit do not fit in 79; 77 characters leave room.
    for (const char* name : {"ABCDEFGH.LZH", "ABCDEFG.LZH"}) {
        MakePackage(name, {{"ABCDEFGH.INI", GoodDescriptor}, {"ABCDEFG.INI", GoodDescriptor}});
        fs::rename(Host(std::string("PKG/") + name), Host(host + name));
    }
    WriteHost("KEM.INI", "[Veldrak]\r\nVersion=3.0B\r\n[Quom]\r\nFormat=1\r\nSourceDir=" + dos +
                             "\r\nFiles=ABCDEFGH.LZH,ABCDEFG.LZH\r\n");
    EXPECT_EQ(RunKem(), 0);
    const Lines screen = Screen();
    EXPECT_EQ(PackageLines(screen, "ABCDEFGH.LZH"),
              (Lines{"ERROR - The path of archive " + dos +
                         "ABCDEFGH.LZH is too long to name its members",
                     "Message  1000 "}));
    EXPECT_EQ(PackageLines(screen, "ABCDEFG.LZH"),
              QuietRun(dos.substr(0, dos.size() - 1), "ABCDEFG.LZH"));
    EXPECT_FALSE(HostExists(host + "ABCDEFGH.INI"));
    EXPECT_FALSE(HostExists(host + "ABCDEFG.INI")); // removed: no commands
}

TEST_F(PackageLoopTest, UnderTraceTheDescriptorGoesWithoutACommandAndNothingIsRecorded) {
    MakePackage("A.LZH", {{"A.INI", GoodDescriptor}}, StampTime());
    MakePackage("B.LZH", {{"B.INI", "[Package]\r\nName=B\r\n"}});
    Configure("A.LZH,B.LZH", "LogFile2=C:\\INSTALL.LOG\r\n");
    EXPECT_EQ(RunKem({"TRACE", "LOG"}), 0);
    const Lines screen = Screen();
    // The descriptor is deleted for real: a P line, no traced command.
    EXPECT_EQ(PackageLines(screen, "A.LZH"),
              (Lines{"Reading installation descriptor", "Message  1010 Demo", "", "", DemoQuestion,
                     "InsP0: Free memory N [B]", "Installing in C:\\, language is NL",
                     "COMMAND - cd C:\\", "No installation commands generated",
                     "InsP3: Free memory N [B]",
                     "COMMAND - touch C:\\PKG\\A.LZH " + std::to_string(PackedStamp),
                     "COMMAND - cd C:\\PKG", "Delete file C:\\PKG\\A.INI", "A.LZHMessage  1005 "}));
    EXPECT_EQ(PackageLines(screen, "B.LZH"),
              (Lines{"Reading installation descriptor", "ERROR - No [Module-n] sections defined",
                     "Delete file C:\\PKG\\B.INI", "Message  1000 "}));
    EXPECT_FALSE(HostExists("PKG/A.INI"));
    EXPECT_FALSE(HostExists("PKG/B.INI"));
    EXPECT_FALSE(HostExists("INSTALL.LOG"));
}

// A package left before the loop's clean-up, by a run-time error or by a plan that ends the
// program, leaves no extracted descriptor behind; under Trace it goes without a command too.
TEST_F(PackageLoopTest, TheExtractedDescriptorGoesOnEveryWayOut) {
    // Eight directories, D to K, make 3 + 8 * 9 = 75 characters, and CC.TXT brings the new name to
    // 81. The descriptor is read without error, and the run ends with code 2 when the plan is
    // made.
    std::string deep = "C:\\";
    for (char c = 'D'; c <= 'K'; ++c) {
        deep.append(8, c);
        deep += '\\';
    }
    const std::string tooLong = "[Package]\r\nName=Demo\r\n[Module-1]\r\nName=A.TXT\r\n"
                                "Type=TXT\r\nNewName=" +
                                deep + "CC.TXT\r\n";
    const std::string installs = "[Package]\r\nName=Demo\r\n[Module-1]\r\nName=A.TXT\r\n"
                                 "Type=TXT\r\n";
    // With runErrorAtQuestion set, a run-time error is raised while the approval question waits
    // for a key, and its number becomes the exit code. Otherwise the question is answered and the
    // plan itself ends the program.
    struct Case {
        const char* label;
        std::vector<std::string> parameters;
        std::string descriptor;
        bool runErrorAtQuestion;
        int exitCode;
    };
    const Case cases[] = {
        {"run-time error", {}, installs, true, dos::ErrDiskRead},
        {"run-time error under Trace", {"TRACE"}, installs, true, dos::ErrDiskRead},
        {"plan that does not fit", {}, tooLong, false, 2},
        {"plan that does not fit under Trace", {"TRACE"}, tooLong, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        MakePackage("A.LZH", {{"A.INI", c.descriptor}, {"A.TXT", "a"}});
        Configure("A.LZH");
        if (c.runErrorAtQuestion)
            dos::SetKeySource(
                std::make_unique<HookedKeys>("\r\r", [] { dos::RunError(dos::ErrDiskRead); }));
        else
            dos::SetKeyboardInput("\r\r");
        EXPECT_EQ(RunKem(c.parameters), c.exitCode);
        const Lines screen = Screen();
        // After the error's report, before the exit messages; a real deletion.
        ASSERT_GE(screen.size(), 3u);
        // The deletion must come just before the two exit messages. With a run-time error, the
        // line before these three is the error's own report.
        EXPECT_EQ(Lines(screen.end() - 3, screen.end()),
                  (Lines{"Delete file C:\\PKG\\A.INI", "Message  1000 ", "Message  1001 "}));
        if (c.runErrorAtQuestion) {
            EXPECT_EQ(screen.end()[-4], "ERROR - RTE 100");
        }
        // Exactly one deletion: the clean-up on the way out must not run a second time for the
        // same file.
        EXPECT_EQ(std::count(screen.begin(), screen.end(), "Delete file C:\\PKG\\A.INI"), 1);
        EXPECT_FALSE(HostExists("PKG/A.INI"));
        EXPECT_FALSE(HostExists("NL/A.TXT"));
    }
}

TEST_F(PackageLoopTest, DescriptorMemberIsTheFirstOfItsName) {
    // Both members are named A.INI once the directory is dropped; the first one is good.
    MakePackage("A.LZH", {{"SUB/a.ini", GoodDescriptor}, {"A.INI", "[Package]\r\nBad\r\n"}});
    Configure("A.LZH");
    EXPECT_EQ(RunKem(), 0);
    // The good one was read: the other's line error would have ended the package.
    EXPECT_EQ(PackageLines(Screen(), "A.LZH"), QuietRun("C:\\PKG", "A.LZH"));
}

class InstalledRecordTest : public PackageLoopTest {};

TEST_F(InstalledRecordTest, TimestampNameRightAlignedAndFirstCommentLine) {
    const uint8_t language = 3; // NL
    SourceList sources;
    PackageDescriptor descriptor(sources);
    CommentSection& comment = *descriptor.CommentNl;
    struct Case {
        const char* before; // nullptr: no file
        const char* archive;
        bool withComment;
        const char* after;
    };
    const Case cases[] = {
        {nullptr, "ABC.LZH", false, "19960704 093015      ABC.LZH\r\n"},
        {"", "ABCDEFGH.LZH", false, "19960704 093015 ABCDEFGH.LZH\r\n"},
        {"old\r\n", "A.LZH", true, "old\r\n19960704 093015        A.LZH Eerste regel\r\n"},
    };
    IniField* line = comment.Lines->Claim("1");
    ASSERT_NE(line, nullptr);
    line->SetValue("Eerste regel", false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive);
        descriptor.Requirements.Comments[3] = c.withComment ? &comment : nullptr;
        fs::remove(Host("INSTALL.LOG"));
        if (c.before != nullptr)
            WriteHost("INSTALL.LOG", c.before);
        AppendInstalledRecord(Installation, "C:\\INSTALL.LOG", c.archive, descriptor, language);
        EXPECT_EQ(ReadHost("INSTALL.LOG"), c.after);
    }
}

// A record that the disk cannot tell about is appended to, never cut: the lines of the
// packages installed before stay.
TEST_F(InstalledRecordTest, ARecordThatCannotBeCheckedIsAppendedTo) {
    const uint8_t language = 3; // NL
    SourceList sources;
    const PackageDescriptor descriptor(sources);
    Router().AssignRouter(""); // the probe's line goes to the screen
    Router().Rewrite();
    WriteHost("INSTALL.LOG", "old\r\n");
    dos::FailOpenNumber(1, EIO); // the probe; the opening for the append goes through
    AppendInstalledRecord(Installation, "C:\\INSTALL.LOG", "A.LZH", descriptor, language);
    dos::ResetFaults();
    EXPECT_EQ(ReadHost("INSTALL.LOG"), "old\r\n19960704 093015        A.LZH\r\n");
}

} // namespace
} // namespace drivertest

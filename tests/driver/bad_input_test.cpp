// Bad input fed to the whole program, in-process: package archives cut short or damaged at
// every 1 KB boundary, descriptors with over-long lines, NUL bytes, binary junk and every
// key wrong, tool configurations with every key wrong. Each gives its error lines and a
// clean end with its exit code, and leaves the tree as it was.
#include "package_tree.h"

#include "support/package_fixture.h"
#include "support/tree_snapshot.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <random>
#include <regex>
#include <string>
#include <vector>

namespace drivertest {
namespace {

// Drives the installation tool through runs that must fail and compares the screen, the exit code
// and a snapshot of the tree taken before and after. BadInputTest builds A.LZH, writes the
// configuration, empties the captured screen, runs the program and returns the lines of that
// package. The two fixtures derived from it vary the configuration itself, and a pair of packages
// of which the first is refused. KEM.INI has to be written anew for each run, because a run
// consumes it. The offsets expected in archive errors are worked out from the built archive by
// MemberSpans, so they follow its real layout.
const std::string Banner = "KEM : Veldrak Installation Tool, v 1.19";
// The last two screen lines once the message table is loaded; in these tests such a message shows
// as the word Message and its number. The trailing blanks count, because whole lines are compared
// for equality.
const Lines ExitMessages = {"Message  1000 ", "Message  1001 "};
// Before the message table is loaded: the built-in English texts.
const Lines StartupExitMessages = {"The installation did not complete.",
                                   "Press Enter to return to DOS. "};

// Deterministic bytes: text-like when `text`, otherwise every byte value.
std::string Junk(size_t size, uint32_t seed, bool text = false) {
    // The C++ standard fixes the sequence of mt19937, so a seed gives the same bytes on every
    // platform and a failing case can be repeated. Both kinds compress poorly, which keeps the
    // archives made from them long enough to hold many 1 KB boundaries.
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        const uint32_t r = random();
        // About one draw in seven becomes a line feed, the others a lower-case letter: r = 14
        // gives a line feed, r = 15 gives 'a' + 15 = 'p'. No carriage return is ever produced in
        // text mode, whereas binary mode can give any byte, NUL included.
        c = static_cast<char>(text ? (r % 7 == 0 ? '\n' : 'a' + r % 26) : r & 0xFF);
    }
    return bytes;
}

// Ends every line with CR LF, the last one too, so texts made by separate calls can be joined and
// the next line still starts on its own. An empty list gives an empty string.
std::string CrLf(const Lines& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

using testsupport::TakeTreeSnapshot;
using testsupport::TreeSnapshot;

// One member of an archive as laid out in the file: where its header starts, how long the
// header is, and where its data ends. Level-0 headers, as jlha writes them.
struct MemberSpan {
    // Offset of the size byte that opens the header; the error texts name a header by this offset.
    size_t Start;
    // Offset of the first data byte, one past the header. A cut here leaves the header complete
    // and only the data missing.
    size_t HeaderEnd;
    // One past the last data byte, which is also where the next member starts. Lookups therefore
    // test End <= offset to step over a member: with End = 1034, offset 1034 already belongs to
    // the next one.
    size_t End;
};
// Walks from header to header, using the sizes stored in each to find the next. The walk stops at
// a zero size byte, which marks the end of an LHA archive, or when fewer than two bytes are left.
// It expects a complete archive, so the tests call it on the bytes as built, before cutting or
// damaging them.
std::vector<MemberSpan> MemberSpans(const std::string& archive) {
    std::vector<MemberSpan> spans;
    for (size_t p = 0; p + 1 < archive.size() && archive[p] != 0;) {
        // The size byte does not count itself or the checksum byte after it, hence the 2: a size
        // byte of 32 at offset 0 puts the header's end at 34. The cast matters because char may be
        // signed, and a size above 127 would otherwise move the end backwards.
        const size_t headerEnd = p + 2 + static_cast<uint8_t>(archive[p]);
        size_t packed = 0;
        // The packed size is four bytes, lowest first, at offset 7 of the header. Reading from the
        // highest byte down rebuilds it: E8 03 00 00 gives 3 << 8 | E8 = 1000, so with a header
        // ending at 34 the data ends at 1034.
        for (int i = 3; i >= 0; --i)
            packed = packed << 8 | static_cast<uint8_t>(archive[p + 7 + i]);
        spans.push_back({p, headerEnd, headerEnd + packed});
        p = headerEnd + packed;
    }
    return spans;
}

// Works on the single package A.LZH, the name shared by MakePackage, RunOnPackage and
// WriteDamaged. A test first builds the package or overwrites its bytes, then calls RunOnPackage,
// which can be repeated within one test because it leaves the tree as it found it.
class BadInputTest : public PackageTreeTest {
  protected:
    // Hides the base version that takes an archive name; a derived class that needs another name
    // has to call PackageTreeTest::MakePackage explicitly.
    void MakePackage(const Files& files) { PackageTreeTest::MakePackage("A.LZH", files); }

    // Runs the program on C:\PKG\A.LZH with the tree as it is; checks that the tree is
    // unchanged but for the consumed configuration, and returns the lines of the package.
    Lines RunOnPackage() {
        Configure("A.LZH");
        // The configuration is consumed: the tree after the run must be without it.
        const TreeSnapshot before = TakeTreeSnapshot(root_, {"KEM.INI"});
        // Throws away what is already captured, so that the lines returned below come from this
        // run alone.
        Capture.TakeAll();
        // A refused or undone package is no failure of the program itself: the exit code stays 0.
        // Codes 2 and 5 belong to the configuration and log file cases further down.
        EXPECT_EQ(Run("kem", {}), 0);
        const Lines screen = WithoutMemoryFigures(Capture.TakeAll());
        // KEM.INI is left out of the first snapshot only. If the run failed to remove it, it would
        // appear here as a difference, as would a leftover A.INI or a half-copied module.
        EXPECT_EQ(testsupport::Differences(TakeTreeSnapshot(root_), before), Lines{});
        return PackageLines(screen, "A.LZH");
    }

    // The package of the descriptor, a text module A.TXT and a binary module B.DAT; `whole`
    // gets the archive's bytes and `spans` its three members.
    void MakeThreeMemberPackage(const std::string& descriptor, std::string& whole,
                                std::vector<MemberSpan>& spans) {
        // The descriptor comes first, so it is member 0 and the modules are members 1 and 2, which
        // is how the program's own lines name them (A.LZH>1, A.LZH>2). Different seeds keep the
        // two modules from holding related bytes.
        MakePackage(
            {{"A.INI", descriptor}, {"A.TXT", Junk(9000, 1, true)}, {"B.DAT", Junk(5000, 2)}});
        whole = ReadHost("PKG/A.LZH");
        spans = MemberSpans(whole);
        // The tests index spans[1] and spans[2] without further checks. ASSERT_EQ can only be used
        // in a function returning void, which is why the results go out through reference
        // parameters.
        ASSERT_EQ(spans.size(), 3u);
    }

    // The package written back with the byte at `at` damaged.
    void WriteDamaged(const std::string& whole, size_t at) {
        std::string damaged = whole;
        // XOR with a value other than zero changes the byte whatever it was, so no case can pass
        // with an undamaged archive: 00 becomes 5A, and 5A becomes 00. Working on a copy keeps the
        // cases independent, with exactly one damaged byte in each.
        damaged[at] = static_cast<char>(damaged[at] ^ 0x5A);
        testsupport::WriteFile(Host("PKG/A.LZH"), damaged);
    }
};

// A package of three members, the descriptor first, the module files text and binary, of
// about 11 KB in all; both modules have their checksums computed.
const std::string TruncationDescriptor =
    CrLf({"[Package]", "Name=Cut", "[Module-1]", "Name=A.TXT", "Type=TXT", "Crc=", "[Module-2]",
          "Name=B.DAT", "Type=DATA", "Crc="});

TEST_F(BadInputTest, AnArchiveCutAtEvery1KBoundaryIsReportedAndChangesNothing) {
    std::string whole;
    std::vector<MemberSpan> spans;
    // A failed ASSERT inside the helper only returns from the helper. This wrapper ends the test
    // as well, before the spans are indexed.
    ASSERT_NO_FATAL_FAILURE(MakeThreeMemberPackage(TruncationDescriptor, whole, spans));
    ASSERT_GT(whole.size(), 8u * 1024);
    int cases = 0;
    // The first cut keeps 1024 bytes and the last is the highest multiple of 1024 below the
    // archive's size, so every case really removes something.
    for (size_t cut = 1024; cut < whole.size(); cut += 1024, ++cases) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        size_t i = 0;
        // The file keeps the bytes from 0 up to but not including the cut, so a member whose End
        // equals the cut is still complete. The loop stops at the first member that lost
        // something, which is the one the error must name.
        while (spans[i].End <= cut)
            ++i;
        // A cut right at a member's start would leave a shorter, sound archive.
        ASSERT_GT(cut, spans[i].Start + 1);
        // A cut inside the header is reported as a failed read at the offset of that header. With
        // the header complete, the program knows the packed size and finds that the file is too
        // short for it, which gives the message without an offset.
        const std::string reason =
            cut < spans[i].HeaderEnd
                ? "Reading header at offset " + std::to_string(spans[i].Start) + " failed."
                : "File sizes inconsistent.";
        // The headline depends on the member: a fault in the very first header means the file is
        // not taken for an archive at all, while one in a later header is a fault in a recognised
        // archive. In both cases the descriptor is never extracted, so no line about reading or
        // deleting it is expected.
        const Lines expected =
            i == 0 ? Lines{"ERROR - C:\\PKG\\A.LZH is not an LHA archive", "ERROR -   " + reason,
                           HowPackagesAreMade}
                   : Lines{"ERROR - A header in archive C:\\PKG\\A.LZH is unrecognised/unsupported",
                           "ERROR -   " + reason, HowPackagesAreMade};
        testsupport::WriteFile(Host("PKG/A.LZH"), whole.substr(0, cut));
        EXPECT_EQ(RunOnPackage(), expected);
    }
    // Guards against a loop that tests next to nothing. More than 8 * 1024 bytes guarantee the
    // cuts 1024, 2048 and so on up to 8192, which makes 8.
    EXPECT_GE(cases, 8);
}

TEST_F(BadInputTest, AnArchiveDamagedAtEvery1KBoundaryIsReportedAndChangesNothing) {
    std::string whole;
    std::vector<MemberSpan> spans;
    ASSERT_NO_FATAL_FAILURE(MakeThreeMemberPackage(TruncationDescriptor, whole, spans));
    // The descriptor lines of the modules' Crc keys.
    const int crcLine[] = {0, 6, 10};
    for (size_t at = 0; at < whole.size(); at += 1024) {
        SCOPED_TRACE("damaged at " + std::to_string(at));
        size_t i = 0;
        // Stops at the last member at the latest, so the index stays in range even for an offset
        // beyond all data; the ASSERT below then rejects such an offset.
        while (i + 1 < spans.size() && spans[i].End <= at)
            ++i;
        ASSERT_LT(at, spans.back().End) << "the end byte is no member's";
        Lines expected;
        // The first two bytes of a header are its size and its checksum. Only offset 0 may fall
        // there, where a changed size makes the checksum fail. If the archive's layout ever moved
        // a later header onto a 1 KB boundary, the ASSERT would stop the test instead of comparing
        // with an expectation not written for that case.
        if (at < spans[i].Start + 2) {
            ASSERT_EQ(at, 0u) << "a damaged size or checksum byte of a later header";
            expected = {"ERROR - C:\\PKG\\A.LZH is not an LHA archive",
                        "ERROR -   Checksum of header at offset 0 does not match.",
                        HowPackagesAreMade};
        } else if (at < spans[i].HeaderEnd) {
            // Any other byte of a header is covered by the header's checksum, so the damage shows
            // before a member is unpacked, with the offset of the header it is in.
            const std::string reason = "ERROR -   Checksum of header at offset " +
                                       std::to_string(spans[i].Start) + " does not match.";
            expected = i == 0 ? Lines{"ERROR - C:\\PKG\\A.LZH is not an LHA archive", reason,
                                      HowPackagesAreMade}
                              : Lines{"ERROR - A header in archive C:\\PKG\\A.LZH is "
                                      "unrecognised/unsupported",
                                      reason, HowPackagesAreMade};
        } else if (i == 0) {
            // Damage in the descriptor's data leaves all headers sound, so the fault appears only
            // on extraction. There is no A.INI to read or delete, and the package ends with the
            // exit message alone.
            expected = {"ERROR - The installation descriptor could not be extracted from "
                        "C:\\PKG\\A.LZH",
                        "Message  1000 "};
        } else {
            // An empty Crc= makes the program compute the module's checksums during validation,
            // which reads the damaged data. The line named is that of the module's Crc key:
            // A.TXT's is the 6th line of the descriptor and B.DAT's the 10th. A.INI has been
            // extracted by then and is deleted again.
            expected = {"Reading installation descriptor",
                        "ERROR - near INI line " + std::to_string(crcLine[i]) +
                            " : I/O error during computation of checksums",
                        "Delete file C:\\PKG\\A.INI", "Message  1000 "};
        }
        WriteDamaged(whole, at);
        EXPECT_EQ(RunOnPackage(), expected);
    }
}

// Without Crc keys nothing reads the modules before the installation: a damaged module is
// found while it is copied, and the installation is undone.
TEST_F(BadInputTest, AModuleDamagedAtEvery1KBoundaryIsFoundWhileCopyingAndUndone) {
    // DATA modules go to C:\NL\DATA. Without the directory the pre-check would refuse the package
    // and no copy would be attempted.
    MakeHostDir("NL/DATA");
    std::string whole;
    std::vector<MemberSpan> spans;
    ASSERT_NO_FATAL_FAILURE(
        MakeThreeMemberPackage(CrLf({"[Package]", "Name=Cut", "[Module-1]", "Name=A.TXT",
                                     "Type=TXT", "[Module-2]", "Name=B.DAT", "Type=DATA"}),
                               whole, spans));
    // The lines shared by all cases, up to the first copy. They show that validation and the
    // pre-check pass although a module is damaged. The descriptor is member 0, so A.TXT is >1.
    const Lines start = {"Reading installation descriptor",
                         "Message  1010 Cut",
                         "",
                         "",
                         "            Message  1002 CutMessage     0     J",
                         "InsP0: Free memory N [B]",
                         "Installing in C:\\, language is NL",
                         "Change directory to C:\\",
                         "InsP1: Free memory N [B]",
                         "Copy file C:\\PKG\\A.LZH>1 to C:\\NL\\A.TXT"};
    // The failure names the damaged member and its destination.
    const Lines failed[] = {
        {"ERROR - Copy failed", "ERROR -   C:\\PKG\\A.LZH>1 (A.TXT) to C:\\NL\\A.TXT",
         "ERROR - Fatal error found during installation", "UNDO THE INSTALLATION!"},
        {"ERROR - Copy failed", "ERROR -   C:\\PKG\\A.LZH>2 (B.DAT) to C:\\NL\\DATA\\B.DAT",
         "ERROR - Fatal error found during installation", "UNDO THE INSTALLATION!"}};
    // Follows the deletion of the copied files. InsP2 is absent, since it appears only after a
    // complete installation, while InsP3 closes both outcomes.
    const Lines undone = {"Installation terminated and undone", "InsP3: Free memory N [B]",
                          "Change directory to C:\\PKG", "Delete file C:\\PKG\\A.INI",
                          "Message  1000 "};
    int cases = 0;
    // Offset 0 is left out because it is in the descriptor's header. The end of the last member
    // bounds the loop, so the byte that ends the archive is not touched either.
    for (size_t at = 1024; at < spans[2].End; at += 1024) {
        // The descriptor's damage and B.DAT's header are found before, as tested above.
        if (at < spans[1].HeaderEnd || (at >= spans[1].End && at < spans[2].HeaderEnd))
            continue;
        SCOPED_TRACE("damaged at " + std::to_string(at));
        ++cases;
        // Damage in A.TXT stops the run at the first copy, so only that file is deleted. With
        // damage in B.DAT the first copy succeeds and the second fails; the undo then goes
        // backwards, B.DAT before A.TXT. The destination of the failed copy is deleted in both
        // cases.
        Lines expected = start;
        if (at >= spans[2].HeaderEnd)
            expected.push_back("Copy file C:\\PKG\\A.LZH>2 to C:\\NL\\DATA\\B.DAT");
        const Lines& failure = failed[at >= spans[2].HeaderEnd ? 1 : 0];
        expected.insert(expected.end(), failure.begin(), failure.end());
        if (at >= spans[2].HeaderEnd)
            expected.push_back("Delete file C:\\NL\\DATA\\B.DAT");
        expected.push_back("Delete file C:\\NL\\A.TXT");
        expected.insert(expected.end(), undone.begin(), undone.end());
        WriteDamaged(whole, at);
        EXPECT_EQ(RunOnPackage(), expected);
    }
    EXPECT_GE(cases, 8);
}

// The lines of a package whose descriptor is refused after reading it.
Lines Refused(Lines errors) {
    // The descriptor is extracted to C:\PKG\A.INI before it is checked, so every refusal at this
    // stage ends with its deletion. The errors are taken by value, which lets the frame be put
    // around the copy while the caller's table stays unchanged.
    errors.insert(errors.begin(), "Reading installation descriptor");
    errors.push_back("Delete file C:\\PKG\\A.INI");
    errors.push_back("Message  1000 ");
    return errors;
}

TEST_F(BadInputTest, DescriptorsWithLongLinesNulBytesAndJunkAreRefused) {
    const std::string x600(600, 'x');
    const std::string good = CrLf({"[Package]", "Name=Demo", "[Module-1]", "Name=A.TXT"});
    struct Case {
        const char* label;
        std::string descriptor;
        Lines errors;
    };
    // Long lines are shown cut to a fixed length, and the repeat counts come from that. For an
    // illegal value 511 characters are shown: "Name=" is 5, leaving 506. For a section or a field
    // name it is 255: "[Module-1" is 9, leaving 246, and the closing bracket is lost. The 100 NUL
    // bytes contain no line end and so form a single line with a single error.
    const Case cases[] = {
        {"600-character value of one piece",
         CrLf({"[Package]", "Name=" + x600, "[Module-1]", "Name=A.TXT"}),
         {"ERROR - INI line 2: Illegal value in \"Name=" + std::string(506, 'x') + "\""}},
        {"600-character header",
         CrLf({"[Package]", "Name=Demo", "[Module-1" + x600 + "]"}),
         {"ERROR - INI line 3: Unknown section Name [Module-1" + std::string(246, 'x')}},
        {"600-character key",
         good + CrLf({x600 + "=1"}),
         {"ERROR - INI line 5: Unrecognised field name \"" + std::string(255, 'x') + "\""}},
        // The line is kept whole, its NUL byte shown as its number.
        {"NUL byte in a value",
         good + CrLf({std::string("Type=T\0XT", 9)}),
         {"ERROR - INI line 5: Illegal value in \"Type=T<0>XT\""}},
        {"NUL byte starting a line",
         good + CrLf({std::string("\0Type=TXT", 9)}),
         {"ERROR - INI line 5: Unrecognised field name \"<0>Type\""}},
        {"NUL bytes only", std::string(100, '\0'), {"ERROR - INI line 1: No section defined"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        MakePackage({{"A.INI", c.descriptor}, {"A.TXT", "123456789"}});
        EXPECT_EQ(RunOnPackage(), Refused(c.errors));
    }
}

TEST_F(BadInputTest, JunkDescriptorsGiveOneErrorLinePerBadLine) {
    // regex_match has to cover the whole line, and the dot matches no line break, so a raw
    // carriage return from the binary bytes copied into a message would fail the test.
    const std::regex lineError("ERROR - INI line ([0-9]+): (No section defined|Unknown section "
                               "Name .*|Unrecognised field name \".*\"|Illegal value in \".*\")");
    for (const bool text : {false, true}) {
        SCOPED_TRACE(text ? "text junk" : "binary junk");
        MakePackage({{"A.INI", Junk(3000, 7, text)}, {"A.TXT", "123456789"}});
        const Lines lines = RunOnPackage();
        // The reading line, at least one error and the two closing lines. The iterator arithmetic
        // below relies on this minimum.
        ASSERT_GE(lines.size(), 4u);
        EXPECT_EQ(lines.front(), "Reading installation descriptor");
        EXPECT_EQ(Lines(lines.end() - 2, lines.end()),
                  (Lines{"Delete file C:\\PKG\\A.INI", "Message  1000 "}));
        int previous = 0;
        for (auto line = lines.begin() + 1; line != lines.end() - 2; ++line) {
            std::smatch match;
            ASSERT_TRUE(std::regex_match(*line, match, lineError)) << *line;
            // Strictly rising numbers mean that no line is reported twice and that the errors come
            // in file order. Starting from 0 also requires the first number to be at least 1.
            EXPECT_GT(std::stoi(match[1]), previous) << *line;
            previous = std::stoi(match[1]);
        }
    }
}

// Every key of the descriptor with a wrong value, one at a time, in a descriptor that is
// otherwise sound: values no field takes are line errors; values the checks refuse carry
// the line they are near.
TEST_F(BadInputTest, EveryDescriptorKeyWithAWrongValueIsRefused) {
    // The numbers in the cases count these eight lines from 1: [Package] is 1, [Veldrak] is 3,
    // [Module-1] is 6 and Type is 8. Adding or moving a line here shifts nearly every expected
    // error.
    const Lines sound = {"[Package]",   "Name=Demo",  "[Veldrak]",  "Version=3.0B",
                         "Language=NL", "[Module-1]", "Name=A.TXT", "Type=TXT"};
    // Replace keeps the numbers of all other lines. Insert pushes the old line down, so a key
    // inserted at 3 still belongs to [Package], one at 6 to [Veldrak], and one at 9 goes after the
    // last line into [Module-1].
    enum Edit { Replace, Insert };
    struct Case {
        int line; // the line replaced, or the number of the line inserted
        Edit edit;
        std::string text;
        Lines errors;
    };
    const std::string illegal = "ERROR - INI line ";
    const Case cases[] = {
        // [Package]
        {2,
         Replace,
         "Name=" + std::string(65, 'n'),
         {illegal + "2: Illegal value in \"Name=" + std::string(65, 'n') + "\""}},
        {2, Replace, "Nome=Demo", {illegal + "2: Unrecognised field name \"Nome\""}},
        {3, Insert, "Version=", {illegal + "3: Illegal value in \"Version=\""}},
        {3, Insert, "Author=", {illegal + "3: Illegal value in \"Author=\""}},
        {3, Insert, "Date=", {illegal + "3: Illegal value in \"Date=\""}},
        {3, Insert, "Format=one", {illegal + "3: Illegal value in \"Format=one\""}},
        {3, Insert, "Format=2", {"ERROR - near INI line 3 : unsupported format version : 2"}},
        {3, Insert, "Format=-1", {"ERROR - near INI line 3 : unsupported format version : 65535"}},
        {1, Replace, "[Package]=x", {illegal + "1: Illegal value in \"[Package]=x\""}},
        {2, Replace, "", {"ERROR - near INI line 1 : [PACKAGE]: no name specified"}},
        // [Veldrak]
        {4, Replace, "Version=3.1", {illegal + "4: Illegal value in \"Version=3.1\""}},
        {4, Replace, "Version=3.0B-P", {illegal + "4: Illegal value in \"Version=3.0B-P\""}},
        {5, Replace, "Language=FR", {illegal + "5: Illegal value in \"Language=FR\""}},
        {5, Replace, "Language=NL,NL", {illegal + "5: Illegal value in \"Language=NL,NL\""}},
        {6, Insert, "Action=Reboot", {illegal + "6: Illegal value in \"Action=Reboot\""}},
        {3, Replace, "[Veldrak]=3.0B", {illegal + "3: Illegal value in \"[Veldrak]=3.0B\""}},
        // [Module-1]
        {7,
         Replace,
         "Name=ABCDEFGHI.TXT",
         {illegal + "7: Illegal value in \"Name=ABCDEFGHI.TXT\""}},
        {7, Replace, "Name=DIR\\A.TXT", {illegal + "7: Illegal value in \"Name=DIR\\A.TXT\""}},
        {9, Insert, "NewName=", {illegal + "9: Illegal value in \"NewName=\""}},
        {8, Replace, "Type=UNKNOWN", {illegal + "8: Illegal value in \"Type=UNKNOWN\""}},
        {9, Insert, "Crc=1A2G,0011AABB", {illegal + "9: Illegal value in \"Crc=1A2G,0011AABB\""}},
        {9, Insert, "Crc=1A2B", {illegal + "9: Illegal value in \"Crc=1A2B\""}},
        {9,
         Insert,
         "Condition=Sometimes",
         {illegal + "9: Illegal value in \"Condition=Sometimes\""}},
        {9, Insert, "Action=MOVE", {illegal + "9: Illegal value in \"Action=MOVE\""}},
        {9, Insert, "Version=3.1", {illegal + "9: Illegal value in \"Version=3.1\""}},
        {9, Insert, "Language=FR", {illegal + "9: Illegal value in \"Language=FR\""}},
        {9,
         Insert,
         "Catalog0=??:MU-DOC.CAT:x",
         {illegal + "9: Illegal value in \"Catalog0=??:MU-DOC.CAT:x\""}},
        {9,
         Insert,
         "Catalog5=NL:MU-DOC.CAT",
         {illegal + "9: Illegal value in \"Catalog5=NL:MU-DOC.CAT\""}},
        {9,
         Insert,
         "Catalog6=NL:MU-DOC.CAT:x",
         {illegal + "9: Unrecognised field name \"Catalog6\""}},
        {6,
         Replace,
         "[Module-x]",
         {illegal + "6: Unknown section Name [Module-x]", illegal + "7: No section defined",
          illegal + "8: No section defined"}},
        // Values every field takes, which the checks refuse.
        {9,
         Insert,
         "Crc=1A2B 0011AABB",
         {"ERROR - near INI line 9 : Checksums don't match, they are \"31C3 CBF43926\""}},
        {9,
         Insert,
         "Version=2.3A",
         {"ERROR - near INI line 9 : A version is used which is not defined in [Veldrak]"}},
        {9,
         Insert,
         "Language=GB",
         {"ERROR - near INI line 9 : A language is used which is not defined in [Veldrak]"}},
        {9,
         Insert,
         "Action=APPEND",
         {"ERROR - near INI line 6 : Action=Append is not allowed for this module type"}},
        {7,
         Replace,
         "NewName=B.TXT",
         {"ERROR - near INI line 6 : [MODULE-1]: name of module is not defined"}},
        // No catalog takes TXT modules.
        {9,
         Insert,
         "Catalog0=GB:MU-DOC.CAT:x",
         {"ERROR - near INI line 9 : Dead entry",
          "ERROR - near INI line 9 : Wrong catalog file for current VELDRAK version or current "
          "module type"}},
        {9,
         Insert,
         "Catalog0=NL:NOPE.CAT:x",
         {"ERROR - near INI line 9 : Unknown catalog file name : NOPE.CAT"}},
        {9,
         Insert,
         "Catalog0=NL:MU-SEL-P.CAT:x",
         {"ERROR - near INI line 9 : Wrong catalog file for current VELDRAK version or current "
          "module type"}},
        {6,
         Replace,
         "[Modul-1]",
         {illegal + "6: Unknown section Name [Modul-1]", illegal + "7: No section defined",
          illegal + "8: No section defined"}},
    };
    for (const Case& c : cases) {
        Lines descriptor = sound;
        if (c.edit == Replace)
            descriptor[c.line - 1] = c.text;
        else
            descriptor.insert(descriptor.begin() + (c.line - 1), c.text);
        SCOPED_TRACE(std::to_string(c.line) + ": " + c.text);
        MakePackage({{"A.INI", CrLf(descriptor)}, {"A.TXT", "123456789"}});
        EXPECT_EQ(RunOnPackage(), Refused(c.errors));
    }
    // The sound descriptor is installed.
    MakePackage({{"A.INI", CrLf(sound)}, {"A.TXT", "123456789"}});
    Configure("A.LZH");
    // Shows that the refusals above come from the single edited line and not from the shared
    // descriptor. RunOnPackage cannot be used here, because an installation changes the tree.
    EXPECT_EQ(RunKem(), 0);
    // Unlike a refused package, this one passes InsP2, has its archive's date and time set and
    // ends with message 1006. No deletion of A.INI is listed: after a successful installation the
    // descriptor stays.
    EXPECT_EQ(PackageLines(Screen(), "A.LZH"),
              (Lines{"Reading installation descriptor", "Message  1010 Demo", "", "",
                     "           Message  1002 DemoMessage     0     J", "InsP0: Free memory N [B]",
                     "Installing in C:\\, language is NL", "Change directory to C:\\",
                     "InsP1: Free memory N [B]", "Copy file C:\\PKG\\A.LZH>1 to C:\\NL\\A.TXT",
                     "InsP2: Free memory N [B]", "Installation done", "InsP3: Free memory N [B]",
                     "Set date/time of C:\\PKG\\A.LZH", "Change directory to C:\\PKG",
                     "A.LZHMessage  1006 "}));
    EXPECT_EQ(ReadHost("NL/A.TXT"), "123456789");
}

// A start directory whose configuration is sound but for the case's lines: C:\PKG\A.LZH,
// C:\CRC.BAT. The run ends with exit code 2 after the error lines, the dump and the exit
// messages; the configuration is gone and nothing else changed. Returns the screen lines.
class BadConfigurationTest : public BadInputTest {
  protected:
    // The configuration in sound names C:\PKG\, A.LZH and C:\CRC.BAT. A missing directory or CRC
    // file is an error in its own right, so they must exist for a case to show only the error of
    // its own line.
    void SetUp() override {
        BadInputTest::SetUp();
        testsupport::PlacePackageA(Host("PKG"));
        WriteHost("CRC.BAT", "CALC-CRC\r\n");
    }

    // Takes the complete text of KEM.INI, so a test can pass something that is not made of lines
    // at all. The screen is returned unfiltered, for Errors and Dump to pick their parts from.
    Lines RunRefused(const std::string& configuration) {
        WriteHost("KEM.INI", configuration);
        const TreeSnapshot before = TakeTreeSnapshot(root_, {"KEM.INI"});
        Capture.TakeAll();
        EXPECT_EQ(Run("kem", {}), 2);
        const Lines screen = Capture.TakeAll();
        EXPECT_EQ(testsupport::Differences(TakeTreeSnapshot(root_), before), Lines{});
        EXPECT_GE(screen.size(), 3u);
        // ASSERT cannot be used in a function that returns a value, so the size is tested again
        // before the first and last lines are touched. The built-in texts are expected because a
        // refused configuration ends the program before the message table is loaded.
        if (screen.size() >= 3) {
            EXPECT_EQ(screen.front(), Banner);
            EXPECT_EQ(Lines(screen.end() - 2, screen.end()), StartupExitMessages);
        }
        return screen;
    }

    // The error lines, the host root of drive C: shown as HOST.
    Lines Errors(const Lines& screen) const {
        Lines errors;
        for (std::string line : screen) {
            if (line.rfind("ERROR - ", 0) != 0)
                continue;
            // The root of the test tree is a host path that can differ between runs, so it is
            // replaced before comparing. All occurrences in a line go, as one message can name the
            // root twice: once in the path and once as the directory of drive C:.
            for (size_t at = line.find(root_); at != std::string::npos; at = line.find(root_))
                line.replace(at, root_.size(), "HOST");
            errors.push_back(line);
        }
        return errors;
    }

    // The dump's lines, from "Dump of KEM.INI" to the exit messages.
    static Lines Dump(const Lines& screen) {
        auto first = std::find(screen.begin(), screen.end(), "Dump of KEM.INI");
        EXPECT_NE(first, screen.end());
        // The heading and the two exit messages take three lines. With fewer, first + 1 would lie
        // beyond end() - 2 and the range would be invalid. With exactly three the dump is empty.
        if (first == screen.end() || screen.end() - first < 3)
            return {};
        return Lines(first + 1, screen.end() - 2);
    }

    // The order matters: the cases address lines by number, from [Veldrak] = 1 to LogFile1 = 12,
    // and the later tests change LogFile1 through back() and LogFile2 through index 10.
    const Lines sound = {"[Veldrak]",
                         "Version=3.0B",
                         "Language=NL",
                         "CommandLine=setup",
                         "[Quom]",
                         "Format=1",
                         "SourceDir=C:\\PKG\\",
                         "Files=A.LZH",
                         "CatDir=C:\\NL\\",
                         "CrcFile=C:\\CRC.BAT",
                         "LogFile2=C:\\REC.LOG",
                         "LogFile1=C:\\KEM.LOG"};
};

TEST_F(BadConfigurationTest, EveryKeyWithAWrongValueEndsWithCodeTwo) {
    enum Edit { Replace, Insert, Delete };
    struct Case {
        int line; // the line replaced, or the number of the line inserted
        Edit edit;
        std::string text;
        Lines errors;
        std::string dumped; // the dump's line of the key
    };
    const std::string line = "ERROR - KEM.INI line ";
    const Case cases[] = {
        // [Veldrak]
        {2,
         Replace,
         "Version=3.1",
         {line + "2: Illegal value in \"Version=3.1\""},
         " 2: VERSION=UNKNOWN"},
        {2,
         Replace,
         "Version=UNKNOWN",
         {line + "2: Illegal value in \"Version=UNKNOWN\""},
         " 2: VERSION=UNKNOWN"},
        {2,
         Replace,
         "Version=3.0B-Px",
         {line + "2: Illegal value in \"Version=3.0B-Px\""},
         " 2: VERSION=UNKNOWN"},
        {2,
         Replace,
         "Version=",
         {"ERROR - [Veldrak] Version= is empty; it must name the installed Veldrak version, such "
          "as Version=3.0B or Version=3.0B-P2"},
         " 2: VERSION=UNKNOWN"},
        {2,
         Delete,
         "",
         {"ERROR - [Veldrak] Version is missing; it must name the installed Veldrak version, such "
          "as Version=3.0B or Version=3.0B-P2"},
         " 0: VERSION=UNKNOWN"},
        {2,
         Replace,
         "Version=" + std::string(592, 'x'),
         {line + "2: Illegal value in \"Version=" + std::string(247, 'x') + "\""},
         " 2: VERSION=UNKNOWN"},
        {2,
         Replace,
         std::string("Version=3.0B\0", 13),
         {line + "2: Illegal value in \"Version=3.0B<0>\""},
         " 2: VERSION=UNKNOWN"},
        {3,
         Replace,
         "Language=FR",
         {line + "3: Illegal value in \"Language=FR\""},
         " 3: LANGUAGE=NL "},
        {3,
         Replace,
         "Language=D,GB",
         {"ERROR - [Veldrak] Language=D,GB: names 2 languages; it must name the one language to "
          "install for: D, GB or NL"},
         " 3: LANGUAGE=D GB "},
        {3,
         Replace,
         "Language=ALL",
         {"ERROR - [Veldrak] Language=D,GB,NL: names 3 languages; it must name the one language "
          "to install for: D, GB or NL"},
         " 3: LANGUAGE=D GB NL "},
        {4,
         Replace,
         "Colour=red",
         {line + "4: Unrecognised field name \"Colour\""},
         " 0: COMMANDLINE="},
        {1,
         Replace,
         "[Veldrak]=3.0B",
         {line + "1: Illegal value in \"[Veldrak]=3.0B\""},
         " 2: VERSION=3.0B"},
        // [Quom]
        {6, Replace, "Format=x", {line + "6: Illegal value in \"Format=x\""}, " 6: FORMAT=0"},
        {6, Replace, "Format=2", {"ERROR - [Quom] Format=2: the format must be 1"}, " 6: FORMAT=2"},
        {7, Insert, "Format=1", {line + "7: Unrecognised field name \"Format\""}, " 6: FORMAT=1"},
        {7,
         Replace,
         "SourceDir=C:\\PKG",
         {line + "7: Illegal value in \"SourceDir=C:\\PKG\""},
         " 7: SOURCEDIR="},
        {7,
         Replace,
         "SourceDir=C:\\NONE\\",
         {"ERROR - [Quom] SourceDir=C:\\NONE\\: the directory does not exist",
          "ERROR -   on the host: HOST/NONE (drive C: is HOST, from DOS_DRIVE_C)"},
         " 7: SOURCEDIR=C:\\NONE\\"},
        {8,
         Replace,
         "Files=A.LZH B.LZH",
         {line + "8: Illegal value in \"Files=A.LZH B.LZH\""},
         " 8: FILES="},
        {8,
         Replace,
         "Files=A.LZH,SUB\\B.LZH",
         {line + "8: Illegal value in \"Files=A.LZH,SUB\\B.LZH\""},
         " 8: FILES=A.LZH "},
        {8,
         Replace,
         "Files=",
         {"ERROR - [Quom] Files= is empty; it must name the package archives to install, such as "
          "Files=A.LZH,B.LZH"},
         " 8: FILES="},
        // A refused CatDir counts as not given: it takes its default.
        {9,
         Replace,
         "CatDir=C:\\NL",
         {line + "9: Illegal value in \"CatDir=C:\\NL\""},
         " 9: CATDIR=#VeldrakDirectory!#VeldrakLanguage!\\"},
        {10,
         Replace,
         "CrcFile=C:\\NONE.BAT",
         {"ERROR - [Quom] CrcFile=C:\\NONE.BAT: the file does not exist",
          "ERROR -   on the host: HOST/NONE.BAT (drive C: is HOST, from DOS_DRIVE_C)"},
         "10: CRCFILE=C:\\NONE.BAT"},
        {11,
         Replace,
         "LogFile2=C:\\NODIR\\REC.LOG",
         {"ERROR - [Quom] LogFile2=C:\\NODIR\\REC.LOG: its directory C:\\NODIR does not exist",
          "ERROR -   on the host: HOST/NODIR (drive C: is HOST, from DOS_DRIVE_C)"},
         "11: LOGFILE2=C:\\NODIR\\REC.LOG"},
        {12,
         Replace,
         "LogFile1=D:\\KEM.LOG",
         {"ERROR - [Quom] LogFile1=D:\\KEM.LOG: its directory D:\\ does not exist",
          "ERROR -   on the host: drive D: is not mapped (DOS_DRIVE_D is not set)"},
         "12: LOGFILE1=D:\\KEM.LOG"},
        {5, Replace, "[Quom]=x", {line + "5: Illegal value in \"[Quom]=x\""}, " 6: FORMAT=1"},
    };
    for (const Case& c : cases) {
        Lines configuration = sound;
        if (c.edit == Replace)
            configuration[c.line - 1] = c.text;
        else if (c.edit == Delete)
            configuration.erase(configuration.begin() + (c.line - 1));
        else
            configuration.insert(configuration.begin() + (c.line - 1), c.text);
        SCOPED_TRACE(std::to_string(c.line) + ": " + c.text);
        const Lines screen = RunRefused(CrLf(configuration));
        EXPECT_EQ(Errors(screen), c.errors);
        const Lines dump = Dump(screen);
        // Looks only for the line of the key in question, since the other lines of the dump are
        // not what the case is about. On failure the whole dump is printed.
        EXPECT_NE(std::find(dump.begin(), dump.end(), c.dumped), dump.end())
            << ::testing::PrintToString(dump);
    }
    // The sound configuration is taken.
    WriteHost("KEM.INI", CrLf(sound));
    // Exit code 0 for the unedited lines shows that the code 2 in each case above is due to its
    // edit.
    EXPECT_EQ(Run("kem", {}), 0);
}

TEST_F(BadConfigurationTest, WholeFilesOfWrongKeysAndJunkEndWithCodeTwo) {
    const std::string line = "ERROR - KEM.INI line ";
    // Every key wrong at once.
    Lines screen =
        RunRefused(CrLf({"[Veldrak]", "Version=3.1", "Language=FR", "CommandLine=", "[Quom]",
                         "Format=x", "SourceDir=C:\\PKG", "Files=A.LZH B.LZH", "CatDir=C:\\X",
                         "CrcFile=C:\\NONE.BAT", "LogFile2=C:\\NODIR\\REC.LOG",
                         "LogFile1=C:\\NODIR\\KEM.LOG", "Colour=red", "[Other]", "Version=3.0B"}));
    // The missing CRC file and the missing log directories draw no error here, though each does
    // when the rest of the file is sound. An empty CommandLine= is accepted. [Other] closes
    // [Quom], so the last line belongs to no section even though its key is a known one.
    EXPECT_EQ(Errors(screen),
              (Lines{line + "2: Illegal value in \"Version=3.1\"",
                     line + "3: Illegal value in \"Language=FR\"",
                     line + "6: Illegal value in \"Format=x\"",
                     line + "7: Illegal value in \"SourceDir=C:\\PKG\"",
                     line + "8: Illegal value in \"Files=A.LZH B.LZH\"",
                     line + "9: Illegal value in \"CatDir=C:\\X\"",
                     line + "13: Unrecognised field name \"Colour\"",
                     line + "14: Unknown section Name [Other]", line + "15: No section defined"}));
    // Keys before any section, a file of NUL bytes, junk.
    const std::string VersionMissing =
        "ERROR - [Veldrak] Version is missing; it must name the installed Veldrak version, such "
        "as Version=3.0B or Version=3.0B-P2";
    screen = RunRefused(CrLf({"Version=3.0B", "[Veldrak"}));
    EXPECT_EQ(Errors(screen), (Lines{line + "1: No section defined",
                                     line + "2: Unknown section Name [Veldrak", VersionMissing}));
    screen = RunRefused(std::string(300, '\0'));
    // Without any line end the 300 bytes are one line, hence one line error.
    EXPECT_EQ(Errors(screen), (Lines{line + "1: No section defined", VersionMissing}));
    const std::regex lineError("ERROR - KEM.INI line ([0-9]+): (No section defined|Unknown "
                               "section Name .*|Unrecognised field name \".*\"|Illegal value in "
                               "\".*\")");
    for (const bool text : {false, true}) {
        SCOPED_TRACE(text ? "text junk" : "binary junk");
        screen = RunRefused(Junk(3000, 11, text));
        for (const std::string& error : Errors(screen))
            EXPECT_TRUE(std::regex_match(error, lineError) || error == VersionMissing) << error;
    }
}

// A log file that passes the configuration's check (its directory exists) but cannot be
// opened ends the program with the open's run-time error, named on the screen.
TEST_F(BadConfigurationTest, ALogFileThatCannotBeOpenedIsNamedWithTheRunTimeError) {
    // The file has to exist already: an existing log is opened for appending, whereas the other
    // case tries to create one at a path that is a directory. The two therefore name different
    // operations as the cause.
    WriteHost("KEM.LOG", "old\r\n");
    ChmodHost("KEM.LOG", 0444);
    struct Case {
        const char* logFile;
        const char* shown;
        const char* cause; // the operation, the path and the reason, after the error
    };
    const Case cases[] = {
        // a directory
        {"C:\\PKG", "C:\\PKG", "ERROR -   cannot create C:\\PKG: access denied"},
        // a read-only file
        {"C:\\KEM.LOG", "C:\\KEM.LOG",
         "ERROR -   cannot open for appending C:\\KEM.LOG: access denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logFile);
        Lines configuration = sound;
        // LogFile1 is the last line of the sound configuration, so back() addresses it.
        configuration.back() = std::string("LogFile1=") + c.logFile;
        WriteHost("KEM.INI", CrLf(configuration));
        const TreeSnapshot before = TakeTreeSnapshot(root_, {"KEM.INI"});
        Capture.TakeAll();
        dos::SetKeyboardInput("\r");
        // The exit code equals the number of the run-time error shown as RTE 5. The closing lines
        // are the numbered messages, not the built-in texts, so the message table is loaded by the
        // time the log is opened.
        EXPECT_EQ(Run("kem", {}), 5);
        EXPECT_EQ(
            Capture.TakeAll(),
            (Lines{Banner, std::string("ERROR - The log file ") + c.shown + " cannot be opened",
                   "ERROR - RTE 5", c.cause, ExitMessages[0], ExitMessages[1]}));
        // The log is opened before any package is handled, so nothing is installed and the old log
        // keeps its content; only the configuration is consumed.
        EXPECT_EQ(testsupport::Differences(TakeTreeSnapshot(root_), before), Lines{});
    }
}

// The record of installed packages likewise: written after the package is installed, so
// the installation stays.
TEST_F(BadConfigurationTest, ARecordFileThatCannotBeOpenedIsNamedWithTheRunTimeError) {
    Lines configuration = sound;
    configuration[10] = "LogFile2=C:\\PKG";
    WriteHost("KEM.INI", CrLf(configuration));
    Capture.TakeAll();
    dos::SetKeyboardInput("\r");
    EXPECT_EQ(Run("kem", {}), 5);
    const Lines screen = Capture.TakeAll();
    ASSERT_GE(screen.size(), 5u);
    // Only the end is compared, because the lines of the completed installation come before it.
    EXPECT_EQ(Lines(screen.end() - 5, screen.end()),
              (Lines{"ERROR - The record file C:\\PKG cannot be opened", "ERROR - RTE 5",
                     "ERROR -   cannot create C:\\PKG: access denied", ExitMessages[0],
                     ExitMessages[1]}));
    EXPECT_TRUE(HostExists("NL/A.TXT"));
}

} // namespace
} // namespace drivertest

namespace drivertest {
namespace {

// Destinations the tree cannot take: the package is refused at the pre-check with a line
// that names the directory or the path, nothing changes, and the loop goes on with the
// next package, which is installed.
class RefusedDestinationTest : public BadInputTest {
  protected:
    Lines RunTwoPackages(const Lines& modules) {
        // What the last case's package B left.
        fs::remove(Host("NL/B.TXT"));
        // Removing a file that is not there is no error for fs::remove, so the first case needs no
        // special treatment.
        fs::remove(Host("PKG/B.INI"));
        PackageTreeTest::MakePackage(
            "A.LZH",
            {{"A.INI", CrLf(Lines{"[Package]", "Name=Bad"}) + CrLf(modules)}, {"A.TXT", "a"}});
        PackageTreeTest::MakePackage(
            "B.LZH",
            {{"B.INI", CrLf({"[Package]", "Name=Good", "[Module-1]", "Name=B.TXT", "Type=TXT"})},
             {"B.TXT", "b"}});
        Configure("A.LZH,B.LZH");
        const TreeSnapshot before = TakeTreeSnapshot(root_, {"KEM.INI"});
        Capture.TakeAll();
        dos::SetKeyboardInput("\r\r");
        EXPECT_EQ(Run("kem", {}), 0);
        const Lines screen = WithoutMemoryFigures(Capture.TakeAll());
        TreeSnapshot after = TakeTreeSnapshot(root_);
        // erase returns the number of entries removed, so this both proves that the file was
        // created and takes it out of the snapshot. What is left must match the state before the
        // run.
        EXPECT_EQ(after.erase("NL/B.TXT"), 1u) << "B.LZH is installed";
        EXPECT_EQ(after.erase("PKG/B.INI"), 1u) << "its descriptor stays";
        const Lines good = PackageLines(screen, "B.LZH");
        EXPECT_TRUE(!good.empty() && good.back() == "B.LZHMessage  1006 ")
            << ::testing::PrintToString(screen);
        TreeSnapshot expected = before;
        // A successful installation sets the date and time of its archive, so the new state of
        // B.LZH is accepted. A.LZH gets no such exception and must be unchanged.
        for (auto& [name, state] : expected)
            if (name.starts_with("PKG/B.LZH"))
                state = after[name]; // stamped
        EXPECT_EQ(testsupport::Differences(after, expected), Lines{});
        return PackageLines(screen, "A.LZH");
    }
};

// The lines of package A refused by the pre-check with the errors.
Lines RefusedAtPrecheck(const Lines& errors) {
    // The descriptor of A has passed validation, so the run gets as far as changing to the target
    // directory. The errors then stand where InsP1 and the copies would follow, and the descriptor
    // is deleted as after any refusal.
    Lines lines = {"Reading installation descriptor",
                   "Message  1010 Bad",
                   "",
                   "",
                   "            Message  1002 BadMessage     0     J",
                   "InsP0: Free memory N [B]",
                   "Installing in C:\\, language is NL",
                   "Change directory to C:\\"};
    lines.insert(lines.end(), errors.begin(), errors.end());
    for (const char* line : {"InsP3: Free memory N [B]", "Change directory to C:\\PKG",
                             "Delete file C:\\PKG\\A.INI", "Message  1000 "})
        lines.push_back(line);
    return lines;
}

TEST_F(RefusedDestinationTest, AMissingTypeDirectoryIsRefusedAtThePrecheck) {
    struct Case {
        const char* label;
        Lines modules;
        Lines errors;
    };
    // The directory follows from the module's type: DATA goes to DATA, PRN to PRINTER, INI and BLK
    // to OUTPUT, all under C:\NL. None of them exists in this tree, and the pre-check creates
    // none, which the snapshots in RunTwoPackages confirm.
    const Case cases[] = {
        {"a DATA module",
         {"[Module-1]", "Name=A.TXT", "Type=DATA"},
         {"ERROR - Directory C:\\NL\\DATA\\ does not exist"}},
        {"an append to an INI file",
         {"[Module-1]", "Name=A.TXT", "Type=INI", "Action=APPEND", "NewName=SETUP.INI"},
         {"ERROR - Directory C:\\NL\\OUTPUT\\ does not exist"}},
        // Every missing directory is named in the one pass.
        {"two modules",
         {"[Module-1]", "Name=A.TXT", "Type=PRN", "[Module-2]", "Name=A.TXT", "Type=BLK",
          "Action=REPLACE"},
         {"ERROR - Directory C:\\NL\\PRINTER\\ does not exist",
          "ERROR - Directory C:\\NL\\OUTPUT\\ does not exist"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(RunTwoPackages(c.modules), RefusedAtPrecheck(c.errors));
    }
}

// A NewName whose directory DOS cannot take (74 characters) is refused before a directory
// is made; the line names the module and the path.
TEST_F(RefusedDestinationTest, AnOverLongDestinationIsRefusedAtThePrecheck) {
    // Each of the eight directories is a legal 8-character name, so only the length is wrong: 2
    // for the drive and 8 * 9 with the backslashes make 74, and \A.TXT brings the whole path to
    // 80.
    std::string path = "C:";
    for (const char c : std::string("DEFGHIJK")) {
        path += '\\';
        path.append(8, c);
    }
    path += "\\A.TXT";
    EXPECT_EQ(
        RunTwoPackages({"[Module-1]", "Name=A.TXT", "Type=TXT", "NewName=" + path}),
        RefusedAtPrecheck({"ERROR - Module A.TXT: destination path " + path + " is too long"}));
}

// A NewName that is no DOS name or path refuses its package, and the loop goes on: one
// as written at validation, at its line; one that only its references make wrong
// (#VeldrakVersion! is 3.0B) at the pre-check, with the path as expanded.
TEST_F(RefusedDestinationTest, ADestinationThatIsNoDosNameIsRefused) {
    const Lines validationEnd = {"Delete file C:\\PKG\\A.INI", "Message  1000 "};
    struct Case {
        std::string newName;
        std::string error; // the E line after its prefix
        bool atPrecheck = false;
        Lines keys = {"Type=TXT"};
    };
    const std::string invalid = "Invalid destination file name : ";
    // In the pre-check cases the dot in 3.0B is what spoils the name: R#VeldrakVersion!.TXT
    // becomes R3.0B.TXT, with two dots. The module is then named by its name and its expanded file
    // name, followed by the full path. A SELECT module that is appended takes a catalog as its
    // NewName, so a drive prefix makes it an unknown catalog, while a forbidden character is still
    // an invalid name.
    const Case cases[] = {
        {" A.TXT", invalid + "\" A.TXT\""},
        {"A.B.TXT", invalid + "\"A.B.TXT\""},
        {"A*.TXT", invalid + "\"A*.TXT\""},
        {"A?.TXT", invalid + "\"A?.TXT\""},
        {"A|B.TXT", invalid + "\"A|B.TXT\""},
        {"A\"B.TXT", invalid + "\"A\"B.TXT\""},
        {"A<B.TXT", invalid + "\"A<B.TXT\""},
        {"A>B.TXT", invalid + "\"A>B.TXT\""},
        // A control character, shown as its number.
        {"A\x01.TXT", invalid + "\"A<1>.TXT\""},
        {".TXT", invalid + "\".TXT\""},
        {"SUB\\", invalid + "\"SUB\\\""},
        {"SUB|\\A.TXT", invalid + "\"SUB|\\A.TXT\""},
        {"C:A.TXT", invalid + "\"C:A.TXT\""},
        {"LONGNAME.TXT.BAK", invalid + "\"LONGNAME.TXT.BAK\""},
        // The catalog of an appended SELECT module is a catalog name, not a drive's path.
        {"C:MU-SEL-1.CAT",
         "Unknown catalog file name : C:MU-SEL-1.CAT",
         false,
         {"Type=SELECT", "Action=APPEND"}},
        {"X|Y\\MU-SEL-1.CAT",
         invalid + "\"X|Y\\MU-SEL-1.CAT\"",
         false,
         {"Type=SELECT", "Action=APPEND"}},
        {"R#VeldrakVersion!.TXT",
         "Module A.TXT/R3.0B.TXT: destination path C:\\NL\\R3.0B.TXT is no valid DOS path", true},
        {"SUB\\#VeldrakVersion!X.TXT",
         "Module A.TXT/3.0BX.TXT: destination path SUB\\3.0BX.TXT is no valid DOS path", true},
        {"R#VeldrakVersion!.INI",
         "Module A.TXT/R3.0B.INI: destination path C:\\NL\\OUTPUT\\R3.0B.INI is no valid DOS "
         "path",
         true,
         {"Type=INI", "Action=APPEND"}},
    };
    // An appended INI module goes to C:\NL\OUTPUT. The directory must exist, or the pre-check
    // would report it as missing instead of refusing the name.
    MakeHostDir("NL/OUTPUT");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.newName);
        Lines modules = {"[Module-1]", "Name=A.TXT"};
        modules.insert(modules.end(), c.keys.begin(), c.keys.end());
        modules.push_back("NewName=" + c.newName);
        // NewName is the last module line and two lines of [Package] precede them all, so its
        // number is 2 plus the count. With Type=TXT there are four module lines and the number is
        // 6; with Type and Action there are five and it is 7. The count is right only after
        // NewName has been added.
        const std::string line = std::to_string(2 + modules.size());
        Lines expected;
        if (c.atPrecheck) {
            expected = RefusedAtPrecheck({"ERROR - " + c.error});
        } else {
            expected = {"Reading installation descriptor",
                        "ERROR - near INI line " + line + " : " + c.error};
            expected.insert(expected.end(), validationEnd.begin(), validationEnd.end());
        }
        EXPECT_EQ(RunTwoPackages(modules), expected);
    }
}

} // namespace
} // namespace drivertest

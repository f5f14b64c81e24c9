/*
 * Tests the making, finding, adding, updating and counting of CALC-CRC lines in a batch script.
 * Lines are compared by a key built from their path, and an addition or update rewrites the script
 * with its one block of such lines in key order. Most tests write the script straight to the host,
 * call the engine, then compare the file byte for byte and the printed lines. Because the engine
 * may keep a script in memory between calls, some tests change the file behind it and expect the
 * next call to notice.
 */
#include "engine_fixture.h"

#include "engine/crc_script.h"
#include "platform/dos_file.h"
#include "platform/host_caches.h"
#include "platform/run_error.h"

namespace enginetest {
namespace {

// The same file as ScriptHost, once as the engine's DOS path and once as the host path; the two
// must be changed together.
constexpr const char* Script = "C:\\VELDRAK\\LHA\\CRC-NL.BAT";
constexpr const char* ScriptHost = "VELDRAK/LHA/CRC-NL.BAT";

// The last line gets its CR LF too, so the result can be compared directly with the whole file.
std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

// A line as MakeCrcLine writes it for a file of the script's directory.
std::string Crc(const std::string& path, const std::string& crc16 = "1234",
                const std::string& crc32 = "89ABCDEF") {
    // With a short path the line is 65 characters long: 51 columns for keyword and path, then 4 +
    // 2 + 8 for the checksums. Scripts that differ only in such names therefore have equal
    // lengths, which the tests of the kept script depend on.
    return std::string(MakeCrcLine(Script, "C:\\VELDRAK\\LHA\\" + path, crc16, crc32).View());
}

class CrcScriptTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        MakeHostDir("VELDRAK\\LHA");
        // The current directory differs from the script's own on purpose. A relative path wrongly
        // resolved against it would give C:\VELDRAK\X.PRG instead of C:\VELDRAK\LHA\X.PRG.
        ChangeTo("C:\\VELDRAK");
    }
    // Goes to the host file directly, so the engine is not told of the change.
    void WriteScript(const std::vector<std::string>& lines) const {
        WriteHost(ScriptHost, Lines(lines));
    }
};

// A file in the script's directory is written as its bare name and one in a sibling directory with
// "..\". The full path stays for another drive, and also where the directory above the script is
// the root, as with C:\LHA and C:\NL.
TEST_F(CrcScriptTest, MakeCrcLine) {
    struct Case {
        const char* Script;
        std::string File;
        std::string Path;
    } cases[] = {
        {Script, "C:\\VELDRAK\\NL\\MAIN.PRG", "..\\NL\\MAIN.PRG"},
        {Script, "C:\\VELDRAK\\LHA\\X.PRG", "X.PRG"},
        {Script, "D:\\X.PRG", "D:\\X.PRG"},
        {"C:\\LHA\\CRC-NL.BAT", "C:\\NL\\X.PRG", "C:\\NL\\X.PRG"},
        {"C:\\LHA\\CRC-NL.BAT", "C:\\LHA\\X.PRG", "X.PRG"},
    };
    for (const Case& c : cases) {
        const std::string line(MakeCrcLine(c.Script, c.File, "1234", "89ABCDEF").View());
        std::string expected = "CALC-CRC " + c.Path;
        // Pads the keyword and path to 51 columns. It would also cut a longer text, so the long
        // path is tested separately below.
        expected.resize(51, ' ');
        EXPECT_EQ(line, expected + "1234  89ABCDEF") << c.File;
    }
    // 3 + 36 + 6 = 45 characters, and with the 9 of "CALC-CRC " that is 54, past column 51. The
    // path must then be kept whole, with a single blank before the checksum.
    const std::string file = "D:\\" + std::string(36, 'A') + "\\X.PRG"; // 45 characters
    ASSERT_EQ(file.size(), 45u);
    EXPECT_EQ(std::string(MakeCrcLine(Script, file, "1234", "89ABCDEF").View()),
              "CALC-CRC " + file + " 1234  89ABCDEF");
}

// A key is the directory, a blank and the file name, in upper case, with relative paths resolved
// against the script's directory. The checksums play no part and may be missing. An empty key
// means the line is not a CRC line.
TEST_F(CrcScriptTest, Keys) {
    const std::string dir = "C:\\VELDRAK\\LHA\\";
    EXPECT_EQ(CrcLineKey("CALC-CRC   ..\\nl\\main.prg   1234 5678", dir),
              "C:\\VELDRAK\\NL\\ MAIN.PRG");
    EXPECT_EQ(CrcLineKey("CALC-CRC X.PRG 1234 5678", dir), "C:\\VELDRAK\\LHA\\ X.PRG");
    // A path without a drive takes the drive of the script's directory.
    EXPECT_EQ(CrcLineKey("CALC-CRC \\OTHER\\X.PRG 1", dir), "C:\\OTHER\\ X.PRG");
    EXPECT_EQ(CrcLineKey("CALC-CRC D:\\X.PRG", dir), "D:\\ X.PRG");
    // The keyword must be in upper case, although the case of the path does not matter.
    EXPECT_EQ(CrcLineKey("calc-crc X.PRG 1", dir), "");
    EXPECT_EQ(CrcLineKey("REM X.PRG", dir), "");
}

TEST_F(CrcScriptTest, FindWithABarePathOrALine) {
    WriteScript({"@ECHO OFF", "CALC-CRC ..\\NL\\MAIN.PRG 1 2", "REM CALC-CRC X.PRG"});
    // The script holds "..\NL\MAIN.PRG"; the match works because both sides are turned into the
    // same key first.
    EXPECT_EQ(FindCrcLine(Installation, Script, "C:\\VELDRAK\\NL\\MAIN.PRG"), SearchResult::Found);
    EXPECT_EQ(FindCrcLine(Installation, Script, "C:\\VELDRAK\\LHA\\..\\NL\\main.prg"),
              SearchResult::Found);
    // A whole line may be passed instead of a path. Its checksums 3 4 differ from the 1 2 in the
    // script and are ignored.
    EXPECT_EQ(FindCrcLine(Installation, Script, "CALC-CRC C:\\VELDRAK\\NL\\MAIN.PRG 3 4"),
              SearchResult::Found);
    // The script names X.PRG only behind a REM, and a line counts only if it begins with the
    // keyword.
    EXPECT_EQ(FindCrcLine(Installation, Script, "C:\\VELDRAK\\LHA\\X.PRG"), SearchResult::NotFound);
    // A script that does not exist gives a result of its own, not to be confused with a missing
    // entry.
    EXPECT_EQ(FindCrcLine(Installation, "C:\\VELDRAK\\LHA\\NONE.BAT", "C:\\VELDRAK\\LHA\\X.PRG"),
              SearchResult::Unreadable);
}

TEST_F(CrcScriptTest, AddInSortedPlace) {
    const std::vector<std::string> header = {"@ECHO OFF", "REM checks"};
    const std::vector<std::string> footer = {"ECHO done", ":END"};
    auto script = [&](const std::vector<std::string>& block) {
        std::vector<std::string> lines = header;
        lines.insert(lines.end(), block.begin(), block.end());
        lines.insert(lines.end(), footer.begin(), footer.end());
        return lines;
    };
    struct Case {
        std::string Added;
        std::vector<std::string> Block;
    } cases[] = {
        {"C.PRG", {Crc("B.PRG"), Crc("C.PRG"), Crc("D.PRG"), Crc("SUB\\A.PRG")}},
        {"A.PRG", {Crc("A.PRG"), Crc("B.PRG"), Crc("D.PRG"), Crc("SUB\\A.PRG")}},
        {"E.PRG", {Crc("B.PRG"), Crc("D.PRG"), Crc("E.PRG"), Crc("SUB\\A.PRG")}},
        // A file in a subdirectory comes after every file of the directory itself.
        {"SUB\\B.PRG", {Crc("B.PRG"), Crc("D.PRG"), Crc("SUB\\A.PRG"), Crc("SUB\\B.PRG")}},
        {"ZZ.PRG", {Crc("B.PRG"), Crc("D.PRG"), Crc("ZZ.PRG"), Crc("SUB\\A.PRG")}},
    };
    for (const Case& c : cases) {
        // Each addition changes the file, so every case starts from a fresh script.
        WriteScript(script({Crc("B.PRG"), Crc("D.PRG"), Crc("SUB\\A.PRG")}));
        EXPECT_EQ(AddCrcLine(Installation, Script, Crc(c.Added)), Outcome::Success) << c.Added;
        EXPECT_EQ(ReadHost(ScriptHost), Lines(script(c.Block))) << c.Added;
        EXPECT_EQ(TakeLines(), Shown({"PAdd entry to file C:\\VELDRAK\\LHA\\CRC-NL.BAT"}));
    }
    // A block that ends the file: a line sorting last is appended; without a block too.
    WriteScript({"@ECHO OFF", Crc("B.PRG")});
    EXPECT_EQ(AddCrcLine(Installation, Script, Crc("C.PRG")), Outcome::Success);
    EXPECT_EQ(ReadHost(ScriptHost), Lines({"@ECHO OFF", Crc("B.PRG"), Crc("C.PRG")}));
    WriteScript({"@ECHO OFF"});
    EXPECT_EQ(AddCrcLine(Installation, Script, Crc("C.PRG")), Outcome::Success);
    EXPECT_EQ(ReadHost(ScriptHost), Lines({"@ECHO OFF", Crc("C.PRG")}));
}

// The script is kept in memory between its readings: a write of the same length through
// the layer, a restore from a backup by rename as the undo makes it, and a write beside the
// layer are all seen by the next reading.
TEST_F(CrcScriptTest, AKeptScriptFollowsEveryChangeOfTheFile) {
    const std::string c = "C:\\VELDRAK\\LHA\\C.PRG";
    const std::string d = "C:\\VELDRAK\\LHA\\D.PRG";
    const std::vector<std::string> before = {"@ECHO OFF", Crc("B.PRG"), "ECHO done"};
    WriteScript(before);
    // This first reading gives the engine a copy to keep; without it the later steps could not
    // meet a stale one.
    EXPECT_EQ(SurveyCrcScript(Installation, Script, c).Found, SearchResult::NotFound);
    EXPECT_EQ(AddCrcLine(Installation, Script, Crc("C.PRG")), Outcome::Success);
    EXPECT_EQ(FindCrcLine(Installation, Script, c), SearchResult::Found);

    std::string text = ReadHost(ScriptHost);
    // Both names have five characters, so the size of the file cannot give the change away.
    text.replace(text.find("C.PRG"), 5, "D.PRG");
    dos::DosFile file(Script);
    ASSERT_EQ(file.Rewrite(), 0);
    size_t done = 0;
    ASSERT_EQ(file.BlockWrite(text.data(), text.size(), done), 0);
    ASSERT_EQ(file.Close(), 0);
    EXPECT_EQ(FindCrcLine(Installation, Script, c), SearchResult::NotFound);
    EXPECT_EQ(SurveyCrcScript(Installation, Script, d).Found, SearchResult::Found);

    WriteHost("VELDRAK/LHA/CRC-NL.BAK", Lines(before));
    ASSERT_EQ(dos::Erase(Script), 0);
    // A rename carries the backup's own time stamps along, so the restored script need not look
    // newer than the one it replaces. The erase comes first to free the name.
    ASSERT_EQ(dos::Rename("C:\\VELDRAK\\LHA\\CRC-NL.BAK", Script), 0);
    EXPECT_EQ(FindCrcLine(Installation, Script, d), SearchResult::NotFound);
    // The edit must start from the restored text: a stale copy would bring D.PRG back into the
    // file.
    EXPECT_EQ(AddCrcLine(Installation, Script, Crc("E.PRG")), Outcome::Success);
    EXPECT_EQ(ReadHost(ScriptHost), Lines({"@ECHO OFF", Crc("B.PRG"), Crc("E.PRG"), "ECHO done"}));

    WriteScript({"@ECHO OFF", Crc("B.PRG"), Crc("F.PRG"), "ECHO done"});
    // F.PRG was never in a text the engine had read, so finding it proves that the script was read
    // again.
    EXPECT_EQ(UpdateCrcLine(Installation, Script, Crc("F.PRG", "FFFF", "FFFFFFFF")),
              Outcome::Success);
    EXPECT_EQ(ReadHost(ScriptHost),
              Lines({"@ECHO OFF", Crc("B.PRG"), Crc("F.PRG", "FFFF", "FFFFFFFF"), "ECHO done"}));

    // A script too large to keep is read for every use, and edited all the same.
    std::vector<std::string> large = {"@ECHO OFF"};
    // 1200 lines of 65 characters plus CR LF make about 80,000 bytes. The names F1000.PRG to
    // F2199.PRG all have four digits, so counting up also gives sorted order.
    for (int i = 1000; i < 2200; ++i) {
        std::string name = std::to_string(i);
        name.insert(0, 1, 'F').append(".PRG");
        large.push_back(Crc(name));
    }
    large.push_back("ECHO done");
    WriteScript(large);
    EXPECT_EQ(SurveyCrcScript(Installation, Script, "C:\\VELDRAK\\LHA\\F1500.PRG").Found,
              SearchResult::Found);
    EXPECT_EQ(AddCrcLine(Installation, Script, Crc("F0.PRG")), Outcome::Success);
    // F0.PRG sorts before F1000.PRG because "0" is less than "1", so it belongs directly after the
    // header line.
    large.insert(large.begin() + 1, Crc("F0.PRG"));
    EXPECT_EQ(ReadHost(ScriptHost), Lines(large));
    EXPECT_EQ(SurveyCrcScript(Installation, Script, "C:\\VELDRAK\\LHA\\F0.PRG").Found,
              SearchResult::Found);
    TakeLines();
}

// On a file system with whole-second time stamps, a script rewritten beside the layer to
// the same length in the same second as it was read, or as this run rewrote it, keeps its
// times: the next reading must see the new text all the same.
TEST_F(CrcScriptTest, AScriptRewrittenInTheSameSecondIsReadAgainOnCoarseTimeStamps) {
    // The unit is nanoseconds, so this is one second.
    dos::SetStampGranularityForTesting(1000000000LL);
    auto second = [this] {
        struct stat st {};
        // An EXPECT, since the ASSERT macros return without a value and cannot be used in a lambda
        // that returns one.
        EXPECT_EQ(stat(Host(ScriptHost).c_str(), &st), 0);
        return std::make_pair(st.st_mtim.tv_sec, st.st_ctim.tv_sec);
    };
    bool sameSecond = false;
    // The clock may pass into the next second in the middle of a round, and that round then does
    // not cover the case. Another is tried, up to 20; the lookups must give the right answer in
    // every round regardless.
    for (int attempt = 0; attempt < 20 && !sameSecond; ++attempt) {
        WriteScript({"@ECHO OFF", Crc("B.PRG"), "ECHO done"});
        const auto before = second();
        EXPECT_EQ(SurveyCrcScript(Installation, Script, "C:\\VELDRAK\\LHA\\B.PRG").Found,
                  SearchResult::Found);
        WriteScript({"@ECHO OFF", Crc("C.PRG"), "ECHO done"}); // the same length, in place
        sameSecond = second() == before;
        EXPECT_EQ(SurveyCrcScript(Installation, Script, "C:\\VELDRAK\\LHA\\C.PRG").Found,
                  SearchResult::Found)
            << attempt;
        EXPECT_EQ(SurveyCrcScript(Installation, Script, "C:\\VELDRAK\\LHA\\B.PRG").Found,
                  SearchResult::NotFound)
            << attempt;
        EXPECT_EQ(AddCrcLine(Installation, Script, Crc("D.PRG")), Outcome::Success);
        // As long as the script that AddCrcLine has just written, with E.PRG in the place of
        // D.PRG, so neither size nor whole-second times tell them apart.
        WriteScript({"@ECHO OFF", Crc("C.PRG"), Crc("E.PRG"), "ECHO done"});
        sameSecond = sameSecond && second() == before;
        EXPECT_EQ(SurveyCrcScript(Installation, Script, "C:\\VELDRAK\\LHA\\E.PRG").Found,
                  SearchResult::Found)
            << attempt;
        EXPECT_EQ(SurveyCrcScript(Installation, Script, "C:\\VELDRAK\\LHA\\D.PRG").Found,
                  SearchResult::NotFound)
            << attempt;
    }
    // Without this the test could pass although no round had stayed within one second.
    EXPECT_TRUE(sameSecond);
    TakeLines();
}

TEST_F(CrcScriptTest, UpdateInPlaceAndTheWarnings) {
    const std::vector<std::string> before = {"@ECHO OFF", Crc("B.PRG", "0000", "00000000"),
                                             Crc("D.PRG"), "ECHO done"};
    WriteScript(before);
    EXPECT_EQ(UpdateCrcLine(Installation, Script, Crc("B.PRG", "FFFF", "FFFFFFFF")),
              Outcome::Success);
    const std::vector<std::string> updated = {"@ECHO OFF", Crc("B.PRG", "FFFF", "FFFFFFFF"),
                                              Crc("D.PRG"), "ECHO done"};
    EXPECT_EQ(ReadHost(ScriptHost), Lines(updated));
    TakeLines();

    // An entry that exists already is a success with a warning. The old checksums stay, as the
    // comparison with the unchanged text below shows.
    EXPECT_EQ(AddCrcLine(Installation, Script, Crc("D.PRG", "0000", "11111111")), Outcome::Success);
    // No line to update: the old checksum would stay, so the update fails.
    EXPECT_EQ(UpdateCrcLine(Installation, Script, Crc("C.PRG")), Outcome::Failure);
    EXPECT_EQ(ReadHost(ScriptHost), Lines(updated));
    // The progress line comes before the lookup, so it is printed even when nothing is written.
    EXPECT_EQ(TakeLines(),
              Shown({"PAdd entry to file C:\\VELDRAK\\LHA\\CRC-NL.BAT",
                     "WDuplicate CRC entry of \"" + Crc("D.PRG", "0000", "11111111") + "\"",
                     "PUpdate entry in file C:\\VELDRAK\\LHA\\CRC-NL.BAT",
                     "WCRC entry of \"" + Crc("C.PRG") + "\" not found."}));
}

TEST_F(CrcScriptTest, OutOfOrderScriptsAreWrittenBackSortedInUpperCase) {
    WriteScript({"@echo off", "CALC-CRC d.prg 1 2", "CALC-CRC b.prg 3 4", "CALC-CRC sub\\a.prg 5 6",
                 "CALC-CRC a.prg 7 8", "echo done"});
    // Adding one line sorts the whole block and puts its paths in upper case. The old lines are
    // not padded to the usual columns, and the lines outside the block keep their lower case.
    EXPECT_EQ(AddCrcLine(Installation, Script, Crc("C.PRG")), Outcome::Success);
    EXPECT_EQ(ReadHost(ScriptHost),
              Lines({"@echo off", "CALC-CRC A.PRG 7 8", "CALC-CRC B.PRG 3 4", Crc("C.PRG"),
                     "CALC-CRC D.PRG 1 2", "CALC-CRC SUB\\A.PRG 5 6", "echo done"}));
}

// Without a header the block begins at the very first line, which must take part in the sorting
// like the others.
TEST_F(CrcScriptTest, ALeadingBlockIsSortedFromTheStart) {
    WriteScript({"CALC-CRC D.PRG 1 2", "CALC-CRC B.PRG 3 4", "@ECHO OFF"});
    EXPECT_EQ(AddCrcLine(Installation, Script, Crc("C.PRG")), Outcome::Success);
    EXPECT_EQ(ReadHost(ScriptHost),
              Lines({"CALC-CRC B.PRG 3 4", Crc("C.PRG"), "CALC-CRC D.PRG 1 2", "@ECHO OFF"}));
    EXPECT_EQ(CountCrcRuns(Installation, Script), 1);
}

// With two blocks there is no single place to sort a line into, and a Ctrl-Z marks the end of a
// DOS text with more bytes behind it. Both edits must refuse and leave every byte as it was.
TEST_F(CrcScriptTest, UneditableScriptsAreLeftAlone) {
    struct Case {
        const char* Title;
        // Raw bytes, because one case goes on after the Ctrl-Z. That character is a literal of its
        // own: written together with "ECHO", the E and C would be taken as further hex digits of
        // the escape.
        std::string Text;
        // The expected number of separate blocks, or -1 where the script cannot be counted.
        int Runs;
    } cases[] = {
        {"a second block", Lines({"@ECHO OFF", Crc("B.PRG"), "ECHO", Crc("D.PRG")}), 2},
        {"text after a Ctrl-Z", Lines({"@ECHO OFF", Crc("B.PRG")}) + "\x1A" + "ECHO\r\n", -1},
    };
    for (const Case& c : cases) {
        WriteHost(ScriptHost, c.Text);
        EXPECT_EQ(AddCrcLine(Installation, Script, Crc("C.PRG")), Outcome::Failure) << c.Title;
        EXPECT_EQ(UpdateCrcLine(Installation, Script, Crc("B.PRG", "0000", "11111111")),
                  Outcome::Failure)
            << c.Title;
        EXPECT_EQ(AddCrcLine(Installation, Script, "REM not a CALC-CRC line"), Outcome::Failure)
            << c.Title;
        EXPECT_EQ(ReadHost(ScriptHost), c.Text) << c.Title;
        EXPECT_EQ(CountCrcRuns(Installation, Script), c.Runs) << c.Title;
    }
    // A leading block before the header and one block after it are two blocks as well.
    WriteScript({Crc("A.PRG"), "@ECHO OFF", Crc("B.PRG"), "ECHO"});
    EXPECT_EQ(CountCrcRuns(Installation, Script), 2);
}

TEST_F(CrcScriptTest, AReadErrorIsARunTimeError) {
    WriteScript({"@ECHO OFF", Crc("B.PRG")});
    const std::string before = ReadHost(ScriptHost);
    for (int i = 0; i < 3; ++i) {
        // Armed anew in each round, since one failure uses it up. The failed rounds leave no kept
        // copy behind, so the next call has to read the file as well.
        dos::FailReadNumber(1);
        try {
            if (i == 0)
                (void)FindCrcLine(Installation, Script, "C:\\VELDRAK\\LHA\\B.PRG");
            else if (i == 1)
                (void)AddCrcLine(Installation, Script, Crc("C.PRG"));
            else
                (void)CountCrcRuns(Installation, Script);
            // Reached only if the call returned normally instead of throwing.
            ADD_FAILURE() << i;
        } catch (const dos::RunErrorException& e) {
            EXPECT_EQ(e.Code, dos::ErrDiskRead);
        }
    }
    // The addition failed while reading, before anything was written.
    EXPECT_EQ(ReadHost(ScriptHost), before);
}

TEST_F(CrcScriptTest, ReadOnlyScriptsAndFailingRewrites) {
    WriteScript({"@ECHO OFF", Crc("B.PRG")});
    SetReadOnly(ScriptHost);
    // For a read-only script the first change is clearing the flag. Its failure leaves the flag
    // set, so the next attempt makes the same changes again and its second one is the create.
    dos::FailChangeNumber(1);
    EXPECT_EQ(AddCrcLine(Installation, Script, Crc("C.PRG")), Outcome::Failure);
    dos::FailChangeNumber(2); // the create, after the attributes
    EXPECT_EQ(AddCrcLine(Installation, Script, Crc("C.PRG")), Outcome::Failure);
    EXPECT_EQ(ReadHost(ScriptHost), Lines({"@ECHO OFF", Crc("B.PRG")}));
    EXPECT_EQ(TakeLines(), Shown({"PAdd entry to file C:\\VELDRAK\\LHA\\CRC-NL.BAT",
                                  "EFailed to reset read-only flag of C:\\VELDRAK\\LHA\\CRC-NL.BAT",
                                  "EModifying script file failed",
                                  "PAdd entry to file C:\\VELDRAK\\LHA\\CRC-NL.BAT",
                                  "ERewriting script file failed"}));
}

TEST_F(CrcScriptTest, UnderTraceNothingChanges) {
    WriteScript({"@ECHO OFF", Crc("B.PRG")});
    const std::string before = ReadHost(ScriptHost);
    Installation.Trace = true;
    // Under trace both calls report success and print the equivalent echo command; the update is
    // shown as an append too.
    EXPECT_EQ(AddCrcLine(Installation, Script, Crc("C.PRG")), Outcome::Success);
    EXPECT_EQ(UpdateCrcLine(Installation, Script, Crc("B.PRG", "0000", "11111111")),
              Outcome::Success);
    EXPECT_EQ(ReadHost(ScriptHost), before);
    EXPECT_EQ(TakeLines(), Shown({"Techo " + Crc("C.PRG") + " >> " + Script,
                                  "Techo " + Crc("B.PRG", "0000", "11111111") + " >> " + Script}));
}

} // namespace
} // namespace enginetest

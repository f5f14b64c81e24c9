// Disk text files: line ends on reading, CR LF on writing, append after a final Ctrl-Z,
// checked opens, and a full disk.
#include "platform/run_error.h"
#include "platform/text_file.h"
#include "support/scratch_drive.h"

#include <vector>

namespace {

using TextFileTest = testsupport::ScratchDrive;

// Eof is asked before each ReadLn, so an empty file, or one that starts with Ctrl-Z, gives an
// empty vector rather than one empty line. A missing file ends in the run-time error that Reset
// raises.
std::vector<std::string> ReadAll(const char* name, size_t bufferSize = 128) {
    dos::TextFile text(bufferSize);
    text.Assign(name);
    text.Reset();
    std::vector<std::string> lines;
    while (!text.Eof())
        lines.push_back(text.ReadLn());
    text.Close();
    return lines;
}

TEST_F(TextFileTest, LinesEndAtCrLfLfOrCrAndTheFileAtCtrlZ) {
    // CR LF counts as one line end but LF CR as two, which is why "a\n\rb" has an empty line in
    // the middle. A line end or Ctrl-Z at the very end adds no further line.
    struct Case {
        std::string content;
        std::vector<std::string> lines;
    } cases[] = {
        {"one\r\ntwo\nthree\rfour", {"one", "two", "three", "four"}},
        {"a\r\n\r\nb\r\n", {"a", "", "b"}},
        {"a\n\rb", {"a", "", "b"}},
        {"last\r\n\x1A", {"last"}},
        {"x\x1Ahidden\r\n", {"x"}},
        {"", {}},
        {"\x1A", {}},
    };
    for (const Case& c : cases) {
        WriteHost("in.txt", c.content);
        EXPECT_EQ(ReadAll("IN.TXT"), c.lines) << c.content;
        EXPECT_EQ(ReadAll("IN.TXT", 1), c.lines) << c.content; // every boundary split
    }
}

TEST_F(TextFileTest, ReadLnKeepsCapacityAndSkipsTheRestOfTheLine) {
    WriteHost("in.txt", "abcdefgh\r\nij\r\n");
    // With three bytes per fill the first line arrives as "abc", "def", "gh\r" and its LF only
    // with the fourth fill. ReadLn(5) must therefore gather "abcde" over two fills, then drop
    // "fgh" and a split CR LF before "ij" can start.
    dos::TextFile text(3);
    text.Assign("IN.TXT");
    text.Reset();
    EXPECT_EQ(text.ReadLn(5), "abcde");
    EXPECT_EQ(text.ReadLn(5), "ij");
    EXPECT_TRUE(text.Eof());
    // Reading at the end of the file gives an empty string, not a run-time error.
    EXPECT_EQ(text.ReadLn(), "");
}

TEST_F(TextFileTest, WriteRewriteAndAppend) {
    dos::TextFile text;
    text.Assign("OUT.TXT");
    text.Rewrite();
    // Width(42, 5) pads to "   42"; with the written space before it, four spaces follow the 1.
    text.WriteLn("Line ", 1, ' ', dos::Width(42, 5));
    text.Write("no end");
    text.Close();
    EXPECT_EQ(ReadHost("OUT.TXT"), "Line 1    42\r\nno end");

    // The name stays assigned after Close, so the file can be reopened without another Assign. The
    // bare WriteLn ends the line left open above.
    text.Append();
    text.WriteLn();
    text.WriteLn("more");
    text.Close();
    EXPECT_EQ(ReadHost("OUT.TXT"), "Line 1    42\r\nno end\r\nmore\r\n");

    WriteHost("OUT.TXT", "old\r\n\x1A");
    text.Append();
    text.WriteLn("new");
    text.Close();
    EXPECT_EQ(ReadHost("OUT.TXT"), "old\r\nnew\r\n");

    text.Rewrite();
    text.Close();
    EXPECT_EQ(ReadHost("OUT.TXT"), "");
}

TEST_F(TextFileTest, LongWritesPassThroughTheBufferInOrder) {
    // The line and its CR LF make 202 bytes: twelve full buffers of 16 and 10 bytes left over.
    dos::TextFile text(16);
    text.Assign("BIG.TXT");
    text.Rewrite();
    std::string line(200, 'x');
    text.WriteLn(line);
    text.Close();
    EXPECT_EQ(ReadHost("BIG.TXT"), line + "\r\n");
}

TEST_F(TextFileTest, OpenErrorsAreResultsOrRunErrors) {
    dos::TextFile text;
    // This has to come before the first Assign, while the file has no name.
    EXPECT_EQ(text.TryOpen(dos::OpenKind::Read), dos::ErrNotAssigned);
    text.Assign("MISSING.TXT");
    EXPECT_EQ(text.TryOpen(dos::OpenKind::Read), dos::ErrFileNotFound);
    EXPECT_EQ(text.TryOpen(dos::OpenKind::Append), dos::ErrFileNotFound);
    EXPECT_EQ(text.Mode(), dos::TextMode::Closed);
    try {
        text.Reset();
        FAIL() << "Reset of a missing file must end with a run-time error";
    } catch (const dos::RunErrorException& e) {
        EXPECT_EQ(e.Code, dos::ErrFileNotFound);
    }
    text.Assign("NODIR\\X.TXT");
    EXPECT_EQ(text.TryOpen(dos::OpenKind::Write), dos::ErrPathNotFound);
    EXPECT_EQ(text.TryClose(), dos::ErrNotOpen);
}

TEST_F(TextFileTest, WritingAClosedOrInputFileIsARunError) {
    WriteHost("in.txt", "x\r\n");
    dos::TextFile text;
    text.Assign("IN.TXT");
    // The closed case must run first, because nothing closes the file again once Reset has opened
    // it.
    struct Case {
        bool open;
        int expected;
    } cases[] = {{false, dos::ErrNotOpen}, {true, dos::ErrNotOpenForOutput}};
    for (const Case& c : cases) {
        if (c.open)
            text.Reset();
        try {
            text.WriteLn("x");
            FAIL();
        } catch (const dos::RunErrorException& e) {
            EXPECT_EQ(e.Code, c.expected);
        }
    }
}

TEST_F(TextFileTest, FullDiskFailsTheWriteWith101) {
    dos::TextFile text(8);
    text.Assign("FULL.TXT");
    text.Rewrite();
    // Ten bytes fit: the first eight, then "ab" of the second buffer, which is why a partial write
    // shows up in the final content.
    dos::DiskFullAfter(10);
    text.Write("12345678"); // one full buffer: fits
    try {
        text.Write("abcdefgh");
        FAIL() << "the second buffer does not fit";
    } catch (const dos::RunErrorException& e) {
        EXPECT_EQ(e.Code, dos::ErrDiskWrite);
    }
    // The device stays usable and closes without writing the failed buffer again.
    EXPECT_EQ(text.TryClose(), 0);
    EXPECT_EQ(ReadHost("FULL.TXT"), "12345678ab");
}

} // namespace

// Text files read line by line and written back: every kind of line end, lines cut to
// their capacity and lines across the reader's blocks, the Ctrl-Z that ends the text, and a
// rewrite that leaves no rest of a longer file behind.
#include "engine/text_lines.h"
#include "foundation/list_items.h"

#include "engine_fixture.h"

namespace enginetest {
namespace {

using TextLinesTest = EngineTest;

std::vector<std::string> ReadAll(const char* path, size_t capacity, ReadOutcome& outcome) {
    TextLineReader reader(path);
    std::vector<std::string> lines;
    for (std::string line; reader.Next(line, capacity);)
        lines.push_back(line);
    outcome = reader.Outcome();
    return lines;
}

TEST_F(TextLinesTest, ReadsEveryLineEndCutsLinesAndStopsAtCtrlZ) {
    const std::string across(5000, 'x'); // longer than one block of the reader
    struct Case {
        std::string Text;
        size_t Capacity;
        std::vector<std::string> Lines;
        ReadOutcome Outcome;
    } cases[] = {
        {"a\r\nb\nc\rd", 80, {"a", "b", "c", "d"}, ReadOutcome::Read},
        {"\r\n\n\r", 80, {"", "", ""}, ReadOutcome::Read},
        {"abcdef\r\ngh", 3, {"abc", "gh"}, ReadOutcome::Read},
        {across + "\r\n" + across, 6000, {across, across}, ReadOutcome::Read},
        {across + "\r\nz", 10, {"xxxxxxxxxx", "z"}, ReadOutcome::Read},
        {"a\r\nb\x1a\r\n\x1a", 80, {"a", "b"}, ReadOutcome::Read},
        {"a\x1a"
         "b",
         80,
         {"a"},
         ReadOutcome::TextAfterEnd},
    };
    for (const Case& c : cases) {
        WriteHost("T.TXT", c.Text);
        ReadOutcome outcome{};
        EXPECT_EQ(ReadAll("C:\\T.TXT", c.Capacity, outcome), c.Lines) << c.Text.substr(0, 20);
        EXPECT_EQ(outcome, c.Outcome) << c.Text.substr(0, 20);
    }
}

TEST_F(TextLinesTest, ARewriteReplacesTheWholeFile) {
    for (const std::string& before :
         {std::string(20000, 'o'), std::string("short"), std::string()}) {
        WriteHost("T.TXT", before);
        OrderedList lines;
        for (const char* text : {"first", "", "third"})
            lines.Append(new TextLine(text));
        EXPECT_EQ(RewriteTextLines(Installation.Journal, "C:\\T.TXT", lines), Outcome::Success);
        DestroyAll(lines);
        EXPECT_EQ(ReadHost("T.TXT"), "first\r\n\r\nthird\r\n");
    }
    OrderedList none;
    EXPECT_EQ(RewriteTextLines(Installation.Journal, "C:\\NEW.TXT", none), Outcome::Success);
    EXPECT_EQ(ReadHost("NEW.TXT"), "");
    EXPECT_EQ(RewriteTextLines(Installation.Journal, "C:\\NODIR\\NEW.TXT", none), Outcome::Failure);
}

} // namespace
} // namespace enginetest

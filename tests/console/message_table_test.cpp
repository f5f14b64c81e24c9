/*
 * Loads small message files from the scratch drive and checks which text comes back for which
 * number. LoadMessages parses KEM.TXT into an ordered list inside the table, and MessageText looks
 * a number up there, making up a text when the list has none. A lookup shows one text per number,
 * so the tests about duplicates and order walk the list itself.
 */
#include "console_fixture.h"

#include "foundation/list_items.h"
#include "platform/run_error.h"

#include <string>
#include <vector>

namespace consoletest {
namespace {

class MessageTableTest : public ConsoleTest {
  protected:
    // Held by pointer so that a loop can put an empty table in place between cases.
    std::unique_ptr<MessageTable> Table = std::make_unique<MessageTable>();
};

struct EscapeCase {
    std::string Text;
    size_t Capacity;
    std::string Expected;
};

// An escape is one to three digits in angle brackets with a value from 1 to 255; other text stays
// as written. In "<<65>" the first bracket is kept and the second opens the escape, giving "<A".
// The capacity counts characters after expansion: "ab<67>defg" limited to 4 is "abCd", not "ab<6".
TEST(ExpandEscapes, ReplacesOnlyWellFormedEscapes) {
    const EscapeCase cases[] = {
        {"A<65>B", 255, "AAB"},
        {"plain text", 255, "plain text"},
        {"<0>", 255, "<0>"},
        {"<256>", 255, "<256>"},
        {"<>", 255, "<>"},
        {"<abc>", 255, "<abc>"},
        {"<1234>", 255, "<1234>"},
        {"<<65>", 255, "<A"},
        {"a < b", 255, "a < b"},
        {"x<65", 255, "x<65"},
        {"<255><1>", 255, "\xFF\x01"},
        {"<13><10>", 255, "\r\n"},
        {"<065>", 255, "A"},
        {"ab<67>defg", 4, "abCd"},
        {"abcdef", 3, "abc"},
    };
    for (const EscapeCase& c : cases) {
        SCOPED_TRACE(c.Text);
        std::string text = c.Text;
        ExpandEscapes(text, c.Capacity);
        EXPECT_EQ(text, c.Expected);
    }
    BoundedString<10> bounded = "<72>ello!";
    ExpandEscapes(bounded, 4);
    EXPECT_EQ(bounded, "Hell");
}

TEST_F(MessageTableTest, AnEmptyTableGivesTheFallbackTexts) {
    // The number is right-aligned in five columns after "Message " and followed by a blank, so the
    // length is 8 + 5 + 1 = 14.
    EXPECT_EQ(MessageText(*Table, 2001), "Message  2001 ");
    EXPECT_EQ(MessageText(*Table, 1000).Length(), 14u);
    EXPECT_EQ(MessageText(*Table, 0), "Message     0 ");
    EXPECT_EQ(MessageText(*Table, -5), "Message    -5 ");
}

TEST_F(MessageTableTest, LoadsNumberedTextsInNumberOrderFirstOneWinning) {
    // Blanks and tabs before a number are skipped and one separator after it is dropped, so the
    // second blank of "7  two spaces" belongs to the text. Number 2004 has an empty text, unlike
    // 1001, which has no entry and gets the fallback.
    WriteHost("KEM.TXT", "1003 first\r\n"
                         "  1000 Installation stopped.<13><10>Press Enter\r\n"
                         "1003 second\r\n"
                         "\t2005\tTab separated\r\n"
                         "2004 \r\n"
                         "-1 negative\r\n"
                         "7  two spaces\r\n");
    LoadMessages(*Table, "C:\\KEM.TXT");
    EXPECT_EQ(MessageText(*Table, 1003), "first");
    EXPECT_EQ(MessageText(*Table, 1000), "Installation stopped.\r\nPress Enter");
    EXPECT_EQ(MessageText(*Table, 2005), "Tab separated");
    EXPECT_EQ(MessageText(*Table, 2004), "");
    EXPECT_EQ(MessageText(*Table, -1), "negative");
    EXPECT_EQ(MessageText(*Table, 7), " two spaces");
    EXPECT_EQ(MessageText(*Table, 1001), "Message  1001 ");
    std::vector<int> keys;
    const OrderedList& table = Table->Messages();
    // Head and Tail are markers, not messages, so the walk starts after one and stops at the
    // other.
    for (const ListNode* n = table.Head()->Next(); n != table.Tail(); n = n->Next())
        keys.push_back(n->GetKey());
    EXPECT_EQ(keys, (std::vector<int>{-1, 7, 1000, 1003, 1003, 2004, 2005}));
}

// Blank lines before a message are skipped. After the last message they yield a single message 0
// without text, for three blank lines just as for one.
TEST_F(MessageTableTest, BlankLinesAtTheEndAddAnEmptyMessageZero) {
    struct Case {
        const char* Content;
        std::vector<std::string> Texts; // of the table, in order
    } cases[] = {
        {"0 zero\r\n5 five\r\n", {"zero", "five"}},
        {"0 zero\r\n5 five", {"zero", "five"}},
        {"0 zero\r\n5 five\r\n\r\n", {"zero", "", "five"}},
        {"5 five\r\n\r\n  \r\n\r\n", {"", "five"}},
        {"\r\n\r\n5 five\r\n", {"five"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Content);
        Table = std::make_unique<MessageTable>();
        WriteHost("KEM.TXT", c.Content);
        LoadMessages(*Table, "KEM.TXT");
        std::vector<std::string> texts;
        const OrderedList& table = Table->Messages();
        for (const ListNode* n = table.Head()->Next(); n != table.Tail(); n = n->Next())
            texts.emplace_back(static_cast<const MessageNode*>(n)->Text());
        EXPECT_EQ(texts, c.Texts);
    }
    // The message 0 the file gave first stays the one shown.
    Table = std::make_unique<MessageTable>();
    WriteHost("KEM.TXT", "0 zero\r\n\r\n");
    LoadMessages(*Table, "KEM.TXT");
    EXPECT_EQ(MessageText(*Table, 0), "zero");
}

TEST_F(MessageTableTest, LeadingBlanksOfAnyLengthAndNulBytesInATextAreKept) {
    // The 4094 blanks put 2000 across byte offset 4096, "20" before it and "00" after; a reader
    // that broke the number there would store message 20, which the last check rules out. The
    // explicit length 10 keeps the NUL and what follows it in the third line.
    WriteHost("KEM.TXT", std::string(4094, ' ') + "2000 HELLO\r\n" + std::string(5000, '\t') +
                             " 2001 tabbed\r\n" + std::string("2002 A\0B\r\n", 10));
    LoadMessages(*Table, "KEM.TXT");
    EXPECT_EQ(MessageText(*Table, 2000), "HELLO");
    EXPECT_EQ(MessageText(*Table, 2001), "tabbed");
    EXPECT_EQ(MessageText(*Table, 2002), std::string("A\0B", 3));
    EXPECT_EQ(MessageText(*Table, 20), "Message    20 ");
}

TEST_F(MessageTableTest, AFileMostlyInNumberOrderKeepsOrderAndStability) {
    std::string file;
    // Each number from 0 to 9999 comes twice, in pairs such as t10 and t11 for 5. The three late
    // lines must still find their places: 5 after t11, -3 at the front, 9999 after t19999.
    for (int n = 0; n < 20000; ++n)
        file += std::to_string(n / 2) + " t" + std::to_string(n) + "\r\n";
    file += "5 late\r\n-3 early\r\n9999 last\r\n";
    WriteHost("KEM.TXT", file);
    LoadMessages(*Table, "KEM.TXT");
    std::vector<std::string> texts;
    int previous = INT16_MIN;
    for (const MessageNode& m : Items<MessageNode>(Table->Messages())) {
        EXPECT_LE(previous, m.GetKey());
        previous = m.GetKey();
        if (m.GetKey() == 5 || m.GetKey() == -3 || m.GetKey() == 9999)
            texts.emplace_back(m.Text());
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"early", "t10", "t11", "late", "t19998", "t19999",
                                               "last"}));
}

TEST_F(MessageTableTest, ALongTextIsCutTo255Characters) {
    // The 45 characters over the limit must be consumed with their line, or they would be read as
    // the next message's number.
    WriteHost("KEM.TXT", "1010 " + std::string(300, 'x') + "\r\n1011 next\r\n");
    LoadMessages(*Table, "KEM.TXT");
    EXPECT_EQ(MessageText(*Table, 1010), std::string(255, 'x'));
    EXPECT_EQ(MessageText(*Table, 1011), "next");
}

TEST_F(MessageTableTest, ABadNumberOrAMissingFileIsFatal) {
    struct Case {
        const char* Content; // nullptr: no file
        int Code;
    } cases[] = {
        {"1000 fine\r\nabc text\r\n", dos::ErrInvalidNumber},
        {"12x text\r\n", dos::ErrInvalidNumber},
        {"40000 too big\r\n", dos::ErrInvalidNumber},
        {"+-5 two signs\r\n", dos::ErrInvalidNumber},
        {nullptr, dos::ErrFileNotFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Content ? c.Content : "no file");
        Table = std::make_unique<MessageTable>();
        // A file left by the case before would hide the missing-file error of the last case.
        std::filesystem::remove(Host("KEM.TXT"));
        if (c.Content)
            WriteHost("KEM.TXT", c.Content);
        try {
            LoadMessages(*Table, "KEM.TXT");
            ADD_FAILURE() << "expected run-time error " << c.Code;
        } catch (const dos::RunErrorException& e) {
            EXPECT_EQ(e.Code, c.Code);
        }
    }
}

} // namespace
} // namespace consoletest

/*
 * Checks small text helpers with tables of inputs and expected results: trimming, upper-casing,
 * showing control characters as numbers, copying zero-terminated text and formatting the clock.
 * Where a helper accepts both a bounded string and a std::string, one row runs through both forms
 * and must give the same text. The timestamp tests use a fixture of their own because they set the
 * clock that the formatting reads.
 */
#include "foundation/string_helpers.h"

#include "platform/dos_time.h"
#include "support/fresh_modules.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TrimSpaces, RemovesOnlySpacesAtBothEnds) {
    struct Case {
        std::string input, expected;
    };
    // A tab is not a space here: it stays, and it also shields spaces on its inner side. The
    // longest input has 7 characters, so the bounded string of 10 cuts none of them.
    const Case cases[] = {
        {"", ""},        {"   ", ""},    {"  a b  ", "a b"}, {"\tx ", "\tx"},
        {" x\t", "x\t"}, {"abc", "abc"}, {" a", "a"},        {"a ", "a"},
    };
    for (const Case& c : cases) {
        BoundedString<10> bounded(c.input);
        TrimSpaces(bounded);
        EXPECT_EQ(bounded.Str(), c.expected) << '"' << c.input << '"';
        std::string plain = c.input;
        TrimSpaces(plain);
        EXPECT_EQ(plain, c.expected) << '"' << c.input << '"';
    }
}

TEST(UpperCase, ChangesOnlyAsciiLetters) {
    struct Case {
        std::string input, expected;
    };
    const Case cases[] = {
        {"abc-xyz", "ABC-XYZ"},
        {"Caf\xe9 \x82t\xe9", "CAF\xe9 \x82T\xe9"}, // accented letters (Latin-1, CP437) stay
        {"MiXeD 09_{}`@[", "MIXED 09_{}`@["},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UpperCase(c.input).Str(), c.expected);
}

TEST(UpperCase, CutsTo255) {
    EXPECT_EQ(UpperCase(std::string(300, 'q')).Str(), std::string(255, 'Q'));
}

// Codes 0 to 31 and 127 as "<n>"; every other byte, code page 437's letters and frames
// included, as it is; PrintableLines keeps CR and LF.
TEST(PrintableText, ShowsControlCharactersAsTheirNumbers) {
    struct Case {
        std::string input;
        std::string text;
        std::string lines;
    };
    // The explicit length 8 keeps the zero byte, which would otherwise end the literal. The split
    // after \x81 is needed because the following "c" is a hex digit and would be read as part of
    // the escape.
    const Case cases[] = {
        {"A.TXT", "A.TXT", "A.TXT"},
        {std::string("A\rB\nC\0D\x1b", 8), "A<13>B<10>C<0>D<27>", "A\rB\nC<0>D<27>"},
        {"\t\x1f\x7f", "<9><31><127>", "<9><31><127>"},
        {"dr\x81"
         "cken \xC9\xCD \xFF",
         "dr\x81"
         "cken \xC9\xCD \xFF",
         "dr\x81"
         "cken \xC9\xCD \xFF"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PrintableText(c.input), c.text);
        EXPECT_EQ(PrintableLines(c.input), c.lines);
    }
}

TEST(StringFromZeroTerminated, TakesAtMost255Characters) {
    struct Case {
        size_t length;
        size_t expected;
    };
    // The lengths step across the limit: 254 and 255 come through whole, while 256 and 300 both
    // give 255.
    const Case cases[] = {{0, 0}, {1, 1}, {254, 254}, {255, 255}, {256, 255}, {300, 255}};
    for (const Case& c : cases) {
        std::string buffer;
        // A running alphabet rather than one repeated letter, so a copy that starts at the wrong
        // place shows up as well as one of the wrong length.
        for (size_t i = 0; i < c.length; ++i)
            buffer.push_back(static_cast<char>('A' + i % 26));
        const std::string before = buffer;
        BoundedString<255> text = StringFromZeroTerminated(buffer.c_str());
        EXPECT_EQ(text.Str(), before.substr(0, c.expected)) << c.length;
        EXPECT_EQ(buffer, before) << "the buffer stays as it was";
    }
}

class TimestampTest : public testsupport::FreshModules {};

TEST_F(TimestampTest, FormatsFixedClock) {
    struct Case {
        dos::DateTime clock;
        std::string expected;
    };
    // Eight date digits, a space and six time digits make 15 characters. Fields are padded with
    // zeros, so 9:00:05 becomes 090005.
    const Case cases[] = {
        {{1996, 7, 4, 9, 30, 15}, "19960704 093015"},    {{1996, 7, 4, 9, 0, 5}, "19960704 090005"},
        {{1996, 8, 1, 0, 0, 5}, "19960801 000005"}, // just after midnight: that day's date
        {{2024, 12, 31, 23, 59, 59}, "20241231 235959"}, {{1980, 1, 1, 0, 0, 0}, "19800101 000000"},
    };
    for (const Case& c : cases) {
        dos::SetClockForTesting(c.clock);
        BoundedString<255> stamp = Timestamp();
        EXPECT_EQ(stamp.Str(), c.expected);
        EXPECT_EQ(stamp.Length(), 15u);
    }
}

TEST_F(TimestampTest, RealClockGivesFifteenCharacters) {
    BoundedString<255> stamp = Timestamp();
    // An assertion that stops the test, because the indexing below relies on all 15 characters
    // being there.
    ASSERT_EQ(stamp.Length(), 15u);
    EXPECT_EQ(stamp[8], ' ');
    for (size_t i = 0; i < 15; ++i) {
        if (i != 8) {
            EXPECT_TRUE(stamp[i] >= '0' && stamp[i] <= '9') << stamp.Str();
        }
    }
}

} // namespace

/*
 * Feeds texts longer than the capacity through assignment, append and conversion, and checks that
 * the surplus at the end is dropped while the start is kept.
 */
#include "foundation/bounded_string.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(BoundedString, AssignAndAppendCutToCapacity) {
    struct Case {
        std::string assigned, appended, expected;
    };
    const Case cases[] = {
        {"", "", ""},
        {"abc", "de", "abcde"},
        {"abcde", "", "abcde"},
        {"abcdefg", "", "abcde"},
        {"abc", "defg", "abcde"},
        {"abcde", "x", "abcde"},
    };
    for (const Case& c : cases) {
        BoundedString<5> text(c.assigned);
        text += c.appended;
        EXPECT_EQ(text.Str(), c.expected);
        EXPECT_LE(text.Length(), 5u);
    }
}

TEST(BoundedString, CharAppendAndConversionsCut) {
    BoundedString<3> text = "ab";
    text += 'c';
    text += 'd';
    EXPECT_EQ(text, "abc");
    BoundedString<255> wide(std::string(300, 'x'));
    EXPECT_EQ(wide.Length(), 255u);
    // The source holds "abc", so a capacity of 2 keeps "ab".
    BoundedString<2> narrow = text; // from another capacity
    EXPECT_EQ(narrow, "ab");
    narrow.Truncate(1);
    EXPECT_EQ(narrow, "a");
    // The sum is not held to the capacity of 3: all four characters remain.
    EXPECT_EQ(text + "!", "abc!");
}

} // namespace

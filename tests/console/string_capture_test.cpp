/*
 * Checks a text device that writes into a caller's BoundedString instead of a file, so that the
 * string ends up with the last line written. AssignCapture binds the string, Rewrite or Append
 * opens the device, and writes then extend the text up to the capacity. Clearing is deferred:
 * Rewrite or a line end only marks it as pending, and the next non-empty write carries it out, so
 * a finished line stays readable until then.
 */
#include "console/string_capture.h"

#include "platform/run_error.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(StringCapture, KeepsTheLastLine) {
    enum class Open { Write, Append };
    struct Case {
        const char* name;
        std::string before; // the target's text before opening
        Open open;
        std::vector<std::string> writes; // one Write call each
        std::string expected;
    };
    const std::string line200(200, 'x');
    // The mark is acted on at the start of a buffer, not inside it. "one\r\ntwo" in one write
    // therefore gives "onetwo", while the same text split after the line end gives "two".
    const Case cases[] = {
        {"a long line keeps its first 127",
         "",
         Open::Write,
         {line200 + "\r\n"},
         std::string(127, 'x')},
        {"two lines leave the second", "", Open::Write, {"first\r\n", "second\r\n"}, "second"},
        {"a text without line end is extended",
         "",
         Open::Write,
         {"Error ", "in file"},
         "Error in file"},
        {"append keeps the earlier text", "old ", Open::Append, {"new"}, "old new"},
        {"rewrite empties at the first write", "old", Open::Write, {"new"}, "new"},
        {"a line end clears only at the next buffer", "", Open::Write, {"one\r\ntwo"}, "onetwo"},
        {"text after a line end starts anew", "", Open::Write, {"one\r\n", "two"}, "two"},
        {"a lone LF ends a line too", "", Open::Write, {"one\n", "two"}, "two"},
        {"an empty write changes nothing", "kept", Open::Write, {""}, "kept"},
        {"extension stops at the capacity",
         "",
         Open::Write,
         {line200, "more"},
         std::string(127, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BoundedString<127> target(c.before);
        StringCapture device;
        device.AssignCapture(target, 127);
        if (c.open == Open::Write)
            device.Rewrite();
        else
            device.Append();
        // Even Rewrite must not empty the string yet; a caller can still read the old text after
        // opening.
        EXPECT_EQ(target.Str(), c.before) << "opening leaves the target alone";
        for (const std::string& text : c.writes)
            device.Write(text);
        EXPECT_EQ(target.Str(), c.expected);
    }
}

TEST(StringCapture, WriteLnItemsAndSmallerCapacity) {
    BoundedString<127> target;
    StringCapture device;
    device.AssignCapture(target, 10);
    device.Rewrite();
    device.WriteLn("Member ", 12, " of ", dos::Width(3, 4), " bad");
    // The line would be longer, but the capacity given to AssignCapture is 10, below the string's
    // own 127, and "Member 12 " fills it exactly.
    EXPECT_EQ(target, "Member 12 ");
    EXPECT_TRUE(device.ClearPending());
    // The pending clear happens once, before "E"; clearing again for 'x' would lose the first
    // item.
    device.WriteLn("E", 'x');
    EXPECT_EQ(target, "Ex");
}

TEST(StringCapture, OpenForReadingFails) {
    BoundedString<127> target("text");
    StringCapture device;
    device.AssignCapture(target);
    EXPECT_EQ(device.TryOpen(dos::OpenKind::Read), dos::ErrDeviceOpen);
    EXPECT_EQ(device.Mode(), dos::TextMode::Closed);
    EXPECT_EQ(target, "text");
}

TEST(StringCapture, OpenWithoutTargetFails) {
    StringCapture device;
    EXPECT_EQ(device.TryOpen(dos::OpenKind::Write), dos::ErrNotAssigned);
    EXPECT_EQ(device.Mode(), dos::TextMode::Closed);
}

TEST(StringCapture, CloseKeepsTheTextAndAssignCloses) {
    BoundedString<127> target;
    StringCapture device;
    device.AssignCapture(target);
    device.Rewrite();
    device.Write("pending");
    EXPECT_EQ(device.TryClose(), 0);
    EXPECT_EQ(target, "pending");
    device.Append();
    BoundedString<20> other;
    // Assigning while the device is open closes it first, and the old target keeps its text.
    device.AssignCapture(other);
    EXPECT_EQ(device.Mode(), dos::TextMode::Closed);
    EXPECT_TRUE(device.Name().empty());
    device.Append();
    device.Write("into the other string");
    EXPECT_EQ(other, "into the other strin"); // the string's own capacity holds too
    EXPECT_EQ(target, "pending");
}

} // namespace

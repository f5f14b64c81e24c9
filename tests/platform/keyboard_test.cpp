// Keys from standard input's bytes and from a terminal's escape sequences.
#include "platform/keyboard.h"
#include "platform/process.h"
#include "platform/run_error.h"
#include "platform/screen.h"
#include "support/fresh_modules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dos {
namespace {

// A terminal typing the given bytes; a sequence is cut where the bytes end.
class TerminalBytes : public KeySource {
  public:
    explicit TerminalBytes(std::string bytes) : bytes_(std::move(bytes)) {}
    int NextByte() override {
        return pos_ < bytes_.size() ? static_cast<unsigned char>(bytes_[pos_++]) : -1;
    }
    bool IsTerminal() const override { return true; }
    bool ByteWithin(int) override { return pos_ < bytes_.size(); }

  private:
    std::string bytes_;
    size_t pos_ = 0;
};

std::vector<int> Keys(size_t count) {
    std::vector<int> keys;
    for (size_t i = 0; i < count; ++i)
        keys.push_back(static_cast<unsigned char>(ReadKey()));
    return keys;
}

class KeyboardTest : public testsupport::FreshModules {
  protected:
    void SetUp() override {
        FreshModules::SetUp();
        InitProcess();
        InitScreenForTesting(25, BackEndKind::None);
    }
    void TearDown() override {
        InitProcess();
        FreshModules::TearDown();
    }
};

struct Case {
    std::string bytes;
    std::vector<int> keys;
};

TEST_F(KeyboardTest, BytesOfStandardInput) {
    const Case cases[] = {
        {"a\nb", {'a', 13, 'b', 13, 13}},       // LF is Enter; the end of input too
        {"a\r\nb\r\n", {'a', 13, 'b', 13, 13}}, // CR LF is one Enter
        {"\r\r\n\n", {13, 13, 13, 13}},
        {"\n\r", {13, 13, 13}},
        {"\x1b[A\x7f", {27, '[', 'A', 127, 13}}, // no terminal: bytes as they are
        {"", {13, 13}},
    };
    for (const Case& c : cases) {
        SetKeyboardInput(c.bytes);
        EXPECT_EQ(Keys(c.keys.size()), c.keys) << c.bytes;
    }
}

TEST_F(KeyboardTest, TerminalKeys) {
    const Case cases[] = {
        {"\x1b[A\x1b[B\x1b[C\x1b[D", {0, 72, 0, 80, 0, 77, 0, 75}},
        {"\x1bOA\x1bOH\x1bOF", {0, 72, 0, 71, 0, 79}},
        {"\x1b[H\x1b[F\x1b[1~\x1b[4~", {0, 71, 0, 79, 0, 71, 0, 79}},
        {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {0, 82, 0, 83, 0, 73, 0, 81}},
        {"\x1bOP\x1bOS\x1b[11~\x1b[15~\x1b[21~", {0, 59, 0, 62, 0, 59, 0, 63, 0, 68}},
        {"\x1b[17~\x1b[24~\x1b[[A\x1b[[E", {0, 64, 0, 134, 0, 59, 0, 63}},
        {"\x1b[1;5C\x1b[3;2~", {0, 77, 0, 83}}, // modifiers are not told apart
        {"\x1b", {27, 13}},                     // Esc alone
        {"\x1bx", {27, 'x'}},
        {"\x1b[99~\x1b[1;5Xz", {'z'}}, // unknown sequences are no keys
        {"\x1b[", {13}},               // cut short
        {"\r\x7f\n", {13, 8, 10}},     // Enter is CR, Backspace is BS
    };
    for (const Case& c : cases) {
        SetKeySource(std::make_unique<TerminalBytes>(c.bytes));
        EXPECT_EQ(Keys(c.keys.size()), c.keys) << c.bytes.substr(1);
    }
}

TEST_F(KeyboardTest, LinesUpToEnter) {
    SetKeySource(std::make_unique<TerminalBytes>("ab\x7f"
                                                 "c\x1b[Ad\r\x01x\r"));
    EXPECT_EQ(ReadKeyLine(), "acd");
    EXPECT_EQ(ReadKeyLine(), "x");
    EXPECT_EQ(ReadKeyLine(), "");
    SetKeyboardInput(std::string(200, 'y') + "\n");
    EXPECT_EQ(ReadKeyLine(), std::string(127, 'y'));
}

TEST_F(KeyboardTest, WaitingForAKeyIsASafePoint) {
    SetKeyboardInput("a");
    RaiseBreakForTesting();
    try {
        ReadKey();
        FAIL() << "no break";
    } catch (const RunErrorException& e) {
        EXPECT_EQ(e.Code, ErrBreak);
    }
    EXPECT_EQ(ReadKey(), 'a');
    {
        BreakHold hold;
        RaiseBreakForTesting();
        EXPECT_EQ(ReadKey(), 13);
    }
}

} // namespace
} // namespace dos

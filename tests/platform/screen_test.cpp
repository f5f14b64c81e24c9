// The virtual screen's cells, its transcript and terminal back ends, and the console
// text devices.
#include "platform/console_text.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/process.h"
#include "platform/run_error.h"
#include "platform/screen.h"
#include "platform/screen_terminal.h"
#include "platform/screen_transcript.h"
#include "support/fresh_modules.h"
#include "support/scratch_drive.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace dos {
namespace {

// The characters of screen row y from column x1 to x2.
std::string RowText(int y, int x1 = 1, int x2 = 80) {
    std::string s;
    for (int x = x1; x <= x2; ++x)
        s.push_back(static_cast<char>(CellAt(x, y).Char));
    return s;
}

class ScreenTest : public testsupport::FreshModules {
  protected:
    void SetUp() override {
        FreshModules::SetUp();
        InitScreenForTesting(25, BackEndKind::None); // without the desktop the console drew
    }

    // A screen whose back end writes into output.
    template <class BackEnd> void StartWith(int rows) {
        InitScreenWithBackEnd(
            rows, std::make_unique<BackEnd>([this](std::string_view s) { output.append(s); }));
    }
    std::string output;
};

TEST_F(ScreenTest, WritingWrapsAtTheRightEdgeAndScrollsTheWindow) {
    Window(3, 2, 6, 4); // 4 columns, 3 rows
    SetTextAttr(0x1E);
    WriteScreen("ABCDEFGHIJKLMN");
    EXPECT_EQ(RowText(2, 2, 7), " EFGH ");
    EXPECT_EQ(RowText(3, 2, 7), " IJKL ");
    EXPECT_EQ(RowText(4, 2, 7), " MN   ");
    EXPECT_EQ(RowText(5, 2, 7), "      ");
    EXPECT_EQ(WhereX(), 3);
    EXPECT_EQ(WhereY(), 3);
    EXPECT_EQ(ScreenCursorX(), 5);
    EXPECT_EQ(ScreenCursorY(), 4);
    // The row scrolled in is filled with the current colours; outside stays untouched.
    EXPECT_EQ(CellAt(6, 4), (ScreenCell{' ', 0x1E}));
    EXPECT_EQ(CellAt(2, 4), (ScreenCell{' ', 0x07}));
    EXPECT_EQ(CellAt(3, 2), (ScreenCell{'E', 0x1E}));
}

TEST_F(ScreenTest, ControlCharacters) {
    struct Case {
        const char* text;
        std::vector<std::string> rows; // rows 1 to 3 of a 5-column window at column 1
        int x, y;
    } cases[] = {
        {"ab\rc", {"cb   ", "     ", "     "}, 2, 1},
        {"ab\ncd", {"ab   ", "  cd ", "     "}, 5, 2}, // LF moves down only
        {"ab\r\ncd", {"ab   ", "cd   ", "     "}, 3, 2},
        {"\bab\b\bx", {"xb   ", "     ", "     "}, 2, 1}, // BS stops at the left edge
        {"a\ab", {"ab   ", "     ", "     "}, 3, 1},
        {"abcde", {"abcde", "     ", "     "}, 1, 2}, // the last column wraps at once
        {"\n\n\nab", {"     ", "     ", "ab   "}, 3, 3},
        {"1\r\n2\r\n3\r\n4", {"2    ", "3    ", "4    "}, 2, 3},
    };
    for (const Case& c : cases) {
        InitScreenForTesting(25, BackEndKind::None);
        Window(1, 1, 5, 3);
        WriteScreen(c.text);
        for (int y = 1; y <= 3; ++y)
            EXPECT_EQ(RowText(y, 1, 5), c.rows[y - 1]) << c.text << " row " << y;
        EXPECT_EQ(WhereX(), c.x) << c.text;
        EXPECT_EQ(WhereY(), c.y) << c.text;
    }
}

TEST_F(ScreenTest, OtherControlCodesAreStoredAsCharacters) {
    WriteScreen("\x01\t\x1b");
    EXPECT_EQ(RowText(1, 1, 3), "\x01\t\x1b");
    EXPECT_EQ(WhereX(), 4);
}

TEST_F(ScreenTest, ClearingUsesTheCurrentColours) {
    WriteScreen("0123456789");
    Window(2, 1, 8, 2);
    TextBackground(1);
    TextColor(14);
    EXPECT_EQ(TextAttr(), 0x1E);
    GotoXY(3, 1);
    ClrEol();
    EXPECT_EQ(RowText(1, 1, 10), "012     89");
    EXPECT_EQ(CellAt(4, 1).Attr, 0x1E);
    EXPECT_EQ(CellAt(9, 1).Attr, 0x07);
    EXPECT_EQ(WhereX(), 3);
    TextBackground(4);
    ClrScr();
    EXPECT_EQ(WhereX(), 1);
    EXPECT_EQ(WhereY(), 1);
    EXPECT_EQ(CellAt(2, 2), (ScreenCell{' ', 0x4E}));
    EXPECT_EQ(CellAt(8, 1), (ScreenCell{' ', 0x4E}));
    EXPECT_EQ(CellAt(1, 1), (ScreenCell{'0', 0x07}));
    EXPECT_EQ(CellAt(2, 3), (ScreenCell{' ', 0x07}));
}

TEST_F(ScreenTest, Colours) {
    struct Case {
        uint8_t before;
        bool foreground;
        uint8_t colour;
        uint8_t after;
    } cases[] = {
        {0x07, true, 15, 0x0F}, {0x07, true, 0x87, 0x87}, {0x17, true, 0x30, 0x10},
        {0x07, false, 1, 0x17}, {0x87, false, 9, 0x97},   {0x7F, false, 0, 0x0F},
    };
    for (const Case& c : cases) {
        SetTextAttr(c.before);
        if (c.foreground)
            TextColor(c.colour);
        else
            TextBackground(c.colour);
        EXPECT_EQ(TextAttr(), c.after) << int(c.before) << " " << int(c.colour);
    }
}

TEST_F(ScreenTest, ImpossibleWindowsAndPositionsAreIgnored) {
    Window(10, 5, 20, 8);
    GotoXY(4, 2);
    Window(0, 1, 10, 10);
    Window(5, 1, 4, 10);
    Window(1, 1, 81, 10);
    Window(1, 1, 80, 26);
    GotoXY(12, 1);
    GotoXY(1, 5);
    GotoXY(0, 1);
    EXPECT_EQ(ScreenCursorX(), 13);
    EXPECT_EQ(ScreenCursorY(), 6);
    Window(1, 1, 80, 25); // a new window homes the cursor
    EXPECT_EQ(WhereX(), 1);
    EXPECT_EQ(WhereY(), 1);
    EXPECT_EQ(CellAt(81, 1), ScreenCell{});
    EXPECT_EQ(CellAt(1, 26), ScreenCell{});
}

TEST_F(ScreenTest, RowsOfTheScreen) {
    InitScreenForTesting(43, BackEndKind::None);
    EXPECT_EQ(ScreenRows(), 43);
    EXPECT_EQ(ScreenCols(), 80);
    Window(1, 43, 80, 43);
    WriteScreen("x");
    EXPECT_EQ(CellAt(1, 43).Char, 'x');
}

TEST(Cp437Test, UnicodeForms) {
    struct Case {
        uint8_t code;
        const char* utf8;
    } cases[] = {
        {'A', "A"},       {0x00, " "},      {0x01, "\u263A"}, {0x7F, "\u2302"}, {0x81, "\u00FC"},
        {0x82, "\u00E9"}, {0x8E, "\u00C4"}, {0x9A, "\u00DC"}, {0xE1, "\u00DF"}, {0xB3, "\u2502"},
        {0xC4, "\u2500"}, {0xDA, "\u250C"}, {0xBF, "\u2510"}, {0xC0, "\u2514"}, {0xD9, "\u2518"},
        {0xC9, "\u2554"}, {0xCD, "\u2550"}, {0xBB, "\u2557"}, {0xBA, "\u2551"}, {0xC8, "\u255A"},
        {0xBC, "\u255D"}, {0xFF, "\u00A0"}, {0x9E, "\u20A7"}, {0xB0, "\u2591"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Cp437ToUtf8(std::string(1, static_cast<char>(c.code))), c.utf8) << int(c.code);
}

TEST_F(ScreenTest, TranscriptIsTheTextWritten) {
    struct Case {
        std::vector<std::string> writes;
        std::string expected;
    } cases[] = {
        {{"Hello", " world\r\n", "next\r\n"}, "Hello world\nnext\n"},
        {{"ab\rcd\r\n"}, "abcd\n"}, // CR alone gives nothing
        {{"x\b\a\ny\n\n"}, "x\ny\n\n"},
        {{"Gr\x81\xE1"
          "e \xC9\xCD\xBB"},
         "Gr\u00FC\u00DFe \u2554\u2550\u2557"},
        {{"0123456789012345678901234567890123456789012345678901234567890123456789"
          "01234567890123456789"},
         "0123456789012345678901234567890123456789012345678901234567890123456789"
         "01234567890123456789"}, // wrapping at the edge is no line end
    };
    for (const Case& c : cases) {
        output.clear();
        StartWith<TranscriptBackEnd>(25);
        for (const std::string& w : c.writes)
            WriteScreen(w);
        EXPECT_EQ(output, c.expected);
    }
}

TEST_F(ScreenTest, TranscriptLeavesOutClearingMovesColoursAndRedraws) {
    StartWith<TranscriptBackEnd>(25);
    EXPECT_EQ(ScreenBackEndKind(), BackEndKind::Transcript);
    TextBackground(1);
    ClrScr();
    GotoXY(5, 5);
    WriteScreen("Banner");
    ClrEol();
    {
        ScreenRedraw redraw;
        Window(1, 2, 80, 24);
        WriteScreen("\xC9\xCD\xCD\xBB"); // a frame
        WriteScreen("old line\r\n");     // a line replayed from a ring
    }
    EXPECT_EQ(RowText(2, 1, 4), "\xC9\xCD\xCD\xBB"); // the cells do change
    Window(1, 1, 80, 25);
    WriteScreen("\r\n");
    DoneScreen();
    EXPECT_EQ(output, "Banner\n");
    EXPECT_EQ(ScreenBackEndKind(), BackEndKind::None);
}

TEST_F(ScreenTest, TranscriptEndsAnOpenLineWhenAnotherWindowWrites) {
    StartWith<TranscriptBackEnd>(25);
    WriteScreen("KEM banner");  // desktop, line left open
    Window(3, 3, 78, 23);       // the main window's text area
    WriteScreen("Checking : "); // another window: the open line is ended first
    WriteScreen("exists\r\n");  // same window: continues
    WriteScreen("Question ");
    Window(3, 3, 78, 23); // the same window again: no line end
    WriteScreen("J");
    {
        ScreenRedraw redraw; // a redraw in another window changes nothing
        Window(12, 10, 69, 12);
        WriteScreen("popup text");
        Window(3, 3, 78, 23);
    }
    WriteScreen("!\r\n");
    Window(12, 10, 69, 12);
    WriteScreen("\r\n"); // complete lines need no extra line end
    WriteScreen("Popup");
    Window(3, 3, 78, 23);
    WriteScreen("back\r\n");
    EXPECT_EQ(output, "KEM banner\nChecking : exists\nQuestion J!\n\nPopup\nback\n");
}

TEST_F(ScreenTest, TerminalDrawsEveryCellFirstThenOnlyChanges) {
    StartWith<TerminalBackEnd>(2);
    EXPECT_EQ(ScreenBackEndKind(), BackEndKind::Terminal);
    std::string blankRow(80, ' ');
    EXPECT_EQ(output,
              "\x1b[0m\x1b[H\x1b[2J\x1b[37;40m" + blankRow + "\x1b[2;1H" + blankRow + "\x1b[1;1H");
    output.clear();
    WriteScreen("ab");
    EXPECT_EQ(output, "ab");
    output.clear();
    GotoXY(1, 1);
    WriteScreen("a"); // the same cell again: no change, only the cursor moves
    EXPECT_EQ(output, "\x1b[1;1H\x1b[1;2H");
}

TEST_F(ScreenTest, TerminalFrameAndColours) {
    StartWith<TerminalBackEnd>(25);
    output.clear();
    // A blue framed box of 6x3 at column 10, row 2, text in yellow, as a window draws it.
    SetTextAttr(0x17);
    Window(10, 2, 16, 4); // one column wider: the corner neither wraps nor scrolls
    WriteScreen("\xC9\xCD\xCD\xCD\xCD\xBB");
    GotoXY(1, 2);
    WriteScreen("\xBA");
    GotoXY(6, 2);
    WriteScreen("\xBA");
    GotoXY(1, 3);
    WriteScreen("\xC8\xCD\xCD\xCD\xCD\xBC");
    Window(11, 3, 14, 3);
    TextColor(14);
    WriteScreen("Hi");
    TextBackground(7);
    TextColor(0x80 | 4); // blink bit: bright background
    WriteScreen("!");
    EXPECT_EQ(output, "\x1b[2;10H"
                      "\x1b[37;44m\u2554\u2550\u2550\u2550\u2550\u2557" // after the frame's top
                      "\x1b[3;10H"
                      "\u2551"
                      "\x1b[3;15H"
                      "\u2551"
                      "\x1b[4;10H"
                      "\u255A\u2550\u2550\u2550\u2550\u255D"
                      "\x1b[3;11H"
                      "\x1b[93;44mHi"
                      "\x1b[31;107m!");
    output.clear();
    DoneScreen();
    EXPECT_EQ(output, "\x1b[0m\x1b[3;14H");
}

// Without colours every cell is plain, and a light grey background (the answer field, the
// status row) is in reverse video; the attribute is only sent again when it changes.
TEST_F(ScreenTest, TerminalWithoutColoursDrawsPlainAndReverse) {
    InitScreenWithBackEnd(1, std::make_unique<TerminalBackEnd>(
                                 [this](std::string_view s) { output.append(s); }, false));
    output.clear();
    SetTextAttr(0x3E); // yellow on cyan
    WriteScreen("a");
    SetTextAttr(0x1F);
    WriteScreen("b");
    SetTextAttr(0x70); // black on light grey
    WriteScreen("c");
    SetTextAttr(0xF4); // the blink bit on light grey
    WriteScreen("d");
    EXPECT_EQ(output, "\x1b[0ma\x1b[0mb\x1b[0;7mc\x1b[0;7md");
    EXPECT_EQ(TerminalBackEnd::PlainSgrOf(0x07), "\x1b[0m");
}

TEST_F(ScreenTest, TerminalStatusRowCoversTheBottomRowUntilCleared) {
    StartWith<TerminalBackEnd>(3);
    Window(1, 3, 80, 3);
    WriteScreen("below");
    Window(1, 1, 80, 2);
    WriteScreen("top");
    output.clear();
    ASSERT_TRUE(StatusRowAvailable());
    ShowStatusRow("NL\\MAIN.PRG \xDB");
    EXPECT_EQ(output,
              "\x1b[3;1H\x1b[30;47mNL\\MAIN.PRG \u2588" + std::string(67, ' ') + "\x1b[1;4H");
    EXPECT_EQ(RowText(3, 1, 6), "below "); // the cells keep what the program wrote
    // Text written on the bottom row meanwhile goes into the cells, not over the row.
    output.clear();
    Window(1, 3, 80, 3);
    GotoXY(6, 1);
    WriteScreen("!");
    EXPECT_EQ(output, "\x1b[3;1H\x1b[3;6H\x1b[3;7H"); // only the cursor moves
    output.clear();
    ClearStatusRow();
    EXPECT_EQ(output, "\x1b[3;1H\x1b[37;40mbelow!" + std::string(74, ' ') + "\x1b[3;7H");
    output.clear();
    ClearStatusRow(); // nothing shown: nothing to do
    EXPECT_EQ(output, "");
}

TEST_F(ScreenTest, TerminalEndClearsTheStatusRow) {
    StartWith<TerminalBackEnd>(2);
    ShowStatusRow("busy");
    output.clear();
    DoneScreen();
    EXPECT_EQ(output, "\x1b[2;1H\x1b[37;40m" + std::string(80, ' ') + "\x1b[1;1H\x1b[0m\x1b[1;1H");
}

TEST_F(ScreenTest, OnlyTheTerminalShowsAStatusRow) {
    EXPECT_FALSE(StatusRowAvailable()); // cells only
    StartWith<TranscriptBackEnd>(25);
    EXPECT_FALSE(StatusRowAvailable());
    WriteScreen("line\r\n");
    ShowStatusRow("busy");
    ClearStatusRow();
    DoneScreen();
    EXPECT_EQ(output, "line\n");
}

TEST(TerminalBackEndTest, SgrColours) {
    struct Case {
        uint8_t attr;
        const char* sgr;
    } cases[] = {
        {0x07, "\x1b[37;40m"},  {0x0F, "\x1b[97;40m"},  {0x1F, "\x1b[97;44m"},
        {0x70, "\x1b[30;47m"},  {0x4E, "\x1b[93;41m"},  {0x36, "\x1b[33;46m"},
        {0x98, "\x1b[90;104m"}, {0xF0, "\x1b[30;107m"}, {0x25, "\x1b[35;42m"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TerminalBackEnd::SgrOf(c.attr), c.sgr) << int(c.attr);
}

TEST_F(ScreenTest, ConsoleOutputWritesAtTheCursor) {
    StartWith<TranscriptBackEnd>(25);
    TextDevice& out = ConsoleOutput();
    ASSERT_EQ(out.Mode(), TextMode::Output);
    out.Write("Line ", 1, ':');
    EXPECT_EQ(output, "Line 1:"); // each write call reaches the screen at once
    out.WriteLn(Width(42, 5));
    EXPECT_EQ(RowText(1, 1, 12), "Line 1:   42");
    EXPECT_EQ(WhereY(), 2);
    EXPECT_EQ(output, "Line 1:   42\n");
}

TEST_F(ScreenTest, ConsoleInputReadsLinesFromTheKeyboard) {
    StartWith<TranscriptBackEnd>(25);
    SetKeyboardInput("first\r\nsec\bcond\nlast");
    TextDevice& in = ConsoleInput();
    ASSERT_EQ(in.Mode(), TextMode::Input);
    EXPECT_EQ(in.ReadLn(), "first");
    EXPECT_EQ(in.ReadLn(), "second");
    EXPECT_EQ(in.ReadLn(), "last");
    EXPECT_EQ(in.ReadLn(), "");                     // at the end of input every line is empty
    EXPECT_EQ(output, "first\nsec cond\nlast\n\n"); // the echo
    EXPECT_FALSE(in.Eof());
    EXPECT_EQ(RowText(2, 1, 8), "second  ");
}

// The real terminal: this test binary runs its disabled Child test in a tmux pane of 80x25
// (KEM_SCREEN_CHILD names a scratch directory), which draws there and reads keys typed.

using testsupport::ReadFile;
using testsupport::WriteFile;

// Up to 30 s: a child in a tmux pane on a loaded machine (the whole suite in parallel beside
// other work) has been seen to take more than 10 s to answer.
bool WaitForFile(const std::filesystem::path& path) {
    for (int i = 0; i < 600; ++i) {
        if (std::filesystem::exists(path))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

int RunTerminalChild(const std::filesystem::path& dir) {
    termios before{}, after{};
    tcgetattr(STDIN_FILENO, &before);
    InitProcess();
    InstallBreakHandlers();
    InitScreen();
    InitKeyboard();
    std::string result = ScreenBackEndKind() == BackEndKind::Terminal ? "terminal" : "other";
    result += " rows " + std::to_string(ScreenRows()) + "\n";
    ClrScr();
    WriteScreen("KEM : Veldrak Installation Tool, v 1.19");
    SetTextAttr(0x1F);
    Window(10, 3, 21, 6);
    WriteScreen("\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB");
    GotoXY(1, 2);
    WriteScreen("\xBA         \xBA");
    GotoXY(1, 3);
    WriteScreen("\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC");
    Window(11, 4, 19, 4);
    TextColor(14);
    WriteScreen("Gr\x81\xE1"
                "e");
    TextBackground(7);
    TextColor(0x80 | 4);
    WriteScreen("!");
    Window(1, 1, 80, 25);
    SetTextAttr(0x07);
    GotoXY(1, 10);
    WriteFile(dir / "ready", "");
    std::string keys;
    for (char k; (k = ReadKey()) != '\r';)
        keys += std::to_string(static_cast<unsigned char>(k)) + " ";
    result += "keys " + keys + "\n";
    WriteScreen("Line: ");
    result += "line [" + ReadKeyLine() + "]\n";
    WriteFile(dir / "waiting", "");
    try {
        ReadKey();
        result += "no break\n";
    } catch (const RunErrorException& e) {
        result += "break " + std::to_string(e.Code) + "\n";
    }
    WriteScreen("End");
    DoneScreen();
    DoneKeyboard();
    tcgetattr(STDIN_FILENO, &after);
    bool same = before.c_lflag == after.c_lflag && before.c_iflag == after.c_iflag;
    result += same ? "modes restored\n" : "modes changed\n";
    WriteFile(dir / "result.tmp", result);
    std::filesystem::rename(dir / "result.tmp", dir / "result");
    return 0;
}

// In a pane of KEM_SCREEN_SIZE: the back end chosen at start-up and its rows.
int RunBackEndChoiceChild(const std::filesystem::path& dir) {
    InitScreen();
    std::string kind = ScreenBackEndKind() == BackEndKind::Terminal     ? "terminal"
                       : ScreenBackEndKind() == BackEndKind::Transcript ? "transcript"
                                                                        : "none";
    std::string result = kind + " " + std::to_string(ScreenRows()) + "\n";
    DoneScreen();
    WriteFile(dir / "result.tmp", result);
    std::filesystem::rename(dir / "result.tmp", dir / "result");
    return 0;
}

// In the pane: a status row over the bottom row, as wide as the screen, then cleared.
int RunStatusRowChild(const std::filesystem::path& dir) {
    InitProcess();
    InitScreen();
    InitKeyboard();
    WriteScreen("KEM : Veldrak Installation Tool, v 1.19");
    Window(1, 25, 80, 25);
    WriteScreen("bottom row");
    Window(1, 1, 80, 25);
    GotoXY(1, 5);
    ShowStatusRow("NL\\BIG.DAT  1536/4096 KB  37%" + std::string(49, '.') + "\xDB");
    WriteFile(dir / "shown", "");
    ReadKey();
    ClearStatusRow();
    WriteFile(dir / "cleared", "");
    ReadKey();
    DoneScreen();
    DoneKeyboard();
    WriteFile(dir / "result", "");
    return 0;
}

TEST(TerminalUnderTmux, DISABLED_StatusRowChild) {
    const char* dir = std::getenv("KEM_SCREEN_CHILD");
    if (!dir)
        GTEST_SKIP();
    std::_Exit(RunStatusRowChild(dir));
}

// The program in the pane; it ends the process itself, so that nothing more is printed.
TEST(TerminalUnderTmux, DISABLED_Child) {
    const char* dir = std::getenv("KEM_SCREEN_CHILD");
    if (!dir)
        GTEST_SKIP();
    std::_Exit(RunTerminalChild(dir));
}

TEST(TerminalUnderTmux, DISABLED_BackEndChoiceChild) {
    const char* dir = std::getenv("KEM_SCREEN_CHILD");
    if (!dir)
        GTEST_SKIP();
    std::_Exit(RunBackEndChoiceChild(dir));
}

// A tmux server of its own, with its socket in a fresh scratch directory; both go at the end.
class TmuxPane {
  public:
    TmuxPane() : dir_(testsupport::MakeScratchDir("screen")) { socket_ = (dir_ / "tmux").string(); }
    ~TmuxPane() {
        Tmux("kill-server");
        testsupport::RemoveScratchDir(dir_);
    }
    const std::filesystem::path& Dir() const { return dir_; }
    // Starts this test program in a new pane of the size, running the disabled test
    // TerminalUnderTmux.DISABLED_<child> with KEM_SCREEN_CHILD naming the directory; tmux's
    // exit code.
    int StartChild(const std::string& child, int columns = 80, int rows = 25) {
        const std::string self = std::filesystem::read_symlink("/proc/self/exe");
        return Tmux("new-session -d -x " + std::to_string(columns) + " -y " + std::to_string(rows) +
                    " 'KEM_SCREEN_CHILD=" + dir_.string() + " " + self +
                    " --gtest_also_run_disabled_tests"
                    " --gtest_filter=TerminalUnderTmux.DISABLED_" +
                    child + "; sleep 30'");
    }
    int Tmux(const std::string& args) {
        return std::system(("tmux -S " + socket_ + " " + args + " >/dev/null 2>&1").c_str());
    }
    std::string Output(const std::string& args) {
        std::string out;
        FILE* p = popen(("tmux -S " + socket_ + " " + args).c_str(), "r");
        if (!p)
            return out;
        char buf[4096];
        for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;)
            out.append(buf, n);
        pclose(p);
        return out;
    }

  private:
    std::filesystem::path dir_;
    std::string socket_;
};

// Why the tests that drive a tmux pane cannot run here, or null where they can.
const char* WhyNoTmuxTest() {
    if (std::getenv("KEM_SCREEN_CHILD"))
        return "already the program in the pane";
    if (std::system("tmux -V >/dev/null 2>&1") != 0)
        return "tmux is not installed";
    return nullptr;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream s(text);
    for (std::string line; std::getline(s, line);)
        lines.push_back(line);
    return lines;
}

TEST(TerminalUnderTmux, DrawsReadsKeysAndRestores) {
    if (const char* why = WhyNoTmuxTest())
        GTEST_SKIP() << why;
    TmuxPane pane;
    const std::filesystem::path& dir = pane.Dir();
    ASSERT_FALSE(dir.empty());
    ASSERT_EQ(pane.StartChild("Child"), 0);
    ASSERT_TRUE(WaitForFile(dir / "ready"));
    pane.Tmux("send-keys Up F1 F5 Home End PageDown DC IC F12 x Enter");
    pane.Tmux("send-keys a b BSpace c Enter");
    ASSERT_TRUE(WaitForFile(dir / "waiting"));
    pane.Tmux("send-keys C-c");
    ASSERT_TRUE(WaitForFile(dir / "result"));
    EXPECT_EQ(ReadFile(dir / "result"), "terminal rows 25\n"
                                        "keys 0 72 0 59 0 63 0 71 0 79 0 81 0 83 0 82 0 134 120 \n"
                                        "line [ac]\n"
                                        "break 255\n"
                                        "modes restored\n");
    std::vector<std::string> text = Lines(pane.Output("capture-pane -p"));
    ASSERT_GE(text.size(), 11u);
    EXPECT_EQ(text[0], "KEM : Veldrak Installation Tool, v 1.19");
    EXPECT_EQ(text[2],
              "         \u2554\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2557");
    EXPECT_EQ(text[3], "         \u2551Gr\u00FC\u00DFe!   \u2551");
    EXPECT_EQ(text[4],
              "         \u255A\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u255D");
    EXPECT_EQ(text[9], "Line: ac");
    EXPECT_EQ(text[10], "End");
    // Colours as tmux reports them: yellow on blue, then red on bright white (blink bit).
    std::string colours = pane.Output("capture-pane -p -e");
    EXPECT_NE(colours.find("\x1b[93mGr\u00FC\u00DFe\x1b[31m\x1b[107m!"), std::string::npos)
        << colours;
    EXPECT_EQ(pane.Output("display -p '#{cursor_x},#{cursor_y}'"), "3,10\n");
}

// A full-width status row neither wraps nor scrolls the screen, and clearing it shows the
// bottom row's cells again.
TEST(TerminalUnderTmux, StatusRowCoversTheBottomRowAndGoesAgain) {
    if (const char* why = WhyNoTmuxTest())
        GTEST_SKIP() << why;
    TmuxPane pane;
    const std::filesystem::path& dir = pane.Dir();
    ASSERT_FALSE(dir.empty());
    ASSERT_EQ(pane.StartChild("StatusRowChild"), 0);
    // The pane as tmux shows it once its bottom row reads `bottom` (2 seconds at most).
    auto paneWhenBottomIs = [&pane](const std::string& bottom) {
        std::vector<std::string> text;
        for (int i = 0; i < 40; ++i) {
            text = Lines(pane.Output("capture-pane -p"));
            if (text.size() == 25 && text[24] == bottom)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return text;
    };
    const std::string status = "NL\\BIG.DAT  1536/4096 KB  37%" + std::string(49, '.') + "\u2588";
    ASSERT_TRUE(WaitForFile(dir / "shown"));
    std::vector<std::string> text = paneWhenBottomIs(status);
    ASSERT_EQ(text.size(), 25u);
    EXPECT_EQ(text[0], "KEM : Veldrak Installation Tool, v 1.19");
    EXPECT_EQ(text[24], status);
    EXPECT_EQ(pane.Output("display -p '#{cursor_x},#{cursor_y}'"), "0,4\n");
    pane.Tmux("send-keys x");
    ASSERT_TRUE(WaitForFile(dir / "cleared"));
    text = paneWhenBottomIs("bottom row");
    ASSERT_EQ(text.size(), 25u);
    EXPECT_EQ(text[0], "KEM : Veldrak Installation Tool, v 1.19");
    EXPECT_EQ(text[24], "bottom row");
    pane.Tmux("send-keys x");
    EXPECT_TRUE(WaitForFile(dir / "result"));
}

TEST(TerminalUnderTmux, BackEndAndRowsFollowTheTerminalSize) {
    if (const char* why = WhyNoTmuxTest())
        GTEST_SKIP() << why;
    struct Case {
        int cols, rows;
        const char* result;
    } cases[] = {
        {80, 25, "terminal 25\n"},   {100, 40, "terminal 40\n"},  {80, 60, "terminal 50\n"},
        {79, 30, "transcript 25\n"}, {80, 24, "transcript 25\n"}, {40, 10, "transcript 25\n"},
    };
    for (const Case& c : cases) {
        TmuxPane pane;
        const std::filesystem::path& dir = pane.Dir();
        ASSERT_FALSE(dir.empty());
        ASSERT_EQ(pane.StartChild("BackEndChoiceChild", c.cols, c.rows), 0);
        ASSERT_TRUE(WaitForFile(dir / "result")) << c.cols << "x" << c.rows;
        EXPECT_EQ(ReadFile(dir / "result"), c.result) << c.cols << "x" << c.rows;
    }
}

} // namespace
} // namespace dos

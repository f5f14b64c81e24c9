/*
 * Checks the windows of the text screen cell by cell. A window records its text in a ring of lines
 * and shows it only while it is active; Redraw rebuilds the picture from that ring. Creating a
 * window puts it on top of the desktop's list and makes it current, and destroying it gives that
 * place back to the one below. The order and scope of the local windows are therefore part of each
 * test. Screen positions count from 1, and both corners belong to the window.
 */
#include "console_fixture.h"

#include <cstring>
#include <memory>
#include <string>

namespace consoletest {
namespace {

using WindowTest = ConsoleTest;

// Code page 437 frame characters.
constexpr uint8_t DTopLeft = 201, DHorizontal = 205, DTopRight = 187, DVertical = 186,
                  DBottomLeft = 200, DBottomRight = 188;
// The single-line set marks a window that is not active; the double set above marks the active
// one.
constexpr uint8_t STopLeft = 218, SHorizontal = 196, STopRight = 191, SVertical = 179,
                  SBottomLeft = 192, SBottomRight = 217;

TEST_F(WindowTest, TheDesktopCoversTheScreenAndIsItsOwnCurrentWindow) {
    Desktop& desk = TheDesktop();
    EXPECT_EQ(desk.Current(), &desk);
    EXPECT_TRUE(desk.IsActive());
    EXPECT_EQ(desk.X2, 80);
    EXPECT_EQ(desk.Y2, 25);
    EXPECT_EQ(desk.LineCount, 25);
    // The desktop ignores the request, so its text area remains the full 25 rows.
    desk.SetFramed(true);
    EXPECT_FALSE(desk.Framed);
    EXPECT_EQ(AttrAt(1, 1), 0x0F); // cleared with background 0, foreground 15
}

TEST_F(WindowTest, PiecesOfALineJoinInOneExactLengthRingLine) {
    ScreenWindow w(1, 1, 40, 5);
    w.WriteText("ab");
    // Without a line end the ring line stays open, and the next piece is joined to it instead of
    // starting a new one.
    EXPECT_TRUE(w.LineOpen);
    EXPECT_STREQ(w.RingLine(0), "ab");
    w.WriteText("cd\r\n");
    EXPECT_FALSE(w.LineOpen);
    EXPECT_EQ(w.CurrentLine, 1);
    EXPECT_STREQ(w.RingLine(0), "abcd\r\n");
    // A ring place that has not been written yet is null, not an empty string.
    EXPECT_EQ(w.RingLine(1), nullptr);
    w.Redraw();
    EXPECT_EQ(RowText(1, 1, 40), "abcd");
    EXPECT_EQ(RowText(2, 1, 40), "");
}

TEST_F(WindowTest, TheRingKeepsTheLastLinesAndRedrawsThemOldestFirst) {
    ScreenWindow w(1, 1, 40, 5);
    w.SetFramed(true);
    // Five rows less the top and bottom frame.
    EXPECT_EQ(w.LineCount, 3);
    for (const char* line : {"one\r\n", "two\r\n", "three\r\n", "four\r\n"})
        w.WriteText(line);
    w.WriteText("open");
    // With three places "four" overwrites "one" in place 0 and "open" overwrites "two" in place 1.
    // The oldest line is then in place 2, right after the current one, and Redraw starts there.
    EXPECT_STREQ(w.RingLine(0), "four\r\n");
    EXPECT_STREQ(w.RingLine(1), "open");
    EXPECT_STREQ(w.RingLine(2), "three\r\n");
    w.Redraw();
    EXPECT_EQ(RowText(2, 2, 39), "three");
    EXPECT_EQ(RowText(3, 2, 39), "four");
    EXPECT_EQ(RowText(4, 2, 39), "open");
    int column, row;
    w.GetCursor(column, row);
    // The cursor counts inside the frame: after the four letters of "open" on the third text row.
    EXPECT_EQ(column, 5);
    EXPECT_EQ(row, 3);
}

TEST_F(WindowTest, ARingLineIsCutTo255Characters) {
    ScreenWindow w(1, 1, 80, 5);
    w.WriteText(std::string(200, 'a'));
    w.WriteText(std::string(100, 'b'));
    ASSERT_NE(w.RingLine(0), nullptr);
    EXPECT_EQ(std::strlen(w.RingLine(0)), 255u);
    // The second piece gets only the 255 - 200 = 55 characters still free.
    EXPECT_EQ(std::string(w.RingLine(0)), std::string(200, 'a') + std::string(55, 'b'));
}

TEST_F(WindowTest, FramesAreDoubleWhenActiveAndSingleOtherwise) {
    ScreenWindow lower(5, 3, 20, 8);
    lower.SetFramed(true);
    lower.Redraw();
    EXPECT_EQ(CharAt(5, 3), DTopLeft);
    EXPECT_EQ(CharAt(6, 3), DHorizontal);
    EXPECT_EQ(CharAt(20, 3), DTopRight);
    EXPECT_EQ(CharAt(5, 5), DVertical);
    EXPECT_EQ(CharAt(20, 5), DVertical);
    EXPECT_EQ(CharAt(5, 8), DBottomLeft);
    EXPECT_EQ(CharAt(20, 8), DBottomRight);
    EXPECT_EQ(CharAt(21, 3), ' '); // the widened console window wrote nothing beside it
    {
        // Creating the popup is enough to redraw the other frame with single lines. The two do not
        // overlap, so these cells show the lower window itself; leaving the block makes it active
        // again.
        ScreenWindow popup(30, 10, 50, 12);
        EXPECT_FALSE(lower.IsActive());
        EXPECT_EQ(CharAt(5, 3), STopLeft);
        EXPECT_EQ(CharAt(6, 3), SHorizontal);
        EXPECT_EQ(CharAt(20, 3), STopRight);
        EXPECT_EQ(CharAt(5, 5), SVertical);
        EXPECT_EQ(CharAt(5, 8), SBottomLeft);
        EXPECT_EQ(CharAt(20, 8), SBottomRight);
    }
    EXPECT_TRUE(lower.IsActive());
    EXPECT_EQ(CharAt(5, 3), DTopLeft);
}

// Writing to the last column of a console window can wrap and scroll it. The banner still on row 1
// and the empty row 25 show that drawing the frame moved nothing.
TEST_F(WindowTest, AFrameAtTheRightEdgeIsDrawnWithoutScrolling) {
    TheDesktop().WriteText("top row\r\n");
    ScreenWindow w(1, 2, 80, 24);
    w.SetFramed(true);
    w.SetMargin(true);
    w.Redraw();
    EXPECT_EQ(RowText(1), "top row");
    EXPECT_EQ(CharAt(1, 2), DTopLeft);
    EXPECT_EQ(CharAt(80, 2), DTopRight);
    EXPECT_EQ(CharAt(80, 24), DBottomRight);
    EXPECT_EQ(RowText(25), "");
    EXPECT_EQ(w.TextWidth(), 76);
    // Rows 2 to 24 are 23, less two for the frame; the margin narrows the columns but takes no
    // rows.
    EXPECT_EQ(w.TextHeight(), 21);
    w.WriteText("x");
    // Column 1 is the frame and column 2 the margin, so text starts in column 3.
    EXPECT_EQ(CharAt(3, 3), 'x');
}

struct AreaCase {
    bool Framed, Wide;
    int Column, Row; // screen cell of the text area's first character
    int Width;       // TextWidth
};

// The window is 20 columns wide. Frame and margin each take one column on both sides, so with both
// the text is 20 - 4 = 16 wide and starts at column 12. Only the frame moves the first row down.
TEST_F(WindowTest, TheTextAreaFollowsFrameAndMargin) {
    const AreaCase cases[] = {
        {true, true, 12, 6, 16},
        {true, false, 11, 6, 18},
        {false, true, 11, 5, 18},
        {false, false, 10, 5, 20},
    };
    for (const AreaCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "framed " << c.Framed << " wide " << c.Wide);
        InitScreenWindows();
        ScreenWindow w(10, 5, 29, 10);
        w.SetFramed(c.Framed);
        w.SetMargin(c.Wide);
        w.Redraw();
        w.WriteText("Z");
        EXPECT_EQ(CharAt(c.Column, c.Row), 'Z');
        EXPECT_EQ(w.TextWidth(), c.Width);
    }
}

TEST_F(WindowTest, ColoursAndTheBlinkBit) {
    ScreenWindow w(10, 5, 30, 8);
    w.SetColors(1, 7);
    EXPECT_EQ(w.Foreground, 7);
    w.ClearArea();
    EXPECT_EQ(AttrAt(10, 5), 0x17); // light grey on blue
    // An attribute has three bits for the background, so 9 is stored as 1 plus the blink bit,
    // which is added to the foreground: 7 + 128 = 135. On the screen that gives 1 * 16 + 135 =
    // 0x97.
    w.SetColors(9, 7);
    EXPECT_EQ(w.Background, 9);
    EXPECT_EQ(w.Foreground, 135);
    w.WriteText("b");
    EXPECT_EQ(AttrAt(10, 5), 0x97); // shown as a bright background
}

TEST_F(WindowTest, ScreenCursorDoesNotCountFrameOrMargin) {
    ScreenWindow w(1, 2, 80, 24);
    w.SetFramed(true);
    w.SetMargin(true);
    w.Redraw();
    int column, row;
    w.GetScreenCursor(column, row);
    // The first text cell is really at column 3, row 3. The result is the window's corner plus the
    // position in the text, so the frame and margin are left out.
    EXPECT_EQ(column, 1);
    EXPECT_EQ(row, 2);
    w.WriteText("abc\r\nde");
    w.GetScreenCursor(column, row);
    EXPECT_EQ(column, 3);
    EXPECT_EQ(row, 3);
}

TEST_F(WindowTest, AnInactiveWindowKeepsItsCursorAndRecordsWithoutShowing) {
    // Held by pointers so that the popup can be destroyed in the middle of the test while the
    // window below lives on.
    auto back = std::make_unique<ScreenWindow>(1, 1, 40, 10);
    back->WriteText("first\r\nsec");
    auto popup = std::make_unique<ScreenWindow>(20, 3, 60, 8);
    popup->SetColors(1, 7);
    popup->SetFramed(true);
    popup->Redraw();
    int column, row;
    back->GetCursor(column, row);
    // Becoming inactive saved the position after "sec", so the rest of the line can join it later.
    EXPECT_EQ(column, 4);
    EXPECT_EQ(row, 2);
    back->WriteText("ond\r\n"); // not active: recorded only
    // Only columns 1 to 19 are read, because the popup covers the row from column 20.
    EXPECT_EQ(RowText(2, 1, 19), "sec");
    popup->WriteText("question");
    EXPECT_EQ(RowText(4, 21, 59), "question");

    popup.reset(); // the window below becomes current; the screen is rebuilt from the rings
    EXPECT_EQ(TheDesktop().Current(), back.get());
    EXPECT_TRUE(back->IsActive());
    EXPECT_EQ(RowText(1), "first");
    EXPECT_EQ(RowText(2), "second");
    EXPECT_EQ(RowText(4), "");
}

TEST_F(WindowTest, ClosingAPopupRedrawsTheDesktopAndEveryWindow) {
    TheDesktop().WriteText("desktop line\r\n");
    ScreenWindow main(1, 2, 80, 24);
    main.SetFramed(true);
    main.SetColors(3, 14);
    main.Redraw();
    main.WriteText("main line\r\n");
    {
        ScreenWindow popup(7, 10, 74, 14);
        popup.SetColors(1, 7);
        popup.SetFramed(true);
        popup.Redraw();
        EXPECT_EQ(CharAt(1, 2), STopLeft);
        EXPECT_EQ(CharAt(7, 10), DTopLeft);
        EXPECT_EQ(AttrAt(8, 11), 0x17);
        // The last window in the list is the topmost one.
        EXPECT_EQ(TheDesktop().Windows().Last(), &popup);
    }
    EXPECT_EQ(TheDesktop().Current(), &main);
    EXPECT_EQ(RowText(1), "desktop line");
    EXPECT_EQ(CharAt(1, 2), DTopLeft);
    EXPECT_EQ(RowText(3, 2, 79), "main line");
    EXPECT_EQ(CharAt(7, 10), ' ');
    // The cell had the popup's 0x17 and now has the main window's colours again: 3 * 16 + 14.
    EXPECT_EQ(AttrAt(8, 11), 0x3E);
}

// A screen shrunk by shift rows to rows: a window that follows the bottom keeps its
// distance from it (at least three rows high), any other keeps its size and moves up only
// as far as it must, never above row 1.
TEST_F(WindowTest, FittingToFewerRowsMovesTheBottomOrThePopup) {
    struct Case {
        int Y1, Y2;
        bool Follows;
        int Rows, Shift;
        int NewY1, NewY2;
    } cases[] = {
        {2, 49, true, 30, -20, 2, 29},    // the main window
        {26, 50, true, 30, -20, 26, 30},  // the lower half: never below three rows
        {2, 25, false, 30, -20, 2, 25},   // the upper half: fits as it is
        {40, 44, false, 30, -20, 26, 30}, // a popup moved up
        {10, 14, false, 30, -20, 10, 14},
        {1, 40, false, 30, -20, 1, 30}, // taller than the screen: cut
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Y1) + ".." + std::to_string(c.Y2));
        ScreenWindow w(1, 1, 80, 5);
        // The rows are set directly because the cases describe windows on a 50-row screen, while
        // the fixture's has 25.
        w.Y1 = static_cast<uint8_t>(c.Y1);
        w.Y2 = static_cast<uint8_t>(c.Y2);
        w.FollowsScreenBottom = c.Follows;
        // For 40..44 the bottom is 14 rows too low, so both ends move up by 14 to 26..30. A window
        // at 1..40 cannot move up and loses its last ten rows instead.
        w.FitToRows(c.Rows, c.Shift);
        EXPECT_EQ(w.Y1, c.NewY1);
        EXPECT_EQ(w.Y2, c.NewY2);
        // Y1 and Y2 were changed without Height, so it must be worked out anew even for a window
        // that does not move.
        EXPECT_EQ(w.Height, c.NewY2 - c.NewY1 + 1);
    }
}

// The desktop and the windows on it fitted to a shrunk screen and redrawn from their rings:
// the latest lines of the main window that fit, and its frame on the new bottom.
TEST_F(WindowTest, TheDesktopFitsAShrunkScreenAndRedrawsFromTheRings) {
    dos::InitScreenForTesting(30, dos::BackEndKind::None);
    // Must follow the change of screen, so that the desktop is built with 30 rows.
    InitScreenWindows();
    TheDesktop().WriteText("banner");
    ScreenWindow main(1, 2, 80, 29);
    main.SetFramed(true);
    main.FollowsScreenBottom = true;
    main.Redraw();
    for (int line = 1; line <= 26; ++line)
        main.WriteText("line " + std::to_string(line) + "\r\n");
    dos::InitScreenForTesting(26, dos::BackEndKind::None); // the rows a shrink leaves
    // Called after the screen has its new size, which it reads to move the bottoms up by 30 - 26 =
    // 4 rows: main ends at 25 instead of 29.
    FitDesktopToScreen();
    EXPECT_EQ(TheDesktop().Y2, 26);
    EXPECT_EQ(main.Y2, 25);
    EXPECT_EQ(RowText(1, 1, 6), "banner");
    EXPECT_EQ(CharAt(1, 25), DBottomLeft);
    EXPECT_EQ(RowText(23, 2, 8), "line 26");
    EXPECT_EQ(RowText(3, 2, 7), "line 6");
}

TEST_F(WindowTest, SelectBringsAWindowToTheTop) {
    ScreenWindow a(1, 1, 30, 10);
    ScreenWindow b(20, 5, 60, 15);
    // Window b was created last and is active, so this text is only recorded until Select draws
    // it.
    a.WriteText("text of a\r\n");
    TheDesktop().Select(&a);
    EXPECT_EQ(TheDesktop().Current(), &a);
    EXPECT_EQ(TheDesktop().Windows().Last(), &a);
    EXPECT_FALSE(b.IsActive());
    EXPECT_EQ(RowText(1, 1, 30), "text of a");
    TheDesktop().Select(&a); // already on top: nothing
    EXPECT_EQ(TheDesktop().Current(), &a);
}

TEST_F(WindowTest, ClearEmptiesTheRingAndTheArea) {
    ScreenWindow w(1, 1, 40, 5);
    w.WriteText("line\r\n");
    // Clear on the desktop acts on the current window, which is w here.
    TheDesktop().Clear();
    EXPECT_EQ(w.RingLine(0), nullptr);
    EXPECT_EQ(w.CurrentLine, 0);
    EXPECT_EQ(RowText(1), "");
}

TEST_F(WindowTest, RestoreScreenClearsTheBottomRowAndKeepsTheText) {
    TheDesktop().SetColors(0, 7);
    TheDesktop().Clear();
    TheDesktop().WriteText("banner\r\n");
    ScreenWindow main(1, 2, 80, 24);
    main.SetFramed(true);
    main.SetColors(3, 14);
    main.Redraw();
    // GotoXY counts from the corner of the console window, so that is first set to the full screen
    // to reach row 25.
    dos::Window(1, 1, 80, 25);
    dos::GotoXY(1, 25);
    dos::WriteScreen("bottom");
    TheDesktop().RestoreScreen();
    EXPECT_EQ(RowText(25), "");
    EXPECT_EQ(RowText(1), "banner");
    EXPECT_EQ(CharAt(1, 2), DTopLeft);
    EXPECT_EQ(dos::ScreenCursorX(), 1);
    // The cursor is left above the cleared bottom row, and the colours are the desktop's, not
    // those of the main window.
    EXPECT_EQ(dos::ScreenCursorY(), 24);
    EXPECT_EQ(dos::TextAttr(), 0x07);
}

} // namespace
} // namespace consoletest

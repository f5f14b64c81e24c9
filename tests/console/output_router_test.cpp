/*
 * Sends lines through the global router and compares what reaches the screen with what reaches
 * KEM.LOG. The first character of a line is a level letter: it picks the destinations and a
 * prefix, and is itself removed. A router must be assigned and opened before lines are written,
 * which OpenRouter does. Router, desktop, log-file check and disk faults are shared state, so
 * tests that loop over cases or inject faults reset what they changed.
 */
#include "console_fixture.h"

#include "platform/run_error.h"

#include <string>
#include <vector>

namespace consoletest {
namespace {

using RouterTest = ConsoleTest;

// Both destinations are compared because some letters depend on the log: "Pprogress" goes to the
// log when one is in use and to the screen otherwise.
struct LevelCase {
    const char* Line;     // written with WriteLn, level letter first
    bool WithLog;         // a log file is open
    bool LogFlag;         // the router's logging
    const char* Screen;   // row 1 of the screen afterwards
    const char* LogLines; // what the log file holds after its opening line
};

// D, E, T and W go to both places, S to the screen alone and L to the log alone. P, a blank and
// the unknown letter X use the screen only as a substitute for the log. C, 0 and 1 drop their
// text. In "lllog" just the first l is the letter, so "llog" is logged.
const LevelCase LevelCases[] = {
    {"Ddebug", false, true, "  debug", ""},
    {"Ddebug", true, true, "  debug", "  debug\r\n"},
    {"Eerror", false, true, "ERROR - error", ""},
    {"Eerror", true, true, "ERROR - error", "ERROR - error\r\n"},
    {"eerror", true, true, "ERROR - error", "ERROR - error\r\n"},
    {"Tcopy a b", true, true, "COMMAND - copy a b", "COMMAND - copy a b\r\n"},
    {"Wwarning", true, true, "WARNING - warning", "WARNING - warning\r\n"},
    {"wwarning", false, true, "WARNING - warning", ""},
    {"Sscreen", false, true, "screen", ""},
    {"Sscreen", true, true, "screen", ""},
    {"Llog", false, true, "", ""},
    {"Llog", true, true, "", "log\r\n"},
    {"lllog", true, true, "", "llog\r\n"},
    {"Pprogress", false, true, "progress", ""},
    {"Pprogress", true, true, "", "progress\r\n"},
    {" banner", false, true, "banner", ""},
    {" banner", true, true, "", "banner\r\n"},
    {"Xother", true, true, "", "other\r\n"},
    {"Xother", false, true, "other", ""},
    {"Cclear", true, true, "", ""},
    {"0zero", true, true, "", ""},
    {"1one", true, true, "", ""},
    // A control character inside a line (here ESC and BEL) is shown and logged as its number.
    {"Ea\x1b[2Jb\x07", true, true, "ERROR - a<27>[2Jb<7>", "ERROR - a<27>[2Jb<7>\r\n"},
    // With logging off an open log file is never written: every line is shown.
    {"Pprogress", true, false, "progress", ""},
    {"Eerror", true, false, "ERROR - error", ""},
    {"Llog", true, false, "", ""},
};

TEST_F(RouterTest, LevelLettersRouteToScreenAndLog) {
    for (const LevelCase& c : LevelCases) {
        SCOPED_TRACE(std::string(c.Line) + (c.WithLog ? " with log" : " without log") +
                     (c.LogFlag ? "" : ", logging off"));
        // The windows are reset too, so that the line of each case lands on row 1 again.
        InitScreenWindows();
        InitOutputRouter();
        // OpenRouter appends, so a log left by the case before would put its old lines in front of
        // the expected text.
        std::filesystem::remove(Host("KEM.LOG"));
        Router().SetLogging(c.LogFlag);
        OpenRouter(c.WithLog ? "KEM.LOG" : "");
        Router().WriteLn(c.Line);
        EXPECT_EQ(RowText(1), c.Screen);
        Router().Close();
        if (c.WithLog) {
            // The opening line is there even in the cases with logging off; the flag holds back
            // the lines written afterwards.
            EXPECT_EQ(ReadHost("KEM.LOG"), OpeningLine + c.LogLines);
        }
    }
}

// Lines for a log that opens later are kept as the log would get them, a line of several
// write calls as one; lines for the screen alone and the window letters are not.
TEST_F(RouterTest, LinesForTheLogAreKeptUntilItOpens) {
    InitScreenWindows();
    InitOutputRouter();
    Router().SetLogging(true);
    OpenRouter("");
    KeepLogLines(true);
    // Four of these seven lines are kept: S is for the screen alone, and C and 0 act on windows.
    // The T line below makes the fifth.
    for (const char* line : {"Pprogress", "Eerror", "Sscreen", "Cclear", "0zero", "Llog", "Ddebug"})
        Router().WriteLn(line);
    Router().Write("Tcopy ");
    Router().WriteLn("a b");
    KeepLogLines(false);
    // Written after keeping was switched off, so it must be absent from the list.
    Router().WriteLn("Pafter");
    EXPECT_EQ(TakeKeptLogLines(), (std::vector<std::string>{"progress", "ERROR - error", "log",
                                                            "  debug", "COMMAND - copy a b"}));
    // Taking the lines also empties the store, so a second call finds nothing.
    EXPECT_TRUE(TakeKeptLogLines().empty());
}

TEST_F(RouterTest, OnlyTheLetterLineEndMakesAnEmptyScreenLine) {
    OpenRouter();
    Router().WriteLn("Sfirst");
    // The letter is removed and the line end remains, which leaves row 2 blank and moves "third"
    // to row 3.
    Router().WriteLn("S");
    Router().WriteLn("Sthird");
    EXPECT_EQ(RowText(1), "first");
    EXPECT_EQ(RowText(2), "");
    EXPECT_EQ(RowText(3), "third");
}

TEST_F(RouterTest, ALineOfSeveralWriteCallsKeepsTheRoutingOfItsLetter) {
    OpenRouter("KEM.LOG");
    Router().Write("E");
    // This piece starts with 'C', which would clear the window if it were read as a level letter.
    // The letter is looked for only at the start of a line, so the E still applies here.
    Router().Write("Checking ", 42, " : ");
    Router().WriteLn("done");
    // The line end above finished the E line, so P is read as a new letter. With a log open it
    // stays off the screen, hence the empty row 2.
    Router().WriteLn("Pnext");
    Router().Close();
    EXPECT_EQ(RowText(1), "ERROR - Checking 42 : done");
    EXPECT_EQ(RowText(2), "");
    EXPECT_EQ(ReadHost("KEM.LOG"), OpeningLine + "ERROR - Checking 42 : done\r\nnext\r\n");
}

TEST_F(RouterTest, EveryWriteCallReachesTheLogFileAtOnce) {
    OpenRouter("KEM.LOG");
    Router().Write("PCopy file ", "A.TXT");
    // The file is read while the router still has it open, so text held back in a buffer until
    // Close or the line end would be missing here.
    EXPECT_EQ(ReadHost("KEM.LOG"), OpeningLine + "Copy file A.TXT");
    // Width(7, 3) pads the number to three columns; with the blank after "to" that makes three
    // blanks before the 7.
    Router().Write(" to ", dos::Width(7, 3));
    EXPECT_EQ(ReadHost("KEM.LOG"), OpeningLine + "Copy file A.TXT to   7");
    Router().WriteLn();
    EXPECT_EQ(ReadHost("KEM.LOG"), OpeningLine + "Copy file A.TXT to   7\r\n");
}

TEST_F(RouterTest, ALongLineInOneCallGetsOnePrefix) {
    // The buffer holds 127 characters: it is emptied after the letter and 126 characters.
    // The next piece starts with 'C', which must not be taken for a level letter.
    std::string text = std::string(126, 'a') + "C" + std::string(73, 'b');
    ASSERT_EQ(text.size(), 200u);
    OpenRouter("KEM.LOG");
    Router().WriteLn("E" + text);
    Router().Close();
    EXPECT_EQ(ReadHost("KEM.LOG"), OpeningLine + "ERROR - " + text + "\r\n");
    // The desktop keeps the line whole, although it arrives in pieces and covers three screen
    // rows.
    const char* ring = TheDesktop().RingLine(0);
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(std::string(ring), "ERROR - " + text + "\r\n");
    // The prefix takes 8 of the 80 columns, so row 1 has room for 72 characters of the text. Row 2
    // holds the next 80 and row 3 the last 200 - 152 = 48.
    EXPECT_EQ(RowText(1), "ERROR - " + text.substr(0, 72));
    EXPECT_EQ(RowText(2), text.substr(72, 80));
    EXPECT_EQ(RowText(3), text.substr(152));
}

struct OpenCase {
    const char* Name;
    bool Exists;
    const char* Before;
    bool Append; // open for appending, else for writing
    std::string After;
};

// Appending to a file that exists puts a line break before the opening line, even when the file is
// empty. A new file and one opened for writing start with the opening line directly, and writing
// discards the old content.
TEST_F(RouterTest, OpeningWritesTheOpeningLine) {
    const OpenCase cases[] = {
        {"missing, append", false, "", true, OpeningLine},
        {"empty, append", true, "", true, "\r\n" + OpeningLine},
        {"old lines, append", true, "old\r\n", true, "old\r\n\r\n" + OpeningLine},
        {"old lines, write", true, "old\r\n", false, OpeningLine},
        {"missing, write", false, "", false, OpeningLine},
    };
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.Name);
        InitOutputRouter();
        Router().SetLogging(true);
        std::filesystem::remove(Host("KEM.LOG"));
        if (c.Exists)
            WriteHost("KEM.LOG", c.Before);
        // The name is given in lower case without a drive; LogName reports it in full and in
        // capitals.
        Router().AssignRouter("kem.log");
        if (c.Append)
            Router().Append();
        else
            Router().Rewrite();
        EXPECT_EQ(Router().LogName(), "C:\\KEM.LOG");
        EXPECT_TRUE(Router().HasLog());
        Router().Close();
        EXPECT_FALSE(Router().HasLog());
        EXPECT_EQ(ReadHost("KEM.LOG"), c.After);
    }
}

TEST_F(RouterTest, AppendingWithoutARegisteredCheckIsRunTimeError211) {
    // Takes away the check that the fixture's SetUp registered.
    SetLogFileCheck(nullptr);
    WriteHost("KEM.LOG", "earlier\r\n");
    Router().AssignRouter("KEM.LOG");
    try {
        Router().Append();
        FAIL() << "a router without its log-file check is not put together right";
    } catch (const dos::RunErrorException& e) {
        EXPECT_EQ(e.Code, dos::ErrAbstractCall);
    }
    EXPECT_FALSE(Router().HasLog());
    // The error comes before the file is touched: not even an opening line has been added.
    EXPECT_EQ(ReadHost("KEM.LOG"), "earlier\r\n");
}

TEST_F(RouterTest, AppendingAsksTheRegisteredCheckAndShowsItsDebugLine) {
    std::vector<std::string> asked;
    // The check runs inside Append and writes through the same router, so the router must accept
    // lines while it is still opening its log. It captures a local vector by reference and may be
    // called only while this test runs.
    SetLogFileCheck([&](std::string_view name) -> FileState {
        asked.emplace_back(name);
        Router().Write("DChecking file ", name, " : ");
        Router().WriteLn("missing");
        return FileState::Missing;
    });
    OpenRouter("KEM.LOG");
    Router().WriteLn("Lafter");
    Router().Close();
    // Exactly one entry: Append asks once, and with the full name.
    EXPECT_EQ(asked, std::vector<std::string>{"C:\\KEM.LOG"});
    // The check's line goes to the screen only: no log is attached yet.
    EXPECT_EQ(RowText(1), "  Checking file C:\\KEM.LOG : missing");
    EXPECT_EQ(ReadHost("KEM.LOG"), OpeningLine + "after\r\n");
}

TEST_F(RouterTest, OpenFailuresAreErrorCodes) {
    Router().AssignRouter("");
    // TryOpen hands the error back as a code, where Append further down raises the same kind of
    // error as an exception.
    EXPECT_EQ(Router().TryOpen(dos::OpenKind::Read), dos::ErrDeviceOpen);
    Router().AssignRouter("NODIR\\KEM.LOG");
    EXPECT_EQ(Router().TryOpen(dos::OpenKind::Append), dos::ErrPathNotFound);
    EXPECT_FALSE(Router().HasLog());
    // A failed open leaves the router closed, not half open.
    EXPECT_EQ(Router().Mode(), dos::TextMode::Closed);
    try {
        Router().Append();
        FAIL() << "a log file that cannot be created is fatal";
    } catch (const dos::RunErrorException& e) {
        EXPECT_EQ(e.Code, dos::ErrPathNotFound);
    }
}

TEST_F(RouterTest, ALogWriteErrorIsFatalAndTheReportReachesTheScreen) {
    OpenRouter("KEM.LOG");
    Router().WriteLn("Pbefore");
    // With no bytes left, the next write to the log fails.
    dos::DiskFullAfter(0);
    try {
        Router().WriteLn("Pthe disk is full");
        FAIL() << "a log write error must be fatal";
    } catch (const dos::RunErrorException& e) {
        EXPECT_EQ(e.Code, dos::ErrDiskWrite);
    }
    dos::ResetFaults();
    // The failure detaches the log. That is what lets the error report below reach the screen
    // without running into the same disk error.
    EXPECT_FALSE(Router().HasLog());
    Router().WriteLn("ERTE 101");
    // Row 1 also shows that the line that failed was not put on the screen instead.
    EXPECT_EQ(RowText(1), "ERROR - RTE 101");
    EXPECT_EQ(ReadHost("KEM.LOG"), OpeningLine + "before\r\n");
}

// Held, the failing write ends nothing: the error is kept, and the lines after it reach the
// screen.
TEST_F(RouterTest, AHeldLogWriteErrorIsKeptForTheHolder) {
    OpenRouter("KEM.LOG");
    Router().WriteLn("Pbefore");
    {
        // The hold lasts until the end of this block, and its error has to be read before that.
        LogFailureHold hold;
        dos::DiskFullAfter(0);
        Router().WriteLn("Pthe disk is full");
        // The log is gone by now, so a P line falls back to the screen. It lands on row 1 because
        // the failed line was dropped.
        Router().WriteLn("Pafter");
        dos::ResetFaults();
        EXPECT_EQ(hold.FirstError(), dos::ErrDiskWrite);
    }
    EXPECT_FALSE(Router().HasLog());
    EXPECT_EQ(RowText(1), "after");
    EXPECT_EQ(ReadHost("KEM.LOG"), OpeningLine + "before\r\n");
    // A new hold starts without an error; without one, a log write error is fatal again.
    EXPECT_EQ(LogFailureHold().FirstError(), 0);
    OpenRouter("KEM.LOG");
    dos::DiskFullAfter(0);
    EXPECT_THROW(Router().WriteLn("Pfatal"), dos::RunErrorException);
    dos::ResetFaults();
}

TEST_F(RouterTest, ClearLineClearsTheActiveWindow) {
    OpenRouter();
    Router().WriteLn("Sone");
    Router().WriteLn("Stwo");
    // The text after C is discarded, and the next line starts again at row 1.
    Router().WriteLn("Cignored");
    EXPECT_EQ(RowText(1), "");
    EXPECT_EQ(RowText(2), "");
    Router().WriteLn("Sthree");
    EXPECT_EQ(RowText(1), "three");
}

TEST_F(RouterTest, LayoutOneIsTheFramedMainWindow) {
    OpenRouter();
    // A line with a blank as its letter goes to the screen here because no log is open. It stays
    // on row 1, above the window that starts on row 2.
    Router().WriteLn(" KEM : banner");
    Router().SetupWindows(1);
    ScreenWindow* main = RouterWindow0();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(RouterWindow1(), nullptr);
    EXPECT_EQ(TheDesktop().Current(), main);
    // 80 columns less two for the frame and two for the margin.
    EXPECT_EQ(main->TextWidth(), 76);
    EXPECT_EQ(RowText(1), "KEM : banner");
    EXPECT_EQ(CharAt(1, 2), 201);
    EXPECT_EQ(CharAt(80, 2), 187);
    EXPECT_EQ(CharAt(1, 24), 200);
    EXPECT_EQ(CharAt(80, 24), 188);
    // Background 3 and foreground 14: 3 * 16 + 14 = 0x3E.
    EXPECT_EQ(AttrAt(40, 2), 0x3E);
    EXPECT_EQ(RowText(25), "");
    Router().WriteLn("Sinside");
    EXPECT_EQ(RowText(3, 3, 78), "inside");
    // A '1' line with layout 1 only discards its text.
    Router().WriteLn("1ignored");
    EXPECT_EQ(TheDesktop().Current(), main);
    EXPECT_EQ(RowText(4, 2, 79), "");
}

TEST_F(RouterTest, LayoutTwoAndTheWindowSelectingLetters) {
    OpenRouter("KEM.LOG");
    Router().SetupWindows(2);
    ScreenWindow* upper = RouterWindow0();
    ScreenWindow* lower = RouterWindow1();
    ASSERT_NE(upper, nullptr);
    ASSERT_NE(lower, nullptr);
    EXPECT_EQ(TheDesktop().Current(), upper);
    EXPECT_EQ(CharAt(1, 2), 201);  // active: double
    EXPECT_EQ(CharAt(1, 13), 218); // the other: single
    Router().WriteLn("Supper text");
    // A bare window letter selects the window and writes nothing. Selecting also swaps the frames,
    // so the double one marks the window that takes the next S line.
    Router().WriteLn("1");
    EXPECT_EQ(TheDesktop().Current(), lower);
    EXPECT_EQ(CharAt(1, 13), 201);
    EXPECT_EQ(CharAt(1, 2), 218);
    Router().WriteLn("Slower text");
    Router().WriteLn("0zero");
    EXPECT_EQ(TheDesktop().Current(), upper);
    EXPECT_EQ(RowText(3, 2, 78), "upper text");
    EXPECT_EQ(RowText(14, 2, 78), "lower text");
    Router().Close();
    // S, 0 and 1 lines leave nothing in the log.
    EXPECT_EQ(ReadHost("KEM.LOG"), OpeningLine);
}

TEST_F(RouterTest, AnUnknownLayoutIsFatalError201) {
    OpenRouter();
    try {
        Router().SetupWindows(3);
        FAIL();
    } catch (const dos::RunErrorException& e) {
        EXPECT_EQ(e.Code, dos::ErrInternal);
    }
}

} // namespace
} // namespace consoletest

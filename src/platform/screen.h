// The virtual 80-column text screen, as in video memory: cells of a CP437 character and a
// colour attribute, a text window, a cursor and the current colours. Writing wraps at the
// window's right edge and scrolls at its bottom. A back end shows it: on a terminal with
// ANSI escapes (CP437 as UTF-8), or as a plain transcript of the text written (standard
// output not a terminal), or nowhere (tests read the cells).
#pragma once
#include <cstdint>
#include <memory>
#include <string_view>

namespace dos {

struct ScreenCell {
    uint8_t Char = ' ';
    uint8_t Attr = 0x07;
    bool operator==(const ScreenCell&) const = default;
};

class ScreenBackEnd; // screen_backend.h

enum class BackEndKind { None, Transcript, Terminal };

// The size of the terminal on standard output, as last measured (0 x 0: none).
struct TerminalSize {
    int Cols = 0;
    int Rows = 0;
};

// What the screen made of the terminal, at start-up or when measured again.
enum class TerminalFit {
    NoTerminal, // the transcript, and no terminal to measure (or TERM=dumb)
    Drawn,      // the terminal back end: drawn in full (again)
    Resized,    // fewer rows than before: the screen shrank to them and must be redrawn
    TooSmall,   // a terminal below 80x25: the transcript (from now on)
};

// Chooses the back end at start-up: terminal when standard output is a terminal of at
// least 80x25 (rows limited to 25 ... 50) and TERM is not "dumb", otherwise transcript with
// 25 rows. NO_COLOR (set and not empty) draws without colours.
TerminalFit InitScreen();
// After a stop or a resize of the terminal: measured again. At least the screen's rows:
// drawn in full again; fewer (still 25 or more): the screen shrinks to them, its cells kept
// as far as they fit, and the caller redraws it; below 80x25: the terminal's colours back
// to plain, the terminal cleared and the transcript from then on. Nothing on a transcript.
TerminalFit FitScreenToTerminal();
TerminalSize MeasuredTerminal();
// The plain transcript on standard output, whatever standard output is: for output that
// is a report rather than a screen.
void InitTranscriptScreen();
// Tests: a screen of the given rows with the given back end (None: cells only).
void InitScreenForTesting(int rows, BackEndKind kind);
void InitScreenWithBackEnd(int rows, std::unique_ptr<ScreenBackEnd> backEnd);
// Restores the terminal's modes, colours and cursor (on every way out).
void DoneScreen();
// While the process is stopped (Ctrl-Z): the terminal's colours back to plain before
// (async-signal-safe), the whole screen drawn again after.
void SuspendScreen();
void RepaintScreen();
BackEndKind ScreenBackEndKind();

int ScreenCols(); // 80
int ScreenRows();

// Text window in screen coordinates (from 1); cursor positions are relative to it.
void Window(int x1, int y1, int x2, int y2);
void GotoXY(int x, int y);
int WhereX();
int WhereY();
// The cursor in screen coordinates (from 1), for the back ends.
int ScreenCursorX();
int ScreenCursorY();
void ClrScr();
void ClrEol();
void TextColor(uint8_t colour);      // low four bits and the blink bit (128)
void TextBackground(uint8_t colour); // low three bits
uint8_t TextAttr();
void SetTextAttr(uint8_t attr);

// Writes CP437 text at the cursor: CR to column 1, LF one row down (scrolling at the
// bottom), BS one column left, BEL ignored, other characters stored with TextAttr.
void WriteScreen(std::string_view text);

// Text only the transcript shows, in the active window's line: what the screen shows by
// drawing in place (an answer changed over the old one) said in words.
void WriteTranscriptNote(std::string_view text);

// Video memory, for tests and the back ends. Outside the screen: a blank cell.
const ScreenCell& CellAt(int x, int y);

// The status row: a line of CP437 text (cut at 80 columns) shown over the screen's bottom
// row while long work goes on. The cells, the text windows and the transcript never see
// it; ClearStatusRow shows the bottom row's cells again. Only the terminal shows it.
bool StatusRowAvailable();
void ShowStatusRow(std::string_view text);
void ClearStatusRow();

// While one exists, text written redraws what was shown before (frames, lines replayed
// from a window's ring): it changes the cells like any text, but it is no new text, so the
// transcript does not repeat it. Nests.
class ScreenRedraw {
  public:
    ScreenRedraw();
    ~ScreenRedraw();
    ScreenRedraw(const ScreenRedraw&) = delete;
    ScreenRedraw& operator=(const ScreenRedraw&) = delete;
};

} // namespace dos

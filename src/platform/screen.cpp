#include "platform/screen.h"

#include "platform/screen_backend.h"
#include "platform/screen_terminal.h"
#include "platform/screen_transcript.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <string_view>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

namespace dos {

namespace {

constexpr int Cols = 80;
constexpr int MinRows = 25;
constexpr int MaxRows = 50;

// Video memory, the text window (screen coordinates, inclusive), the cursor (screen
// coordinates) and the colours, with the back end that shows them.
struct Screen {
    int Rows = MinRows;
    std::vector<ScreenCell> Cells = std::vector<ScreenCell>(Cols * MinRows);
    int X1 = 1, Y1 = 1, X2 = Cols, Y2 = MinRows;
    int CursorX = 1, CursorY = 1;
    uint8_t Attr = 0x07;
    int RedrawDepth = 0;
    TerminalSize Measured;
    BackEndKind Kind = BackEndKind::None;
    std::unique_ptr<ScreenBackEnd> BackEnd;
};

// The screen, and whether the exit hook is set: the C library holds the hook to the end of
// the process, so no reset takes that back.
struct ScreenState {
    Screen Shown;
    bool ExitHookSet = false;
};

// Defined before main runs, so destroyed after the exit hook that ends its back end (set
// while main runs). Nothing else draws at the process's end: the router's windows and the
// desktop leave their lists without a redraw when they go.
ScreenState screen;

// Rows lie one after another, so x=3, y=2 is index 82. There is no range check here: callers stay
// inside the window or, like CellAt, test first.
ScreenCell& Cell(Screen& s, int x, int y) {
    return s.Cells[(y - 1) * Cols + (x - 1)];
}

void Show(Screen& s) {
    if (s.BackEnd)
        s.BackEnd->Update();
}

// Copies from the top down, so each row is read before it is overwritten. Columns outside the
// window stay put, and a one-row window is simply blanked. The freed row takes the current
// colours.
void ScrollUp(Screen& s) {
    for (int y = s.Y1; y < s.Y2; ++y)
        for (int x = s.X1; x <= s.X2; ++x)
            Cell(s, x, y) = Cell(s, x, y + 1);
    for (int x = s.X1; x <= s.X2; ++x)
        Cell(s, x, s.Y2) = ScreenCell{' ', s.Attr};
}

void LineFeed(Screen& s) {
    if (s.CursorY < s.Y2)
        ++s.CursorY;
    else
        ScrollUp(s);
}

void PutChar(Screen& s, char c) {
    switch (c) {
    case '\r':
        s.CursorX = s.X1;
        return;
    case '\n':
        LineFeed(s);
        return;
    case '\b':
        if (s.CursorX > s.X1)
            --s.CursorX;
        return;
    case '\a':
        return;
    default:
        Cell(s, s.CursorX, s.CursorY) = ScreenCell{static_cast<uint8_t>(c), s.Attr};
        // The wrap happens at once, not at the next character: filling the last column moves the
        // cursor to the next row, and in the window's bottom right corner it scrolls.
        if (++s.CursorX > s.X2) {
            s.CursorX = s.X1;
            LineFeed(s);
        }
    }
}

void ClearRect(Screen& s, int x1, int y1, int x2, int y2) {
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x)
            Cell(s, x, y) = ScreenCell{' ', s.Attr};
}

// Ends the old back end and starts a fresh screen with the new one.
void Start(int rows, BackEndKind kind, std::unique_ptr<ScreenBackEnd> backEnd) {
    DoneScreen();
    Screen& s = screen.Shown;
    s = Screen{};
    s.Rows = std::clamp(rows, 1, MaxRows);
    s.Cells.assign(Cols * s.Rows, ScreenCell{});
    s.Y2 = s.Rows;
    s.Kind = kind;
    s.BackEnd = std::move(backEnd);
    if (s.BackEnd) {
        s.BackEnd->Begin(s.Rows);
        s.BackEnd->Update();
    }
}

// The terminal on standard output; 0 x 0 when it is none or cannot be measured.
TerminalSize MeasureTerminal() {
    if (!isatty(STDOUT_FILENO))
        return {};
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0)
        return {};
    return {size.ws_col, size.ws_row};
}

bool HoldsScreen(TerminalSize size) {
    return size.Cols >= Cols && size.Rows >= MinRows;
}

// TERM=dumb asks for no cursor moves at all: the transcript.
bool DumbTerminal() {
    const char* term = std::getenv("TERM");
    return term != nullptr && std::string_view(term) == "dumb";
}

// NO_COLOR, when set to any text but the empty one, asks for no colours.
bool ColoursWanted() {
    const char* noColour = std::getenv("NO_COLOR");
    return noColour == nullptr || *noColour == '\0';
}

// The terminal shrank below 80x25: what it shows is past repair, so it is cleared, and the
// text goes on as the transcript; the cells stay as they are.
void LeaveForTranscript(Screen& s) {
    s.BackEnd->End();
    WriteStandardOutput("\x1b[H\x1b[2J");
    s.BackEnd = std::make_unique<TranscriptBackEnd>(WriteStandardOutput);
    s.Kind = BackEndKind::Transcript;
}

// Fewer rows: the cells of the rows that remain kept, window and cursor kept within them,
// and the terminal drawn from them; the caller lays its windows out anew.
void ShrinkTo(Screen& s, int rows) {
    s.Rows = rows;
    s.Cells.resize(static_cast<size_t>(Cols * rows));
    s.Y2 = std::min(s.Y2, rows);
    s.Y1 = std::min(s.Y1, s.Y2);
    s.CursorY = std::min(s.CursorY, s.Y2);
    s.BackEnd->Begin(rows);
    s.BackEnd->Update();
}

void DoneScreenAtExit() {
    DoneScreen();
}

} // namespace

void WriteStandardOutput(std::string_view bytes) {
    while (!bytes.empty()) {
        // write may take only part of the bytes, so the loop drops what was taken and goes on with
        // the rest.
        ssize_t n = write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) { // a non-blocking descriptor: wait until it drains
            pollfd fd{STDOUT_FILENO, POLLOUT, 0};
            // If the descriptor does not drain within a second, control falls through to the
            // return below and the remaining bytes are dropped.
            if (poll(&fd, 1, 1000) > 0)
                continue;
        }
        if (n <= 0)
            return; // a screen that cannot be shown is no reason to stop
        bytes.remove_prefix(static_cast<size_t>(n));
    }
}

TerminalFit InitScreen() {
    if (!screen.ExitHookSet) {
        screen.ExitHookSet = true;
        std::atexit(DoneScreenAtExit); // the terminal is restored however the program ends
        // A reader of the transcript that goes away must not end the program in the
        // middle of an installation: the output is lost, the installation goes on.
        std::signal(SIGPIPE, SIG_IGN);
    }
    const TerminalSize size = MeasureTerminal();
    const bool terminal = size.Cols > 0 && !DumbTerminal();
    if (terminal && HoldsScreen(size))
        Start(std::min(size.Rows, MaxRows), BackEndKind::Terminal,
              std::make_unique<TerminalBackEnd>(WriteStandardOutput, ColoursWanted()));
    else
        Start(MinRows, BackEndKind::Transcript,
              std::make_unique<TranscriptBackEnd>(WriteStandardOutput));
    screen.Shown.Measured = size;
    if (!terminal)
        return TerminalFit::NoTerminal;
    return HoldsScreen(size) ? TerminalFit::Drawn : TerminalFit::TooSmall;
}

TerminalFit FitScreenToTerminal() {
    Screen& s = screen.Shown;
    if (s.Kind != BackEndKind::Terminal)
        return TerminalFit::NoTerminal;
    const TerminalSize size = MeasureTerminal();
    if (size.Cols == 0) { // not measured: drawn again as it was
        s.BackEnd->Repaint();
        return TerminalFit::Drawn;
    }
    s.Measured = size;
    if (!HoldsScreen(size)) {
        LeaveForTranscript(s);
        return TerminalFit::TooSmall;
    }
    if (size.Rows >= s.Rows) {
        s.BackEnd->Repaint();
        return TerminalFit::Drawn;
    }
    ShrinkTo(s, size.Rows);
    return TerminalFit::Resized;
}

TerminalSize MeasuredTerminal() {
    return screen.Shown.Measured;
}

void InitTranscriptScreen() {
    InitScreenForTesting(25, BackEndKind::Transcript);
}

void InitScreenForTesting(int rows, BackEndKind kind) {
    std::unique_ptr<ScreenBackEnd> backEnd;
    if (kind == BackEndKind::Terminal)
        backEnd = std::make_unique<TerminalBackEnd>(WriteStandardOutput);
    else if (kind == BackEndKind::Transcript)
        backEnd = std::make_unique<TranscriptBackEnd>(WriteStandardOutput);
    Start(rows, kind, std::move(backEnd));
}

void InitScreenWithBackEnd(int rows, std::unique_ptr<ScreenBackEnd> backEnd) {
    // The kind follows the object's real type. Any other back end, or a null one, stays None, so
    // SuspendScreen writes nothing for it.
    BackEndKind kind = BackEndKind::None;
    if (dynamic_cast<TerminalBackEnd*>(backEnd.get()))
        kind = BackEndKind::Terminal;
    else if (dynamic_cast<TranscriptBackEnd*>(backEnd.get()))
        kind = BackEndKind::Transcript;
    Start(rows, kind, std::move(backEnd));
}

void DoneScreen() {
    Screen& s = screen.Shown;
    if (!s.BackEnd)
        return;
    auto backEnd = std::move(s.BackEnd);
    s.Kind = BackEndKind::None;
    backEnd->End();
}

void SuspendScreen() {
    static constexpr char Plain[] = "\x1b[0m";
    if (screen.Shown.Kind == BackEndKind::Terminal)
        (void)!write(STDOUT_FILENO, Plain, sizeof Plain - 1);
}

void RepaintScreen() {
    Screen& s = screen.Shown;
    if (s.BackEnd)
        s.BackEnd->Repaint();
}

BackEndKind ScreenBackEndKind() {
    return screen.Shown.Kind;
}

int ScreenCols() {
    return Cols;
}
int ScreenRows() {
    return screen.Shown.Rows;
}

void Window(int x1, int y1, int x2, int y2) {
    Screen& s = screen.Shown;
    if (x1 < 1 || y1 < 1 || x1 > x2 || y1 > y2 || x2 > Cols || y2 > s.Rows)
        return; // as Crt: an impossible window is ignored
    s.X1 = x1, s.Y1 = y1, s.X2 = x2, s.Y2 = y2;
    s.CursorX = x1, s.CursorY = y1;
    Show(s);
}

void GotoXY(int x, int y) {
    Screen& s = screen.Shown;
    if (x < 1 || y < 1 || x > s.X2 - s.X1 + 1 || y > s.Y2 - s.Y1 + 1)
        return;
    s.CursorX = s.X1 + x - 1;
    s.CursorY = s.Y1 + y - 1;
    Show(s);
}

int WhereX() {
    return screen.Shown.CursorX - screen.Shown.X1 + 1;
}
int WhereY() {
    return screen.Shown.CursorY - screen.Shown.Y1 + 1;
}
int ScreenCursorX() {
    return screen.Shown.CursorX;
}
int ScreenCursorY() {
    return screen.Shown.CursorY;
}

void ClrScr() {
    Screen& s = screen.Shown;
    ClearRect(s, s.X1, s.Y1, s.X2, s.Y2);
    s.CursorX = s.X1, s.CursorY = s.Y1;
    Show(s);
}

void ClrEol() {
    Screen& s = screen.Shown;
    ClearRect(s, s.CursorX, s.CursorY, s.X2, s.CursorY);
    Show(s);
}

void TextColor(uint8_t colour) {
    Screen& s = screen.Shown;
    s.Attr = static_cast<uint8_t>((s.Attr & 0x70) | (colour & 0x8F));
}

void TextBackground(uint8_t colour) {
    Screen& s = screen.Shown;
    s.Attr = static_cast<uint8_t>((s.Attr & 0x8F) | ((colour & 0x07) << 4));
}

uint8_t TextAttr() {
    return screen.Shown.Attr;
}
void SetTextAttr(uint8_t attr) {
    screen.Shown.Attr = attr;
}

void WriteScreen(std::string_view text) {
    Screen& s = screen.Shown;
    if (text.empty())
        return;
    if (s.BackEnd && s.RedrawDepth == 0)
        s.BackEnd->TextWritten(text, s.X1, s.Y1, s.X2, s.Y2);
    for (char c : text)
        PutChar(s, c);
    Show(s);
}

void WriteTranscriptNote(std::string_view text) {
    Screen& s = screen.Shown;
    if (s.BackEnd && !text.empty()) {
        s.BackEnd->Note(text, s.X1, s.Y1, s.X2, s.Y2);
        s.BackEnd->Update();
    }
}

const ScreenCell& CellAt(int x, int y) {
    static const ScreenCell blank;
    Screen& s = screen.Shown;
    if (x < 1 || y < 1 || x > Cols || y > s.Rows)
        return blank;
    return Cell(s, x, y);
}

bool StatusRowAvailable() {
    const Screen& s = screen.Shown;
    return s.BackEnd && s.BackEnd->HasStatusRow();
}

void ShowStatusRow(std::string_view text) {
    Screen& s = screen.Shown;
    if (s.BackEnd && !text.empty())
        s.BackEnd->StatusRow(text.substr(0, Cols));
}

void ClearStatusRow() {
    Screen& s = screen.Shown;
    if (s.BackEnd)
        s.BackEnd->StatusRow({});
}

ScreenRedraw::ScreenRedraw() {
    ++screen.Shown.RedrawDepth;
}
ScreenRedraw::~ScreenRedraw() {
    if (screen.Shown.RedrawDepth > 0) // a screen started afresh meanwhile begins at 0
        --screen.Shown.RedrawDepth;
}

} // namespace dos

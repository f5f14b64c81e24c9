#include "console/screen_window.h"
#include "foundation/list_items.h"

#include "console/heap_string.h"
#include "platform/run_error.h"
#include "platform/screen.h"

#include <algorithm>
#include <string>

namespace {

// Frame characters of code page 437: top-left, horizontal, top-right, vertical,
// bottom-left, bottom-right.
struct FrameSet {
    char TopLeft, Horizontal, TopRight, Vertical, BottomLeft, BottomRight;
};
constexpr FrameSet DoubleFrame = {'\xC9', '\xCD', '\xBB', '\xBA', '\xC8', '\xBC'};
constexpr FrameSet SingleFrame = {'\xDA', '\xC4', '\xBF', '\xB3', '\xC0', '\xD9'};

constexpr size_t MaxLineLength = 255;

// The desktop, and the screen's width when it was made.
struct ScreenWindowState {
    int ScreenCols = 80;
    std::unique_ptr<Desktop> TheDesktop;
};

// Destroyed with the other file-scope objects, after the exit procedure: destroying the
// desktop only takes the windows still in its list out of it (they are the router's, which
// then go without a redraw), so it reaches neither the screen nor another unit.
ScreenWindowState screenWindows;

} // namespace

// Leaves the window out of the Desktop's list. The Desktop itself needs this form: during its
// construction TheDesktop() still finds none and would start building another.
ScreenWindow::ScreenWindow(int x1, int y1, int x2, int y2, StandAlone)
    : X1(static_cast<uint8_t>(x1)), Y1(static_cast<uint8_t>(y1)), X2(static_cast<uint8_t>(x2)),
      Y2(static_cast<uint8_t>(y2)), Width(static_cast<uint8_t>(x2 - x1 + 1)),
      Height(static_cast<uint8_t>(y2 - y1 + 1)), LineCount(Height) {
    // Framing later only lowers LineCount, so this one check keeps ring indexes inside Lines.
    if (LineCount > MaxLines)
        dos::RunError(dos::ErrInternal);
}

ScreenWindow::ScreenWindow(int x1, int y1, int x2, int y2)
    : ScreenWindow(x1, y1, x2, y2, StandAlone{}) {
    TheDesktop().InsertWindow(this);
}

ScreenWindow::~ScreenWindow() {
    FreeLines();
    // Only the Desktop's list holds windows; a desktop that went away detached them.
    if (Owner() != nullptr)
        TheDesktop().RemoveWindow(this);
}

void ScreenWindow::FitToRows(int rows, int shift) {
    int y1 = Y1, y2 = Y2;
    if (FollowsScreenBottom) {
        y2 = std::max(y2 + shift, y1 + 2);
    } else if (y2 > rows) {
        const int up = std::min(y2 - rows, y1 - 1);
        y1 -= up;
        y2 -= up;
    }
    y2 = std::min(y2, rows);
    Y1 = static_cast<uint8_t>(y1);
    Y2 = static_cast<uint8_t>(y2);
    Height = static_cast<uint8_t>(y2 - y1 + 1);
}

void ScreenWindow::FreeLines() {
    for (auto& line : Lines)
        line.reset();
}

// The index is a slot, not an age; an unused slot gives null too. The pointer lasts until that
// slot is rewritten or freed.
const char* ScreenWindow::RingLine(int index) const {
    if (index < 0 || index >= MaxLines)
        return nullptr;
    return Lines[index].get();
}

// Draws nothing. The frame costs two rows, so a window 25 rows high keeps 23 lines.
void ScreenWindow::SetFramed(bool flag) {
    Framed = flag;
    LineCount = Framed ? Height - 2 : Height;
}

void ScreenWindow::SetMargin(bool flag) {
    if (flag)
        Flags |= WideMarginFlag;
    else
        Flags &= ~WideMarginFlag;
}

void ScreenWindow::ApplyColors() const {
    dos::TextColor(Foreground);
    dos::TextBackground(Background);
}

// Must agree with TextWidth: columns 1 to 80 with frame and wide margin give 3 to 78, which is 76
// columns.
void ScreenWindow::SetTextArea() const {
    int margin = HasWideMargin() ? 1 : 0;
    if (Framed)
        dos::Window(X1 + 1 + margin, Y1 + 1, X2 - 1 - margin, Y2 - 1);
    else
        dos::Window(X1 + margin, Y1, X2 - margin, Y2);
}

void ScreenWindow::SetColors(uint8_t background, uint8_t foreground) {
    Background = background;
    Foreground = foreground;
    if (background > 7)
        Foreground = static_cast<uint8_t>(Foreground + 128);
    if (IsActive())
        ApplyColors();
}

void ScreenWindow::ClearArea() {
    dos::Window(X1, Y1, X2, Y2);
    ApplyColors();
    dos::ClrScr();
    DrawFrame();
}

void ScreenWindow::DrawFrame() {
    const FrameSet& set = IsActive() ? DoubleFrame : SingleFrame;
    if (Framed) {
        dos::ScreenRedraw redraw;
        // One column wider (or, at the right edge, one row taller), so that writing the
        // bottom-right corner neither wraps nor scrolls.
        if (X2 < screenWindows.ScreenCols)
            dos::Window(X1, Y1, X2 + 1, Y2);
        else
            dos::Window(X1, Y1, X2, Y2 + 1);
        std::string horizontal(Width > 2 ? Width - 2 : 0, set.Horizontal);
        dos::GotoXY(1, 1);
        dos::WriteScreen(std::string(1, set.TopLeft) + horizontal + set.TopRight);
        for (int row = 2; row < Height; ++row) {
            dos::GotoXY(1, row);
            dos::WriteScreen(std::string_view(&set.Vertical, 1));
            dos::GotoXY(Width, row);
            dos::WriteScreen(std::string_view(&set.Vertical, 1));
        }
        dos::GotoXY(1, Height);
        dos::WriteScreen(std::string(1, set.BottomLeft) + horizontal + set.BottomRight);
    }
    // Unframed windows too end on their text area, so that after ClearArea an unframed
    // window with a wide margin writes inside its margin as it does when activated.
    SetTextArea();
}

void ScreenWindow::GetCursor(int& column, int& row) {
    if (IsActive()) {
        column = dos::WhereX();
        row = dos::WhereY();
    } else {
        column = CursorX;
        row = CursorY;
    }
}

void ScreenWindow::GetScreenCursor(int& column, int& row) {
    GetCursor(column, row);
    column += X1 - 1;
    row += Y1 - 1;
}

void ScreenWindow::Clear() {
    FreeLines();
    CurrentLine = 0;
    LineOpen = false;
    CursorX = 1;
    CursorY = 1;
    ClearArea();
}

void ScreenWindow::Redraw() {
    ClearArea();
    dos::GotoXY(1, 1);
    if (LineCount <= 0)
        return;
    dos::ScreenRedraw redraw;
    int index = LineOpen ? (CurrentLine + 1) % LineCount : CurrentLine;
    for (int step = 0; step < LineCount; ++step) {
        if (Lines[index])
            dos::WriteScreen(Lines[index].get());
        index = (index + 1) % LineCount;
    }
}

void ScreenWindow::WriteZ(const char* text) {
    WriteText(std::string_view(text));
}

void ScreenWindow::WriteText(std::string_view text) {
    if (text.empty())
        return;
    if (IsActive())
        dos::WriteScreen(text);
    if (LineCount <= 0)
        return;
    std::string line;
    // An open line is continued in its slot: "ab" and then "c\n" are stored as one "abc\n". The
    // line end stays in the text, so Redraw adds none.
    if (LineOpen && Lines[CurrentLine])
        line = Lines[CurrentLine].get();
    Lines[CurrentLine].reset();
    line.append(text);
    if (line.size() > MaxLineLength)
        line.resize(MaxLineLength);
    Lines[CurrentLine] = HeapString(line);
    LineOpen = text.back() != '\n';
    if (!LineOpen)
        CurrentLine = static_cast<int16_t>((CurrentLine + 1) % LineCount);
}

uint8_t ScreenWindow::TextWidth() {
    int width = Width;
    if (Framed)
        width -= 2;
    if (HasWideMargin())
        width -= 2;
    return static_cast<uint8_t>(width);
}

uint8_t ScreenWindow::TextHeight() {
    return static_cast<uint8_t>(Framed ? Height - 2 : Height);
}

void ScreenWindow::Activate() {
    if (IsActive())
        return;
    // The text area comes first because the saved cursor position counts from its corner.
    SetTextArea();
    ApplyColors();
    dos::GotoXY(CursorX, CursorY);
    Flags |= ActiveFlag;
}

void ScreenWindow::Deactivate() {
    if (!IsActive())
        return;
    // The flag goes first because DrawFrame picks the single frame by it; the cursor must be saved
    // before DrawFrame moves it.
    Flags &= ~ActiveFlag;
    CursorX = static_cast<uint8_t>(dos::WhereX());
    CursorY = static_cast<uint8_t>(dos::WhereY());
    DrawFrame();
}

Desktop::Desktop(int x1, int y1, int x2, int y2)
    : ScreenWindow(x1, y1, x2, y2, StandAlone{}), current_(this) {
    FollowsScreenBottom = true;
    Activate();
}

Desktop::~Desktop() {
    // The windows are only unlinked here, so they can outlive the desktop.
    while (windows_.RemoveFirst() != nullptr) {
    }
}

void Desktop::SetFramed(bool) {
    ScreenWindow::SetFramed(false);
}

void Desktop::Clear() {
    // The qualified call runs the plain window version on the desktop instead of entering this
    // function again.
    if (current_ == this)
        ScreenWindow::Clear();
    else
        current_->Clear();
}

void Desktop::Redraw() {
    // Painting from bottom to top puts the current window above the rest and leaves the screen set
    // to its text area and colours for the next write.
    ScreenWindow::Redraw();
    for (ScreenWindow& window : Items<ScreenWindow>(windows_))
        window.Redraw();
}

void Desktop::WriteText(std::string_view text) {
    if (current_ == this)
        ScreenWindow::WriteText(text);
    else
        current_->WriteText(text);
}

void Desktop::InsertWindow(ScreenWindow* w) {
    if (w == this)
        return;
    windows_.Append(w);
    current_->Deactivate();
    current_ = w;
    w->Activate();
}

void Desktop::RemoveWindow(ScreenWindow* w) {
    if (w == this || w->Owner() != &windows_)
        return;
    windows_.Remove(w);
    if (w == current_) {
        w->Deactivate();
        ListNode* last = windows_.Last();
        current_ = last != nullptr ? static_cast<ScreenWindow*>(last) : this;
        current_->Activate();
    }
    // Needed even when the removed window was not current, to uncover what lay beneath it.
    Redraw();
}

void Desktop::Select(ScreenWindow* w) {
    // Selecting the top window again draws nothing. Otherwise the window moves to the end of the
    // list: A, B, C with A selected becomes B, C, A.
    if (w == this || w == windows_.Last() || w->Owner() != &windows_)
        return;
    windows_.Remove(w);
    current_->Deactivate();
    windows_.Append(w);
    current_ = w;
    w->Activate();
    Redraw();
}

void Desktop::RestoreScreen() {
    // Opening the full area first makes the rows below count from the top of the screen: with 25
    // rows, row 25 is blanked and the cursor ends on row 24.
    dos::Window(X1, Y1, X2, Y2);
    ApplyColors();
    dos::GotoXY(1, Y2);
    dos::ClrEol();
    dos::GotoXY(1, Y2 - 1);
}

void Desktop::FitToScreen() {
    const int rows = dos::ScreenRows();
    const int shift = rows - Y2;
    FitToRows(rows, shift);
    for (ScreenWindow& window : Items<ScreenWindow>(windows_))
        window.FitToRows(rows, shift);
    Redraw();
}

Desktop& TheDesktop() {
    if (!screenWindows.TheDesktop)
        InitScreenWindows();
    return *screenWindows.TheDesktop;
}

void InitScreenWindows() {
    screenWindows = ScreenWindowState{};
    screenWindows.ScreenCols = dos::ScreenCols();
    screenWindows.TheDesktop =
        std::make_unique<Desktop>(1, 1, screenWindows.ScreenCols, dos::ScreenRows());
    screenWindows.TheDesktop->Redraw();
}

void FitDesktopToScreen() {
    if (screenWindows.TheDesktop)
        screenWindows.TheDesktop->FitToScreen();
}

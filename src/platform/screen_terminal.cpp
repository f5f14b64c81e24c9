#include "platform/screen_terminal.h"

#include "platform/cp437.h"

#include <algorithm>

namespace dos {

namespace {

// DOS colour number (0..7) to ANSI colour number: DOS has blue at 1, ANSI red.
constexpr int AnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr uint8_t StatusAttr = 0x70; // black on grey

} // namespace

TerminalBackEnd::TerminalBackEnd(ScreenSink sink, bool colours)
    : sink_(std::move(sink)), colours_(colours) {}

std::string TerminalBackEnd::SgrOf(uint8_t attr) {
    int fg = attr & 0x0F;
    int bg = (attr >> 4) & 0x0F; // the blink bit makes the background bright
    int fgCode = (fg < 8 ? 30 : 90) + AnsiColour[fg & 7];
    int bgCode = (bg < 8 ? 40 : 100) + AnsiColour[bg & 7];
    return "\x1b[" + std::to_string(fgCode) + ";" + std::to_string(bgCode) + "m";
}

std::string TerminalBackEnd::PlainSgrOf(uint8_t attr) {
    return ((attr >> 4) & 0x07) == 0x07 ? "\x1b[0;7m" : "\x1b[0m";
}

void TerminalBackEnd::SetAttr(std::string& out, uint8_t attr) {
    if (attr == termAttr_)
        return;
    out += colours_ ? SgrOf(attr) : PlainSgrOf(attr);
    termAttr_ = attr;
}

void TerminalBackEnd::MoveTo(std::string& out, int x, int y) {
    if (x == termX_ && y == termY_)
        return;
    out += "\x1b[" + std::to_string(y) + ";" + std::to_string(x) + "H";
    termX_ = x;
    termY_ = y;
}

void TerminalBackEnd::Begin(int rows) {
    rows_ = rows;
    shown_.assign(static_cast<size_t>(80 * rows), ScreenCell{});
    known_.assign(shown_.size(), false);
    termX_ = termY_ = 1;
    termAttr_ = -1;
    statusShown_ = false;
    // Plain colours, the whole terminal cleared; the first Update draws every cell.
    sink_("\x1b[0m\x1b[H\x1b[2J");
}

void TerminalBackEnd::Update() {
    std::string out;
    const int lastRow = statusShown_ ? rows_ - 1 : rows_;
    for (int y = 1; y <= lastRow; ++y) {
        for (int x = 1; x <= 80; ++x) {
            size_t i = static_cast<size_t>((y - 1) * 80 + (x - 1));
            const ScreenCell& cell = CellAt(x, y);
            if (known_[i] && shown_[i] == cell)
                continue;
            MoveTo(out, x, y);
            SetAttr(out, cell.Attr);
            AppendUtf8(out, cell.Char);
            shown_[i] = cell;
            known_[i] = true;
            // After the last column the terminal's cursor waits to wrap: place it anew.
            termX_ = x < 80 ? x + 1 : 0;
        }
    }
    MoveTo(out, ScreenCursorX(), ScreenCursorY());
    if (!out.empty())
        sink_(out);
}

void TerminalBackEnd::Repaint() {
    Begin(rows_);
    Update();
}

void TerminalBackEnd::StatusRow(std::string_view text) {
    if (rows_ == 0)
        return;
    // The row's cells are drawn again once the status row is gone.
    std::fill(known_.end() - 80, known_.end(), false);
    if (text.empty()) {
        if (statusShown_) {
            statusShown_ = false;
            Update();
        }
        return;
    }
    statusShown_ = true;
    std::string out;
    MoveTo(out, 1, rows_);
    SetAttr(out, StatusAttr);
    for (int x = 1; x <= 80; ++x)
        AppendUtf8(out,
                   x <= static_cast<int>(text.size()) ? static_cast<uint8_t>(text[x - 1]) : ' ');
    termX_ = 0;
    MoveTo(out, ScreenCursorX(), ScreenCursorY());
    sink_(out);
}

void TerminalBackEnd::End() {
    StatusRow({});
    std::string out = "\x1b[0m";
    termAttr_ = -1;
    termX_ = 0; // always place the cursor: the shell goes on from there
    MoveTo(out, ScreenCursorX(), ScreenCursorY());
    sink_(out);
}

} // namespace dos

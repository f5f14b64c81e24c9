// The terminal back end of the virtual screen: draws the cells with ANSI escape sequences,
// CP437 as UTF-8, the 16 DOS colours as SGR colours (the blink bit as a bright
// background), or without colours. Each Update sends only the cells that changed since the last
// one, then places the cursor. A status row may cover the bottom row for a while. No alternate
// screen: what is drawn stays after the end, which restores the terminal's colours and leaves the
// cursor where the program's cursor is.
#pragma once
#include "platform/screen.h"
#include "platform/screen_backend.h"

#include <string>
#include <vector>

namespace dos {

class TerminalBackEnd : public ScreenBackEnd {
  public:
    // Without colours (NO_COLOR), every cell is plain, and one on a light grey background
    // (the answer field, the status row) is in reverse video, so that it still stands out.
    explicit TerminalBackEnd(ScreenSink sink, bool colours = true);
    void Begin(int rows) override;
    void Update() override;
    void End() override;
    void Repaint() override;
    // Drawn straight onto the terminal's bottom row in black on grey; while it shows,
    // Update leaves that row alone, and clearing it draws the row's cells again.
    bool HasStatusRow() const override { return true; }
    void StatusRow(std::string_view text) override;

    // SGR sequence of a colour attribute, e.g. "\x1b[97;44m" for 1Fh.
    static std::string SgrOf(uint8_t attr);
    // Without colours: "\x1b[0m", or "\x1b[0;7m" on a light grey background.
    static std::string PlainSgrOf(uint8_t attr);

  private:
    void MoveTo(std::string& out, int x, int y);
    void SetAttr(std::string& out, uint8_t attr);

    ScreenSink sink_;
    bool colours_;
    int rows_ = 0;
    std::vector<ScreenCell> shown_; // what the terminal shows
    std::vector<bool> known_;       // false until a cell has been drawn
    int termX_ = 0;                 // terminal cursor; 0: not known
    int termY_ = 0;
    int termAttr_ = -1; // colours set on the terminal; -1: not known
    bool statusShown_ = false;
};

} // namespace dos

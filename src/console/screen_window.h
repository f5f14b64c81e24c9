// Screen windows: rectangular text windows stacked on the 80-column screen. The Desktop
// covers the whole screen and keeps the other windows in an OrderedList, bottom to top;
// exactly one window, the Desktop's Current, is active and receives the console output.
// Every window keeps its last lines in a ring of exact-length heap strings, so the whole
// screen can be rebuilt by clearing each window and replaying its lines (after a popup
// closes). Frames use the CP437 box characters: double for the active window, single
// for the others.
#pragma once
#include "foundation/ordered_list.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

class ScreenWindow : public ListNode {
  public:
    static constexpr int MaxLines = 53;
    static constexpr uint8_t ActiveFlag = 2;
    static constexpr uint8_t WideMarginFlag = 4;

    // Init: coordinates from 1, background 0, foreground 15, unframed, cursor 1,1, an
    // empty ring of Height lines; then joins the Desktop, which makes it current and active.
    ScreenWindow(int x1, int y1, int x2, int y2);
    // Done: frees the ring lines and leaves the Desktop, which redraws the screen with the
    // window below current.
    ~ScreenWindow() override;

    virtual void SetFramed(bool flag);
    virtual void SetMargin(bool flag);
    virtual void DrawFrame();
    // Cursor relative to the text area: the console's while active, else the saved one.
    virtual void GetCursor(int& column, int& row);
    // GetCursor plus X1 - 1 and Y1 - 1 (frame and margin not counted).
    virtual void GetScreenCursor(int& column, int& row);
    virtual void Clear();
    virtual void Redraw();
    virtual void WriteZ(const char* text);
    virtual void WriteText(std::string_view text);
    virtual uint8_t TextWidth();
    virtual uint8_t TextHeight();
    virtual void Activate();
    virtual void Deactivate();

    // Stores both colours (a background above 7 sets the blink bit, 128, of the
    // foreground); applied to the console at once when the window is active.
    void SetColors(uint8_t background, uint8_t foreground);
    // Console window := the outer rectangle, colours applied, cleared, frame drawn.
    void ClearArea();

    bool IsActive() const { return (Flags & ActiveFlag) != 0; }
    bool HasWideMargin() const { return (Flags & WideMarginFlag) != 0; }
    // The ring line at an index, or nil when that slot holds none.
    const char* RingLine(int index) const;

    uint8_t X1, Y1, X2, Y2;
    uint8_t Background = 0;
    uint8_t Foreground = 15;
    bool Framed = false;
    uint8_t CursorX = 1, CursorY = 1;
    uint8_t Flags = 0;
    uint8_t Width, Height;
    int16_t LineCount;
    int16_t CurrentLine = 0;
    bool LineOpen = false;
    // Its bottom edge keeps its distance from the screen's bottom row when the screen
    // shrinks (the output windows); any other window keeps its size and moves up as far as
    // it must to stay on the screen (a popup).
    bool FollowsScreenBottom = false;

    // The screen's bottom row moved by shift rows to rows: the rectangle follows it as
    // above. The ring keeps its lines, so a redraw shows the latest that fit.
    void FitToRows(int rows, int shift);

  protected:
    struct StandAlone {};
    // The Desktop's own construction: a window that joins no desktop.
    ScreenWindow(int x1, int y1, int x2, int y2, StandAlone);

    void ApplyColors() const;
    void SetTextArea() const;
    void FreeLines();

  private:
    std::array<std::unique_ptr<char[]>, MaxLines> Lines;
};

class Desktop : public ScreenWindow {
  public:
    // Init: a window on the given rectangle that is its own current window.
    Desktop(int x1, int y1, int x2, int y2);
    // Done: every window still in the list is detached (their owners destroy them).
    ~Desktop() override;

    void SetFramed(bool flag) override; // a desktop is never framed
    void Clear() override;              // clears the current window
    void Redraw() override;             // itself, then every window bottom to top
    void WriteText(std::string_view text) override;

    // Appends w, deactivates the current window and makes w current and active.
    void InsertWindow(ScreenWindow* w);
    // Takes w out; when it was current, the top remaining window (or the Desktop)
    // becomes current. Then the whole screen is redrawn.
    void RemoveWindow(ScreenWindow* w);
    // Brings w to the top as the current window and redraws the whole screen.
    void Select(ScreenWindow* w);
    ScreenWindow* Current() const { return current_; }
    const OrderedList& Windows() const { return windows_; }
    // Full-screen text window, the desktop's colours, the bottom row cleared and the
    // cursor at column 1 of the last-but-one row: the screen as the program leaves it.
    void RestoreScreen();
    // The screen has fewer rows now: the Desktop and every window fitted to them (see
    // FitToRows), and the whole screen redrawn from the windows' rings.
    void FitToScreen();

  private:
    ScreenWindow* current_;
    OrderedList windows_;
};

// The program's desktop (created on first use when InitScreenWindows has not run).
Desktop& TheDesktop();
// Module initialisation: the Desktop on the whole screen, drawn (background 0,
// foreground 15). Recreating it detaches the windows of the previous one.
void InitScreenWindows();
// After the screen shrank: the program's desktop fitted to it and redrawn (nothing
// before there is one).
void FitDesktopToScreen();

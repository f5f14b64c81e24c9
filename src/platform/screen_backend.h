// What a back end of the virtual screen is told. The screen keeps the cells; the back
// end shows them (terminal) or writes the text as written (transcript).
#pragma once
#include <functional>
#include <string_view>

namespace dos {

class ScreenBackEnd {
  public:
    virtual ~ScreenBackEnd() = default;
    virtual void Begin(int rows) { (void)rows; }
    // Text written at the cursor in the given window, before it is stored in the cells.
    virtual void TextWritten(std::string_view text, int x1, int y1, int x2, int y2) {
        (void)text, (void)x1, (void)y1, (void)x2, (void)y2;
    }
    // Text for the transcript alone (the screen shows it otherwise).
    virtual void Note(std::string_view text, int x1, int y1, int x2, int y2) {
        (void)text, (void)x1, (void)y1, (void)x2, (void)y2;
    }
    // Cells changed: called once after every screen operation, to show the changes.
    virtual void Update() {}
    virtual void End() {}
    // The whole screen drawn again, whatever the terminal shows now (after a stop).
    virtual void Repaint() {}
    // The status row: one line shown over the bottom row of the screen, outside the cells,
    // so that no window, ring or transcript ever holds it. Only a back end that answers
    // true shows it; an empty text shows the cells of the row again.
    virtual bool HasStatusRow() const { return false; }
    virtual void StatusRow(std::string_view text) { (void)text; }
};

// Where a back end's output goes: standard output, or a string in tests.
using ScreenSink = std::function<void(std::string_view)>;
void WriteStandardOutput(std::string_view bytes);

} // namespace dos

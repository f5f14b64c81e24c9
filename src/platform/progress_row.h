// Long work shows itself: while a copy or an extraction of more than 1 MB goes on, the
// status row shows the name of the file it is for and how much of it is done, redrawn at
// most ten times a second and cleared when it ends. The file command names the file with a
// ProgressLabel; the copy loop counts its bytes with a ProgressMeter. Without a label, on
// a screen without a status row, or for 1 MB or less, the meter does nothing.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace dos {

// Names the file that the copies and extractions below it are for, until it goes out of
// scope (the name before it then holds again).
class ProgressLabel {
  public:
    explicit ProgressLabel(std::string_view name);
    ~ProgressLabel();
    ProgressLabel(const ProgressLabel&) = delete;
    ProgressLabel& operator=(const ProgressLabel&) = delete;

  private:
    std::string previous_;
};

// Counts the bytes of one copy or extraction of `total` bytes. Only one meter shows at a
// time; the row is cleared when the meter that shows it ends, however the copy ends.
class ProgressMeter {
  public:
    static constexpr int64_t MinShownSize = 1024 * 1024; // a larger total shows
    static constexpr int64_t RedrawInterval = 100;       // milliseconds between redraws

    explicit ProgressMeter(int64_t total);
    ~ProgressMeter();
    ProgressMeter(const ProgressMeter&) = delete;
    ProgressMeter& operator=(const ProgressMeter&) = delete;

    // Called once per block: a test of one flag unless the row is shown.
    void Add(size_t count) {
        if (active_)
            Advance(count);
    }

    // The row's text for `done` of `total` bytes of the named file.
    static std::string RowText(std::string_view name, int64_t done, int64_t total);

  private:
    void Advance(size_t count);
    void Draw();

    bool active_ = false;
    int64_t total_;
    int64_t done_ = 0;
    int64_t lastDraw_ = 0; // clock time of the last redraw
    std::string shown_;    // the text shown last
};

// Tests: a clock of milliseconds in place of the monotonic one, or that one again with an
// empty function.
void SetProgressClockForTesting(std::function<int64_t()> clock);

// Module initialisation (tests: reset): no file named, no meter showing, the monotonic clock.
void ResetProgressRow();

} // namespace dos

#include "platform/progress_row.h"

#include "platform/screen.h"

#include <chrono>

namespace dos {

namespace {

// The file named for the row, whether a meter shows it, and the clock.
struct ProgressState {
    std::string Label;    // empty: no file named
    bool Showing = false; // a meter shows the row
    std::function<int64_t()> Clock;
};

// Safe to destroy with the other file-scope objects: labels and meters live on the stack of
// the work they show, which has ended before main returns, and destroying a text and a
// clock function draws nothing.
ProgressState progress;

int64_t Milliseconds() {
    const ProgressState& m = progress;
    if (m.Clock)
        return m.Clock();
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

ProgressLabel::ProgressLabel(std::string_view name) : previous_(std::move(progress.Label)) {
    progress.Label = name;
}

ProgressLabel::~ProgressLabel() {
    progress.Label = std::move(previous_);
}

ProgressMeter::ProgressMeter(int64_t total) : total_(total) {
    ProgressState& m = progress;
    if (total <= MinShownSize || m.Label.empty() || m.Showing || !StatusRowAvailable())
        return;
    active_ = true;
    m.Showing = true;
    lastDraw_ = Milliseconds();
    Draw();
}

ProgressMeter::~ProgressMeter() {
    if (!active_)
        return;
    progress.Showing = false;
    ClearStatusRow();
}

std::string ProgressMeter::RowText(std::string_view name, int64_t done, int64_t total) {
    const int64_t percent = total > 0 ? done * 100 / total : 100;
    return std::string(name) + "  " + std::to_string(done / 1024) + "/" +
           std::to_string(total / 1024) + " KB  " + std::to_string(percent) + "%";
}

void ProgressMeter::Advance(size_t count) {
    done_ += static_cast<int64_t>(count);
    const int64_t now = Milliseconds();
    if (now - lastDraw_ < RedrawInterval)
        return;
    lastDraw_ = now;
    Draw();
}

void ProgressMeter::Draw() {
    std::string text = RowText(progress.Label, done_, total_);
    if (text == shown_)
        return;
    shown_ = std::move(text);
    ShowStatusRow(shown_);
}

void SetProgressClockForTesting(std::function<int64_t()> clock) {
    progress.Clock = std::move(clock);
}

void ResetProgressRow() {
    progress = ProgressState{};
}

} // namespace dos

#include "platform/progress_row.h"

#include "platform/screen.h"

#include <chrono>

namespace dos {

namespace {

// The file named for the row, whether a meter shows it, and the clock.
struct ProgressModule {
    std::string Label;    // empty: no file named
    bool Showing = false; // a meter shows the row
    std::function<int64_t()> Clock;
};

// Never destroyed, as every subsystem's module state: nothing of it may go away while the
// process ends.
ProgressModule& Module() {
    static ProgressModule* module = new ProgressModule;
    return *module;
}

int64_t Milliseconds() {
    const ProgressModule& m = Module();
    if (m.Clock)
        return m.Clock();
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

ProgressLabel::ProgressLabel(std::string_view name) : previous_(std::move(Module().Label)) {
    Module().Label = name;
}

ProgressLabel::~ProgressLabel() {
    Module().Label = std::move(previous_);
}

ProgressMeter::ProgressMeter(int64_t total) : total_(total) {
    ProgressModule& m = Module();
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
    Module().Showing = false;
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
    std::string text = RowText(Module().Label, done_, total_);
    if (text == shown_)
        return;
    shown_ = std::move(text);
    ShowStatusRow(shown_);
}

void SetProgressClockForTesting(std::function<int64_t()> clock) {
    Module().Clock = std::move(clock);
}

} // namespace dos

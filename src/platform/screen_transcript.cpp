#include "platform/screen_transcript.h"

#include "platform/cp437.h"

namespace dos {

TranscriptBackEnd::TranscriptBackEnd(ScreenSink sink) : sink_(std::move(sink)) {}

void TranscriptBackEnd::TextWritten(std::string_view text, int x1, int y1, int x2, int y2) {
    bool sameWindow = window_[0] == x1 && window_[1] == y1 && window_[2] == x2 && window_[3] == y2;
    // Compared before window_ is overwritten below; a line already ended gets no second line end.
    if (lineOpen_ && !sameWindow) {
        pending_ += '\n';
        lineOpen_ = false;
    }
    window_[0] = x1, window_[1] = y1, window_[2] = x2, window_[3] = y2;
    for (char c : text) {
        switch (c) {
        case '\n':
            pending_ += '\n';
            lineOpen_ = false;
            break;
        case '\r':
        case '\b':
        case '\a':
            break;
        default:
            AppendUtf8(pending_, static_cast<uint8_t>(c));
            lineOpen_ = true;
        }
    }
}

void TranscriptBackEnd::Note(std::string_view text, int x1, int y1, int x2, int y2) {
    TextWritten(text, x1, y1, x2, y2);
}

void TranscriptBackEnd::Update() {
    if (pending_.empty())
        return;
    sink_(pending_);
    pending_.clear();
}

void TranscriptBackEnd::End() {
    Update();
}

} // namespace dos

// The transcript back end of the virtual screen: the text the program writes, as plain
// UTF-8 in the order written. Each line end (LF) is written as LF; CR, BS and BEL, frames,
// colours, cursor moves, clearing and redraws write nothing. An unfinished line is ended
// when text is next written in another text window than the last text, which is how
// another window becoming active shows in the transcript.
#pragma once
#include "platform/screen_backend.h"

#include <string>

namespace dos {

class TranscriptBackEnd : public ScreenBackEnd {
  public:
    explicit TranscriptBackEnd(ScreenSink sink);
    void TextWritten(std::string_view text, int x1, int y1, int x2, int y2) override;
    void Note(std::string_view text, int x1, int y1, int x2, int y2) override;
    void Update() override;
    void End() override;

  private:
    ScreenSink sink_;
    std::string pending_;          // written at the next Update
    bool lineOpen_ = false;        // the last line written has no line end yet
    int window_[4] = {0, 0, 0, 0}; // text window of the last text
};

} // namespace dos

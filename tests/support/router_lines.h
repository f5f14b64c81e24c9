// Test support: the lines written through the output router, as the screen shows them. The
// screen runs on the transcript back end, whose text is kept here; ShownLine gives the
// screen form of a line written with its level letter, so that a test can expect the
// lines it wrote.
#pragma once
#include "platform/screen.h"
#include "platform/screen_transcript.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

class RouterLines {
  public:
    // Starts an offscreen screen of `rows` rows whose text is captured from now on.
    void Attach(int rows = 25) {
        text_.clear();
        dos::InitScreenWithBackEnd(rows, std::make_unique<dos::TranscriptBackEnd>(
                                             [this](std::string_view s) { text_.append(s); }));
    }

    // The complete lines written since the last call, without their line ends; an
    // unfinished line stays for the next call.
    std::vector<std::string> Take() {
        std::vector<std::string> lines;
        size_t start = 0;
        for (size_t end; (end = text_.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(text_.substr(start, end - start));
        text_.erase(0, start);
        return lines;
    }

    // Every line written since the last call, an unfinished one included.
    std::vector<std::string> TakeAll() {
        std::vector<std::string> lines = Take();
        if (!text_.empty())
            lines.push_back(text_);
        text_.clear();
        return lines;
    }

  private:
    std::string text_;
};

// A message line as the router shows it on the screen: the level letter replaced by its
// prefix (D two spaces, E "ERROR - ", T "COMMAND - ", W "WARNING - ", others nothing).
inline std::string ShownLine(std::string_view line) {
    const std::string rest(line.substr(1));
    switch (line.front()) {
    case 'D':
        return "  " + rest;
    case 'E':
        return "ERROR - " + rest;
    case 'T':
        return "COMMAND - " + rest;
    case 'W':
        return "WARNING - " + rest;
    default:
        return rest;
    }
}

inline std::vector<std::string> Shown(const std::vector<std::string>& lines) {
    std::vector<std::string> shown;
    for (const std::string& line : lines)
        shown.push_back(ShownLine(line));
    return shown;
}

} // namespace testsupport

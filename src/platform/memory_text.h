// A text input device whose characters are a text held in memory: a file read without
// a file, such as an archive member that must not be written anywhere before it is read.
#pragma once
#include "platform/text_device.h"

#include <string>

namespace dos {

class MemoryText : public TextDevice {
  public:
    static constexpr size_t BufferSize = 128;
    // The device reads `text` from its start once opened for reading; other opens give 107.
    MemoryText(std::string name, std::string text);

  protected:
    int DeviceOpen(OpenKind kind) override;
    int InOut() override; // the next piece of the text, or nothing at its end

  private:
    std::string text_;
    size_t next_ = 0;
};

} // namespace dos

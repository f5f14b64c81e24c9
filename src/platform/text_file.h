// Disk text files as text devices: lines written with CR LF; reading takes CR LF, LF or a
// lone CR as a line end and stops at a Ctrl-Z; Append drops a Ctrl-Z that ends the file.
// A full disk makes a write fail with error 101.
#pragma once
#include "platform/text_device.h"

#include <string_view>

namespace dos {

class TextFile : public TextDevice {
  public:
    explicit TextFile(size_t bufferSize = 128) : TextDevice(bufferSize) {}
    ~TextFile() override;

    void Assign(std::string_view name); // DOS name; expanded when opened

  protected:
    int DeviceOpen(OpenKind kind) override;
    int InOut() override;
    int DeviceClose() override;

  private:
    int fd_ = -1;
};

} // namespace dos

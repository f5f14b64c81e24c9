#include "platform/memory_text.h"

#include <algorithm>
#include <cstring>

namespace dos {

MemoryText::MemoryText(std::string name, std::string text)
    : TextDevice(BufferSize), text_(std::move(text)) {
    SetName(std::move(name));
}

int MemoryText::DeviceOpen(OpenKind kind) {
    next_ = 0;
    return kind == OpenKind::Read ? 0 : ErrDeviceOpen;
}

int MemoryText::InOut() {
    const size_t count = std::min(BufSize(), text_.size() - next_);
    std::memcpy(Buf(), text_.data() + next_, count);
    next_ += count;
    BufPos = 0;
    BufEnd = count;
    return 0;
}

} // namespace dos

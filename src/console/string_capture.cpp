#include "console/string_capture.h"

#include "platform/run_error.h"

#include <string>

StringCapture::StringCapture() : dos::TextDevice(BufferSize) {}

void StringCapture::AssignTarget(void* target, int16_t capacity, ReadTarget read,
                                 WriteTarget write) {
    SetMode(dos::TextMode::Closed);
    ResizeBuffer(BufferSize);
    BufPos = BufEnd = 0;
    SetName("");
    target_ = target;
    readTarget_ = read;
    writeTarget_ = write;
    capacity_ = capacity;
    clearPending_ = false;
}

int StringCapture::DeviceOpen(dos::OpenKind kind) {
    if (target_ == nullptr)
        return dos::ErrNotAssigned;
    switch (kind) {
    case dos::OpenKind::Write:
        clearPending_ = true;
        return 0;
    case dos::OpenKind::Append:
        clearPending_ = false;
        return 0;
    case dos::OpenKind::Read:
        break;
    }
    return dos::ErrDeviceOpen;
}

// A line end only marks the target for clearing; the clearing happens when the next
// buffer is emptied, so characters after a line end in the same buffer still extend the
// old text (one line per write call keeps exactly the last line).
int StringCapture::InOut() {
    if (BufPos == 0)
        return 0;
    std::string text;
    if (!clearPending_)
        text = readTarget_(target_);
    clearPending_ = false;
    for (size_t i = 0; i < BufPos; ++i) {
        char c = Buf()[i];
        if (c == '\r' || c == '\n')
            clearPending_ = true;
        else if (static_cast<int>(text.size()) < capacity_)
            text.push_back(c);
    }
    writeTarget_(target_, text);
    BufPos = 0;
    return 0;
}

int StringCapture::FlushFunc() {
    return InOut();
}

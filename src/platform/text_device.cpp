/*
 * Buffers characters between the typed read and write calls and a device's own operations. Output
 * passes through PutChar into the buffer and leaves by InOut when the buffer fills, on Flush or on
 * closing; input is refilled by InOut when PeekChar runs out. BufPos and BufEnd are shared with
 * the derived device, which must set them in InOut. A device has to be opened before use.
 */
#include "platform/text_device.h"

#include "platform/run_error.h"

#include <algorithm>

namespace dos {

namespace {
constexpr char CtrlZ = 26;
}

TextDevice::TextDevice(size_t bufferSize) : buffer_(bufferSize > 0 ? bufferSize : 1, 0) {}

int TextDevice::TryOpen(OpenKind kind) {
    if (mode_ != TextMode::Closed)
        TryClose();
    BufPos = 0;
    BufEnd = 0;
    int result = DeviceOpen(kind);
    // The mode changes only after DeviceOpen returns, so that call still sees a closed device.
    if (result == 0)
        mode_ = kind == OpenKind::Read ? TextMode::Input : TextMode::Output;
    else
        mode_ = TextMode::Closed;
    return result;
}

int TextDevice::TryClose() {
    if (mode_ == TextMode::Closed)
        return ErrNotOpen;
    int result = 0;
    if (mode_ == TextMode::Output && BufPos > 0)
        result = InOut();
    // Runs even when the last write failed, so the device is released; the first error is the one
    // returned.
    int closed = DeviceClose();
    if (result == 0)
        result = closed;
    mode_ = TextMode::Closed;
    BufPos = BufEnd = 0;
    return result;
}

void TextDevice::RequireMode(TextMode mode) {
    if (mode_ == TextMode::Closed)
        RunError(ErrNotOpen);
    if (mode_ != mode)
        RunError(mode == TextMode::Output ? ErrNotOpenForOutput : ErrNotOpenForInput);
}

void TextDevice::EmptyBuffer() {
    int result = InOut();
    // A device that failed may have left its buffer full: never store past its end.
    if (BufPos >= buffer_.size())
        BufPos = 0;
    Check(result);
}

void TextDevice::PutChar(char c) {
    RequireMode(TextMode::Output);
    if (BufPos >= buffer_.size())
        EmptyBuffer();
    buffer_[BufPos++] = c;
    // Emptying as soon as the buffer is full leaves room for the next character: with 128 bytes,
    // the 128th triggers InOut.
    if (BufPos >= buffer_.size())
        EmptyBuffer();
}

void TextDevice::PutText(std::string_view text) {
    for (char c : text)
        PutChar(c);
}

void TextDevice::PutNumber(long long value, int width) {
    std::string digits = std::to_string(value);
    // Pads on the left only: 7 in width 3 gets two blanks, while 12345 is written whole.
    for (int i = static_cast<int>(digits.size()); i < width; ++i)
        PutChar(' ');
    PutText(digits);
}

void TextDevice::EndWriteCall() {
    RequireMode(TextMode::Output);
    Check(FlushFunc());
}

void TextDevice::Flush() {
    if (mode_ != TextMode::Output)
        return;
    Check(InOut());
}

int TextDevice::PeekChar() {
    RequireMode(TextMode::Input);
    if (BufPos >= BufEnd) {
        Check(InOut());
        BufEnd = std::min(BufEnd, buffer_.size());
        if (BufPos >= BufEnd)
            return -1;
    }
    return static_cast<unsigned char>(buffer_[BufPos]);
}

bool TextDevice::Eof() {
    int c = PeekChar();
    // The Ctrl-Z is not consumed, so later reads stop at it too.
    return c < 0 || c == CtrlZ;
}

void TextDevice::SkipBlanks() {
    for (int c = PeekChar(); c == ' ' || c == '\t'; c = PeekChar())
        ++BufPos;
}

std::string TextDevice::ReadLn(size_t capacity) {
    std::string line;
    for (;;) {
        int c = PeekChar();
        if (c < 0 || c == CtrlZ)
            return line;
        ++BufPos;
        if (c == '\n')
            return line;
        if (c == '\r') {
            // PeekChar may refill the buffer here, so a CR LF split between two refills still
            // counts as one line end.
            if (PeekChar() == '\n')
                ++BufPos;
            return line;
        }
        if (line.size() < capacity)
            line.push_back(static_cast<char>(c));
    }
}

} // namespace dos

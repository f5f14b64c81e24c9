// Text devices: the base of every text file of the program. A device collects written
// characters in its buffer and hands them on through its own operations: Open, InOut
// (empty the buffer on output, refill it on input), FlushFunc (run after every write call)
// and Close. Disk text files, the output router, the string capture device and the
// command-line parameters device are kinds of it. One Write/WriteLn call is one device call:
// FlushFunc runs once at its end.
#pragma once
#include "platform/run_error.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace dos {

enum class TextMode { Closed, Input, Output };
enum class OpenKind { Read, Write, Append }; // Reset, Rewrite, Append

// A number right-aligned in a field of Width characters (Pascal's Write(n:w)).
template <class T> struct Aligned {
    T Value;
    int Width;
};
template <class T> Aligned<T> Width(T value, int width) {
    return {value, width};
}

class TextDevice {
  public:
    explicit TextDevice(size_t bufferSize = 128);
    virtual ~TextDevice() = default;
    TextDevice(const TextDevice&) = delete;
    TextDevice& operator=(const TextDevice&) = delete;

    // Opening and closing; results are error codes (0 success). The checked forms
    // (Reset, Rewrite, Append, Close) end the program with the run-time error instead.
    int TryOpen(OpenKind kind);
    int TryClose();
    void Reset() { Check(TryOpen(OpenKind::Read)); }
    void Rewrite() { Check(TryOpen(OpenKind::Write)); }
    void Append() { Check(TryOpen(OpenKind::Append)); }
    void Close() { Check(TryClose()); }

    TextMode Mode() const { return mode_; }
    const std::string& Name() const { return name_; }

    // Output. Each call: the items into the buffer (emptied through InOut whenever it is
    // full), then FlushFunc. Items: texts (anything convertible to std::string_view),
    // characters, integers, Width(n, w). An output error is a fatal run-time error.
    template <class... Items> void Write(const Items&... items) {
        (PutItem(items), ...);
        EndWriteCall();
    }
    template <class... Items> void WriteLn(const Items&... items) {
        (PutItem(items), ...);
        PutText("\r\n");
        EndWriteCall();
    }
    // Pascal's Flush: the buffer out through InOut.
    void Flush();

    // Input. ReadLn reads up to the next line end (CR LF, LF or a lone CR), keeps at most
    // capacity characters and skips the rest of the line; a Ctrl-Z ends the file. At the
    // end of the file it gives an empty line. Eof: no more characters (or a Ctrl-Z next).
    std::string ReadLn(size_t capacity = 255);
    // Skips spaces and tabs, however many, up to the next other character or line end.
    void SkipBlanks();
    bool Eof();

  protected:
    // The device's own operations.
    virtual int DeviceOpen(OpenKind kind) = 0; // sets nothing but its own state
    virtual int InOut() = 0;                   // output: write buf[0, BufPos), BufPos := 0
                                               // input: refill buf, BufPos := 0, BufEnd := n
    virtual int FlushFunc() { return 0; }      // after every write call
    virtual int DeviceClose() { return 0; }

    void SetName(std::string name) { name_ = std::move(name); }
    void SetMode(TextMode mode) { mode_ = mode; }
    void ResizeBuffer(size_t size) { buffer_.assign(size > 0 ? size : 1, 0); }

    char* Buf() { return buffer_.data(); }
    size_t BufSize() const { return buffer_.size(); }
    size_t BufPos = 0;
    size_t BufEnd = 0;

  private:
    template <class T> void PutItem(const T& item) {
        if constexpr (std::is_same_v<T, char>)
            PutChar(item);
        else if constexpr (std::is_same_v<T, bool>)
            PutText(item ? "TRUE" : "FALSE");
        else if constexpr (std::is_integral_v<T>)
            PutNumber(static_cast<long long>(item), 0);
        else if constexpr (requires {
                               item.Width;
                               item.Value;
                           })
            PutNumber(static_cast<long long>(item.Value), item.Width);
        else
            PutText(std::string_view(item));
    }
    void PutChar(char c);
    void PutText(std::string_view text);
    void PutNumber(long long value, int width);
    void EndWriteCall();
    void EmptyBuffer();              // InOut on a full output buffer; a failure is a run-time error
    void RequireMode(TextMode mode); // 103 when closed, 104/105 when open the other way
    int PeekChar();                  // next input character or -1 at the end

    std::vector<char> buffer_;
    TextMode mode_ = TextMode::Closed;
    std::string name_;
};

} // namespace dos

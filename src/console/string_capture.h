// A text output device that writes into a string instead of a file: a module writes its
// error texts with the ordinary Write/WriteLn, and its caller later looks whether the
// target holds a text and takes it. The target keeps the most recent line only: a line
// end is not stored, and the first character written after one starts a new text.
//
// The target is any BoundedString, given by reference to AssignCapture together with the
// number of characters to keep; the device remembers it through a pair of access
// functions, so one device type serves every capacity and nothing is allocated.
#pragma once
#include "foundation/bounded_string.h"
#include "platform/text_device.h"

#include <cstdint>
#include <string_view>

class StringCapture : public dos::TextDevice {
  public:
    static constexpr size_t BufferSize = 128;

    StringCapture();

    // Mode closed, an empty buffer of 128 characters, empty name; `target` receives the
    // text, at most `capacity` characters of it (never more than the string's own).
    template <size_t N> void AssignCapture(BoundedString<N>& target, int16_t capacity = N) {
        AssignTarget(
            &target, capacity,
            [](const void* t) { return static_cast<const BoundedString<N>*>(t)->View(); },
            [](void* t, std::string_view text) { *static_cast<BoundedString<N>*>(t) = text; });
    }

    // True while the target is to be emptied before the next character is stored.
    bool ClearPending() const { return clearPending_; }

  protected:
    // Write: the target is emptied at the first character written; Append: the text
    // already there is extended; Read: refused with error 107. Unassigned: error 102.
    int DeviceOpen(dos::OpenKind kind) override;
    int InOut() override;     // empties the buffer into the target
    int FlushFunc() override; // the same, after every write call
    int DeviceClose() override { return 0; }

  private:
    using ReadTarget = std::string_view (*)(const void*);
    using WriteTarget = void (*)(void*, std::string_view);
    void AssignTarget(void* target, int16_t capacity, ReadTarget read, WriteTarget write);

    void* target_ = nullptr;
    ReadTarget readTarget_ = nullptr;
    WriteTarget writeTarget_ = nullptr;
    int16_t capacity_ = 0;
    bool clearPending_ = false;
};

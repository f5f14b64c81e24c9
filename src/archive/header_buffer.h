// The bytes of one header walk, read through a buffer: a member header may be followed by a
// chain of any number of small extension headers, which then cost one read per buffer
// instead of two reads and a seek each. The buffer serves one walk only; a later walk makes
// its own, so that it sees the file as it is then.
#pragma once
#include "platform/dos_file.h"

#include <cstddef>
#include <cstdint>

class HeaderBuffer {
  public:
    static constexpr size_t Size = 4096;

    explicit HeaderBuffer(dos::DosFile& file) : File(file) {}

    // Copies the `count` bytes (at most Size) at `position` of the file; false when the file
    // ends before them. A read that refills the buffer is a safe point for a break.
    [[nodiscard]] bool Read(int64_t position, void* to, size_t count);

  private:
    dos::DosFile& File;
    int64_t Start = 0; // the file position of Bytes[0]
    size_t Length = 0; // bytes held
    uint8_t Bytes[Size];
};

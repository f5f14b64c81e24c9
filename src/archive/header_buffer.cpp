/*
 * Serves reads from held bytes, refilling from the requested position when they fall short.
 */
#include "archive/header_buffer.h"

#include "platform/process.h"
#include "platform/run_error.h"

#include <cstring>

bool HeaderBuffer::Read(int64_t position, void* to, size_t count) {
    if (position < Start ||
        position + static_cast<int64_t>(count) > Start + static_cast<int64_t>(Length)) {
        dos::CheckBreak();
        dos::Check(File.Seek(position));
        size_t done = 0;
        dos::Check(File.BlockRead(Bytes, Size, done));
        // Set before the size test, so a read that returns false still leaves Start and Length
        // matching Bytes.
        Start = position;
        Length = done;
        if (count > Length)
            return false;
    }
    std::memcpy(to, Bytes + (position - Start), count);
    return true;
}

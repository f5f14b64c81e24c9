// The bytes of one member, block by block in order, as every extraction produces them:
// `proceed()` is asked before each block (false stops the member unfinished) and
// `take(block, count)` receives each block of up to 8192 bytes. False: the compressed data
// is damaged, or proceed stopped it.
#pragma once
#include "archive/lh5_decoder.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

template <class Proceed, class Take>
bool ProduceStored(MemberInput& input, Proceed&& proceed, Take&& take) {
    while (input.BytesLeft > 0) {
        if (!proceed())
            return false;
        const size_t n = input.LoadBlock();
        take(static_cast<const uint8_t*>(input.Block), n);
    }
    return true;
}

template <class Proceed, class Take>
bool ProduceLh5(Lh5Decoder& decoder, int32_t originalSize, Proceed&& proceed, Take&& take) {
    for (int32_t left = originalSize; left > 0;) {
        if (!proceed())
            return false;
        const size_t n = std::min<size_t>(Lh5Decoder::WindowSize, static_cast<size_t>(left));
        if (!decoder.DecodeBlock(n))
            return false;
        take(decoder.Output(), n);
        left -= static_cast<int32_t>(n);
    }
    return true;
}

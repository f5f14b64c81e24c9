// The bytes of one member, block by block in order, as every extraction produces them:
// `proceed()` is asked before each block (false stops the member unfinished) and
// `take(block, count)` receives each block of up to 8192 bytes. Failure: the compressed
// data is damaged, or proceed stopped it.
#pragma once
#include "archive/crc.h"
#include "archive/lh5_decoder.h"
#include "archive/lha_archive.h"
#include "foundation/outcome.h"

#include "platform/progress_row.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <variant>

template <class Proceed, class Take>
Outcome ProduceStored(MemberInput& input, Proceed&& proceed, Take&& take) {
    while (input.BytesLeft > 0) {
        if (!proceed())
            return Outcome::Failure;
        const size_t n = input.LoadBlock();
        take(static_cast<const uint8_t*>(input.Block), n);
    }
    return Outcome::Success;
}

template <class Proceed, class Take>
Outcome ProduceLh5(Lh5Decoder& decoder, int32_t originalSize, Proceed&& proceed, Take&& take) {
    for (int32_t left = originalSize; left > 0;) {
        if (!proceed())
            return Outcome::Failure;
        const size_t n = std::min<size_t>(Lh5Decoder::WindowSize, static_cast<size_t>(left));
        if (decoder.DecodeBlock(n) == Outcome::Failure)
            return Outcome::Failure;
        take(decoder.Output(), n);
        left -= static_cast<int32_t>(n);
    }
    return Outcome::Success;
}

// The number of blocks a member of this size is produced in.
inline int32_t BlocksOf(int32_t originalSize) {
    return originalSize <= 0 ? 0 : (originalSize - 1) / int32_t{Lh5Decoder::WindowSize} + 1;
}

// What a decoder that reads at the members' own positions works in, made afresh for each.
using MemberWorkspace = std::variant<std::monostate, MemberInput, Lh5Decoder>;

// How a production at the member's position went: a read failed (its bytes were taken as
// zeros), and the file's blocks read after the last block produced (by a decoding that then
// found the data damaged).
struct ProducedAt {
    bool ReadFailed = false;
    uint32_t LoadsAfter = 0;
};

// Runs a production of the input's member, telling `take` for each block how many blocks of
// the file were read for it and whether a read has failed so far.
template <class Run, class Take>
Outcome ProduceCounted(const MemberInput& input, Run&& run, Take&& take, ProducedAt& result) {
    uint32_t counted = 0;
    const Outcome produced = run([&](const uint8_t* block, size_t n) {
        take(block, n, input.Loads - counted, input.ReadFailed);
        counted = input.Loads;
    });
    result = {input.ReadFailed, input.Loads - counted};
    return produced;
}

// The member's blocks read at its own position (ReadAt), as ProduceStored and ProduceLh5
// give them, to `take(block, count, loads, readFailed)`.
template <class Proceed, class Take>
Outcome ProduceAt(dos::DosFile& file, const MemberData& data, MemberWorkspace& space,
                  Proceed&& proceed, Take&& take, ProducedAt& result) {
    if (data.Method == PackMethod::Stored) {
        auto& input = space.emplace<MemberInput>(file, data.OriginalSize, data.Offset);
        auto run = [&](auto&& deliver) { return ProduceStored(input, proceed, deliver); };
        return ProduceCounted(input, run, take, result);
    }
    auto& decoder = space.emplace<Lh5Decoder>(file, data.PackedSize, data.Offset);
    auto run = [&](auto&& deliver) {
        return ProduceLh5(decoder, data.OriginalSize, proceed, deliver);
    };
    return ProduceCounted(decoder.DataInput(), run, take, result);
}

// An extraction's every block: folded into the CRC, handed to the writer, counted.
struct ExtractDelivery {
    LhaArchive& Archive;
    const ExtractWriter& Writer;
    uint16_t& Crc;
    dos::ProgressMeter& Progress;

    void operator()(const uint8_t* block, size_t n) const {
        LhaCrc16Update(block, static_cast<ptrdiff_t>(n), Crc);
        Writer(Archive, WriterMode::Data, block, n);
        Progress.Add(n);
    }
};

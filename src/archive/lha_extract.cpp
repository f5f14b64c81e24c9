#include "archive/crc.h"
#include "archive/lh5_decoder.h"
#include "archive/lha_archive.h"

#include "platform/process.h"
#include "platform/progress_row.h"
#include "platform/run_error.h"

#include <algorithm>
#include <memory>

namespace {

constexpr size_t OutputBlockSize = 8192;

} // namespace

// The member's bytes reach the writer in blocks of 8192 (the last one shorter), each folded
// into the CRC-16 first. Damaged compressed data ends the extraction as a CRC mismatch.
ExtractStatus LhaArchive::Extract(const ExtractWriter& writer) {
    ClearErrorText();
    if (HeaderState != HeaderStatus::Valid)
        return ExtractStatus::NoMember;
    dos::Check(ArchiveFile.Seek(int64_t{HeaderOffset} + HeaderLength));

    uint16_t crc;
    LhaCrc16Init(crc);
    writer(*this, WriterMode::Start, nullptr, 0);
    const Outcome decoded =
        Method == PackMethod::Stored ? CopyStored(writer, crc) : DecodeLh5(writer, crc);
    const bool intact = decoded == Outcome::Success && LhaCrc16Value(crc) == MemberCrc;
    writer(*this, intact ? WriterMode::Done : WriterMode::Failed, nullptr, 0);
    return intact ? ExtractStatus::Done : ExtractStatus::CrcMismatch;
}

Outcome LhaArchive::CopyStored(const ExtractWriter& writer, uint16_t& crc) {
    // A stored member's packed size is its original size.
    auto input = std::make_unique<MemberInput>(ArchiveFile, OriginalSize);
    dos::ProgressMeter progress(OriginalSize);
    while (input->BytesLeft > 0) {
        dos::CheckBreak();
        const size_t n = input->LoadBlock();
        LhaCrc16Update(input->Block, static_cast<ptrdiff_t>(n), crc);
        writer(*this, WriterMode::Data, input->Block, n);
        progress.Add(n);
    }
    return Outcome::Success;
}

Outcome LhaArchive::DecodeLh5(const ExtractWriter& writer, uint16_t& crc) {
    auto decoder = std::make_unique<Lh5Decoder>(ArchiveFile, PackedSize);
    dos::ProgressMeter progress(OriginalSize);
    for (int32_t left = OriginalSize; left > 0;) {
        dos::CheckBreak();
        const size_t n = std::min<size_t>(OutputBlockSize, static_cast<size_t>(left));
        if (decoder->DecodeBlock(n) == Outcome::Failure)
            return Outcome::Failure;
        LhaCrc16Update(decoder->Output(), static_cast<ptrdiff_t>(n), crc);
        writer(*this, WriterMode::Data, decoder->Output(), n);
        progress.Add(n);
        left -= static_cast<int32_t>(n);
    }
    return Outcome::Success;
}

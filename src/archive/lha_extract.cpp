#include "archive/crc.h"
#include "archive/extract_ahead.h"
#include "archive/lh5_decoder.h"
#include "archive/lha_archive.h"
#include "archive/member_blocks.h"

#include "platform/process.h"
#include "platform/progress_row.h"
#include "platform/run_error.h"

#include <memory>

namespace {

// Every block is a safe point for a break.
bool TakeBreak() {
    dos::CheckBreak();
    return true;
}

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
    Outcome decoded = Outcome::Failure;
    if (Ahead == nullptr || !Ahead->Serve(*this, writer, crc, decoded))
        decoded = Method == PackMethod::Stored ? CopyStored(writer, crc) : DecodeLh5(writer, crc);
    const bool intact = decoded == Outcome::Success && LhaCrc16Value(crc) == MemberCrc;
    writer(*this, intact ? WriterMode::Done : WriterMode::Failed, nullptr, 0);
    return intact ? ExtractStatus::Done : ExtractStatus::CrcMismatch;
}

MemberData LhaArchive::CurrentData() const {
    return {int64_t{HeaderOffset} + HeaderLength, PackedSize, OriginalSize, Method, MemberCrc};
}

Outcome LhaArchive::CopyStored(const ExtractWriter& writer, uint16_t& crc) {
    // A stored member's packed size is its original size.
    auto input = std::make_unique<MemberInput>(ArchiveFile, OriginalSize);
    dos::ProgressMeter progress(OriginalSize);
    return ProduceStored(*input, TakeBreak, ExtractDelivery{*this, writer, crc, progress});
}

Outcome LhaArchive::DecodeLh5(const ExtractWriter& writer, uint16_t& crc) {
    auto decoder = std::make_unique<Lh5Decoder>(ArchiveFile, PackedSize);
    dos::ProgressMeter progress(OriginalSize);
    return ProduceLh5(*decoder, OriginalSize, TakeBreak,
                      ExtractDelivery{*this, writer, crc, progress});
}

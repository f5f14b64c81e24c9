// Fuzz target: the bytes are an archive file. It is opened, walked, and every member is
// extracted (with its CRCs folded) and the first one copied out through a member source, as
// the package loop does. Any crash, sanitizer report or run-time error is a finding.
// Members that claim more than 1 MB are not extracted: a damaged size field only makes the
// decoder produce that much (from zero bits), which slows the search and finds nothing.
#include "archive/crc.h"
#include "archive/file_source.h"
#include "archive/lha_archive.h"
#include "fuzz_support.h"
#include "platform/dos_path.h"

#include <unistd.h>

namespace {

constexpr int32_t LargestExtracted = 1 << 20;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& root = fuzzsupport::ScratchRoot();
    fuzzsupport::MapScratchDrive();
    InitArchiveReader();
    fuzzsupport::WriteHostFile(root + "/ARC.LZH", data, size);

    LhaArchive archive;
    SourceList sources; // before the archive goes
    if (archive.Open("C:\\ARC.LZH") == OpenStatus::Opened) {
        int16_t index = 0;
        for (archive.ReadFirst(); !archive.AtEnd(); archive.ReadNext())
            sources.Add<MemberSource>(&archive, index++);
        for (int16_t i = 0; i < archive.MemberCount; ++i) {
            archive.GoTo(i);
            if (archive.CurrentSize() > LargestExtracted)
                continue;
            uint16_t crc16;
            uint32_t crc32;
            Crc16Init(crc16);
            Crc32Init(crc32);
            // Only crashes and hangs matter here, not the status.
            static_cast<void>(archive.Extract(
                [&](LhaArchive&, WriterMode mode, const uint8_t* block, size_t count) {
                    if (mode == WriterMode::Data) {
                        Crc16Update(block, static_cast<ptrdiff_t>(count), crc16);
                        Crc32Update(block, static_cast<ptrdiff_t>(count), crc32);
                    }
                }));
        }
        FileSource* first = FindRegisteredSource("C:\\ARC.LZH>0", sources);
        if (first != nullptr && first->Size() <= LargestExtracted)
            static_cast<void>(first->CopyTo("C:\\OUT.BIN"));
        DisposeSources(sources);
    }
    archive.Close();
    unlink((root + "/OUT.BIN").c_str());
    return 0;
}

// Fuzz target: the bytes are an archive file. It is opened, walked, and every member is
// extracted (with its CRCs folded) and the first one copied out through a member source, as
// the package loop does. Any crash, sanitizer report or run-time error is a finding.
// Members that claim more than 1 MB are not extracted: a damaged size field only makes the
// decoder produce that much (from zero bits), which slows the search and finds nothing.
#include "archive/crc.h"
#include "archive/file_source.h"
#include "archive/lha_archive.h"
#include "platform/dos_path.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

constexpr int32_t LargestExtracted = 1 << 20;

// A scratch directory as drive C:, made once per process (in TMPDIR, else /tmp) and removed
// with everything in it when the process ends.
class ScratchDirectory {
  public:
    ScratchDirectory() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern =
            std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/kem-fuzz-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr)
            abort();
        Path = pattern;
    }
    ~ScratchDirectory() {
        std::error_code ec;
        std::filesystem::remove_all(Path, ec);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    std::string Path;
};

const std::string& ScratchRoot() {
    static const ScratchDirectory root;
    return root.Path;
}

void WriteArchive(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size)
        abort();
    std::fclose(f);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& root = ScratchRoot();
    dos::ResetDrives();
    dos::MapDrive('C', root);
    dos::SetCurrentDrive('C');
    InitArchiveReader();
    InitSourceRegistry();
    WriteArchive(root + "/ARC.LZH", data, size);

    LhaArchive archive;
    if (archive.Open("C:\\ARC.LZH") == OpenStatus::Opened) {
        int16_t index = 0;
        for (archive.ReadFirst(); !archive.AtEnd(); archive.ReadNext())
            new MemberSource(&archive, index++);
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
        FileSource* first = FindRegisteredSource("C:\\ARC.LZH>0", SourceRegistry());
        if (first != nullptr && first->Size() <= LargestExtracted)
            static_cast<void>(first->CopyTo("C:\\OUT.BIN"));
        DisposeSources(SourceRegistry());
    }
    archive.Close();
    unlink((root + "/OUT.BIN").c_str());
    return 0;
}

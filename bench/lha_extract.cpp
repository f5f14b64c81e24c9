// Writes every member of an LHA archive to standard output through the archive reader and
// the decoder, for timing against other archivers as whole processes:
//
//     lha_extract ARCHIVE > out
//
// The archive's directory becomes drive C:, so its file name must be a DOS 8.3 name.
#include "archive/lha_archive.h"
#include "platform/dos_path.h"
#include "platform/run_error.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: lha_extract ARCHIVE\n");
        return 2;
    }
    // Resolved by the C library: std::filesystem would bring in the locale machinery, which
    // alone makes up most of a small extraction's resident memory.
    char* resolved = ::realpath(argv[1], nullptr);
    if (resolved == nullptr) {
        std::fprintf(stderr, "lha_extract: %s: not found\n", argv[1]);
        return 1;
    }
    const std::string path = resolved;
    std::free(resolved);
    const size_t slash = path.rfind('/');
    const std::string directory = slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = path.substr(slash + 1);
    dos::ResetDrives();
    dos::MapDrive('C', directory);
    dos::SetCurrentDrive('C');
    InitArchiveReader();

    static char buffer[1 << 16];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    try {
        LhaArchive archive;
        OpenStatus status = archive.Open("C:\\" + name);
        if (status != OpenStatus::Opened) {
            std::fprintf(stderr, "lha_extract: open status %d: %s\n", static_cast<int>(status),
                         archive.TakeError().CStr());
            return 1;
        }
        auto write = [](LhaArchive&, WriterMode mode, const uint8_t* block, size_t count) {
            if (mode == WriterMode::Data)
                std::fwrite(block, 1, count, stdout);
        };
        int result = 0;
        for (int16_t i = 0; i < archive.MemberCount; ++i) {
            archive.GoTo(i);
            if (archive.Extract(write) != ExtractStatus::Done) {
                std::fprintf(stderr, "lha_extract: member %d is damaged\n", i);
                result = 1;
            }
        }
        std::fflush(stdout);
        return result;
    } catch (const dos::RunErrorException& e) {
        std::fprintf(stderr, "lha_extract: run-time error %d\n", e.Code);
        return 1;
    }
}

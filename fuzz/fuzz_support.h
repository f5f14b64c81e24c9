// What the fuzz targets share: one scratch directory per process as drive C: (removed when
// the process ends, so a replay leaves nothing behind), writing an input into it as a file,
// and the program's modules set up with a screen that keeps its cells only.
#pragma once
#include "driver/startup.h"
#include "engine/installation_state.h"
#include "platform/dos_path.h"
#include "platform/screen.h"

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace fuzzsupport {

// A scratch directory (in TMPDIR, else /tmp), removed with everything in it when the
// process ends.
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

// The process's scratch directory, made on first use.
inline const std::string& ScratchRoot() {
    static const ScratchDirectory root;
    return root.Path;
}

// Maps the scratch directory as drive C:, current, at its root.
inline void MapScratchDrive() {
    const std::string& root = ScratchRoot();
    dos::ResetDrives();
    dos::MapDrive('C', root);
    dos::SetCurrentDrive('C');
}

// Writes the bytes as the file at the host path.
inline void WriteHostFile(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size)
        abort();
    std::fclose(f);
}

// The modules as the program initialises them, over a screen without a back end (made
// once: the windows write into its cells only), for the installation state it gives, which
// lives as long as the fuzzing process (the router checks log files through it).
inline InstallationState& InitProgramModules() {
    static const bool screen = [] {
        dos::InitScreenForTesting(25, dos::BackEndKind::None);
        return true;
    }();
    (void)screen;
    static InstallationState installation;
    InitModules(installation);
    return installation;
}

} // namespace fuzzsupport

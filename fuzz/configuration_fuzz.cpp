// Fuzz target: the bytes are the tool configuration file KEM.INI. The program's start-up
// reads it (configuration mode of the INI reader), deletes it and checks both sections,
// then the sections are dumped as with the Debug switch. A directory PKG and a file
// CRC.BAT exist, so that the checks of SourceDir and CrcFile can also pass. Any crash,
// sanitizer report or run-time error is a finding.
#include "console/output_router.h"
#include "descriptor/run_flags.h"
#include "descriptor/tool_configuration.h"
#include "fuzz_support.h"

#include <sys/stat.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& root = fuzzsupport::ScratchRoot();
    fuzzsupport::MapScratchDrive();
    InstallationState& installation = fuzzsupport::InitProgramModules();
    mkdir((root + "/PKG").c_str(), 0755);
    fuzzsupport::WriteHostFile(root + "/CRC.BAT", reinterpret_cast<const uint8_t*>("X\r\n"), 3);
    Router().AssignRouter("");
    Router().Append();
    fuzzsupport::WriteHostFile(root + "/KEM.INI", data, size);

    RunFlags flags;
    flags.Debug = true;
    installation.Debug = true; // the engine's switch: its checks write their lines too
    ToolConfigRecord config;
    ReadConfiguration(installation, "KEM", config, flags);
    Router().Close();
    return 0;
}

/*
 * Fills the run's Host from two sources: the current directory, searched for the program file and
 * the language subdirectories, and the tool configuration, which supplies version and patch level.
 * The configuration must therefore have been read before DetectHost runs. Failures are passed on
 * through the run's ErrorReported flag, and an early return leaves Host empty or only partly
 * filled.
 */
#include "driver/host_detection.h"

#include "console/output_router.h"
#include "descriptor/run_values.h"
#include "descriptor/tool_configuration.h"
#include "driver/driver_state.h"
#include "foundation/string_helpers.h"
#include "ini/ini_field.h"
#include "platform/dos_file.h"
#include "platform/dos_find.h"

#include <string>

namespace {

bool ProgramFilePresent() {
    dos::SearchRec rec;
    if (dos::FindFirst("VELDRAK.EXE", dos::AnyFileAttr, rec) != 0)
        return false;
    // A directory or volume label of that name can match the search too, but is not the program.
    return (rec.Attr & (dos::DirectoryAttr | dos::VolumeIdAttr)) == 0;
}

// Every language whose code names a subdirectory of the current directory.
uint8_t FindLanguageDirectories() {
    uint8_t languages = 0;
    dos::SearchRec rec;
    for (int found = dos::FindFirst("*.*", dos::DirectoryAttr, rec); found == 0;
         found = dos::FindNext(rec)) {
        // A DOS search for directories returns ordinary files as well, so each entry's attribute
        // is tested again.
        if ((rec.Attr & dos::DirectoryAttr) == 0)
            continue;
        const int index = IndexOfName(UpperCase(rec.Name).View(), LanguageCodes, 0, LanguageCount);
        if (index >= 0)
            languages |= SetBit(index);
    }
    return languages;
}

void WriteDebugLine(const HostFacts& host) {
    // A version outside the table falls back to entry 0 instead of reading past its end.
    std::string line = "DVeldrak found in " + host.Directory + ", version " +
                       VersionNames[host.Version < VersionCount ? host.Version : 0];
    if (host.Patch.Patch > 0)
        line += "-p" + std::to_string(host.Patch.Patch);
    line += ", languages:";
    for (int i = 0; i < LanguageCount; ++i) {
        if (InSet(host.Languages, i))
            line += std::string(" ") + LanguageCodes[i];
    }
    Router().WriteLn(line);
}

} // namespace

void DetectHost(RunState& run) {
    if (!ProgramFilePresent()) {
        Router().WriteLn("ENo VELDRAK found in ", run.StartDirectory);
        run.Flags.ErrorReported = true;
        return;
    }
    HostFacts& host = run.Host;
    host.Directory = run.StartDirectory;
    if (host.Directory.Empty() || host.Directory[host.Directory.Length() - 1] != '\\')
        host.Directory += '\\';
    run.PackageStatus = PackageOutcome::Declined;
    const HostVersionField& version = *run.Config.HostSettings.Version;
    host.Version = version.Version;
    host.Patch = version.HostPatch;
    host.Languages = FindLanguageDirectories();
    if (host.Languages == 0) {
        Router().WriteLn("EVELDRAK in ", host.Directory, " does not ", "support any languages");
        run.Flags.ErrorReported = true;
        return;
    }
    if (run.Flags.Debug)
        WriteDebugLine(host);
    // With directories for D and GB only, a configured NL is refused here; Host keeps what was
    // found.
    if (!InSet(host.Languages, run.Config.Language)) {
        Router().WriteLn("EVELDRAK in ", host.Directory, " does not ",
                         "support language specified in ", run.Config.FileName);
        run.Flags.ErrorReported = true;
    }
}

#include "driver/host_detection.h"

#include "console/output_router.h"
#include "descriptor/run_values.h"
#include "descriptor/tool_configuration.h"
#include "driver/driver_state.h"
#include "foundation/run_flags.h"
#include "foundation/string_helpers.h"
#include "ini/ini_field.h"
#include "platform/dos_file.h"
#include "platform/dos_find.h"

#include <string>

BoundedString<79> HostDirectory;
uint8_t HostVersion = 0;
PatchConstraint HostPatch;
uint8_t HostLanguages = 0;

void InitHostDetection() {
    HostDirectory.Clear();
    HostVersion = 0;
    HostPatch = PatchConstraint{};
    HostLanguages = 0;
}

namespace {

bool ProgramFilePresent() {
    dos::SearchRec rec;
    if (dos::FindFirst("VELDRAK.EXE", dos::AnyFileAttr, rec) != 0)
        return false;
    return (rec.Attr & (dos::DirectoryAttr | dos::VolumeIdAttr)) == 0;
}

// Every language whose code names a subdirectory of the current directory.
uint8_t FindLanguageDirectories() {
    uint8_t languages = 0;
    dos::SearchRec rec;
    for (int found = dos::FindFirst("*.*", dos::DirectoryAttr, rec); found == 0;
         found = dos::FindNext(rec)) {
        if ((rec.Attr & dos::DirectoryAttr) == 0)
            continue;
        const int index = IndexOfName(UpperCase(rec.Name).View(), LanguageCodes, 0, LanguageCount);
        if (index >= 0)
            languages |= SetBit(index);
    }
    return languages;
}

void WriteDebugLine() {
    std::string line = "DVeldrak found in " + HostDirectory + ", version " +
                       VersionNames[HostVersion < VersionCount ? HostVersion : 0];
    if (HostPatch.Patch > 0)
        line += "-p" + std::to_string(HostPatch.Patch);
    line += ", languages:";
    for (int i = 0; i < LanguageCount; ++i) {
        if (InSet(HostLanguages, i))
            line += std::string(" ") + LanguageCodes[i];
    }
    Router().WriteLn(line);
}

} // namespace

void DetectHost(std::string_view startDirectory) {
    if (!ProgramFilePresent()) {
        Router().WriteLn("ENo VELDRAK found in ", startDirectory);
        ErrorFlag = true;
        return;
    }
    HostDirectory = startDirectory;
    if (HostDirectory.Empty() || HostDirectory[HostDirectory.Length() - 1] != '\\')
        HostDirectory += '\\';
    PackageStatus = PackageOutcome::Declined;
    const HostVersionField& version = *ToolConfig().HostSettings.Version;
    HostVersion = version.Version;
    HostPatch = version.HostPatch;
    HostLanguages = FindLanguageDirectories();
    if (HostLanguages == 0) {
        Router().WriteLn("EVELDRAK in ", HostDirectory, " does not ", "support any languages");
        ErrorFlag = true;
        return;
    }
    if (DebugOn)
        WriteDebugLine();
    if (!InSet(HostLanguages, Language)) {
        Router().WriteLn("EVELDRAK in ", HostDirectory, " does not ",
                         "support language specified in ", ConfigFileName());
        ErrorFlag = true;
    }
}

void DetectHost() {
    DetectHost(StartDirectory.View());
}

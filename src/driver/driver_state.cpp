#include "driver/driver_state.h"

#include "foundation/string_helpers.h"

BoundedString<8> ToolNameOf(std::string_view programPath) {
    const size_t cut = programPath.find_last_of("\\/:");
    const std::string_view base =
        cut == std::string_view::npos ? programPath : programPath.substr(cut + 1);
    // Up to the first dot: with several dots the rest would name another file (KEM.EXE.INI
    // cut to 8.3 is KEM.EXE).
    BoundedString<8> name = UpperCase(base.substr(0, base.find('.')));
    if (name.Empty())
        name = "KEM";
    return name;
}

void SetEngineSwitches(RunState& run) {
    run.Installation.Debug = run.Flags.Debug;
    run.Installation.Trace = run.Flags.Trace;
}

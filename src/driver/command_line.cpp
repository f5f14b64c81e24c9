/*
 * Turns the program's parameters into switch settings and run flags. ReadCommandLine opens a
 * ParamsDevice, whose InOut hands over one parameter per buffer fill as a text line;
 * ParseSwitchLines then splits each line and sets the switch it names. Log is derived from Trace
 * afterwards, so the parsing has to come first.
 */
#include "driver/command_line.h"

#include "console/output_router.h"
#include "descriptor/run_flags.h"
#include "driver/driver_state.h"
#include "driver/switch.h"
#include "foundation/bounded_string.h"
#include "platform/dos_file.h"
#include "platform/process.h"
#include "platform/run_error.h"

#include <cstring>
#include <string>

namespace {
constexpr size_t LineCapacity = 79;
constexpr size_t NameCapacity = 32;

// A switch written the DOS way (/TRACE) or the Unix way (-trace, --trace) is that switch.
std::string_view WithoutSwitchMark(std::string_view line) {
    // The double dash is tested first: the single-dash case would turn --trace into -trace, which
    // keeps a mark in the name.
    if (line.starts_with("--"))
        return line.substr(2);
    if (line.starts_with('-') || line.starts_with('/'))
        return line.substr(1);
    return line;
}
} // namespace

ParamsDevice::ParamsDevice() : dos::TextDevice(BufferSize) {
    SetName("Command Line Parameters");
}

int ParamsDevice::DeviceOpen(dos::OpenKind kind) {
    ParamIndex = 0;
    return kind == dos::OpenKind::Read ? 0 : dos::ErrDeviceOpen;
}

int ParamsDevice::InOut() {
    ++ParamIndex;
    BufPos = 0;
    BufEnd = 0;
    // BufEnd is still 0 here, and the empty buffer is what ends the input.
    if (ParamIndex > dos::ParamCount())
        return 0;
    BoundedString<128> param = dos::ParamStr(ParamIndex);
    // Keeps two bytes for the CR and LF stored below; without the cut a 128-character parameter
    // would push them past the buffer.
    param.Truncate(BufSize() - 2);
    std::memcpy(Buf(), param.CStr(), param.Length());
    Buf()[param.Length()] = '\r';
    Buf()[param.Length() + 1] = '\n';
    BufEnd = param.Length() + 2;
    return 0;
}

void AssignParams(ParamsDevice& device) {
    if (device.Mode() != dos::TextMode::Closed)
        device.TryClose();
    device.ParamIndex = 0;
}

void ParseSwitchLines(dos::TextDevice& text, int level, SwitchRegistry& switches, RunFlags& flags) {
    while (!text.Eof()) {
        const std::string parameter = text.ReadLn(LineCapacity);
        if (parameter.empty())
            continue;
        const std::string line(WithoutSwitchMark(parameter));
        // /TRACE=ON arrives here as TRACE=ON: p is 5, the name TRACE, the value ON. Without '='
        // the whole line is the name and the value stays empty. With p at 0 the name stays empty,
        // Set is skipped and the initial NoSuchSwitch leads to the warning.
        size_t p = line.find('=');
        BoundedString<NameCapacity> name;
        std::string value;
        if (p == std::string::npos) {
            name = line;
        } else if (p > 0) {
            name = line.substr(0, p);
            value = line.substr(p + 1);
        }
        SwitchResult result = SwitchResult::NoSuchSwitch;
        if (!name.Empty())
            switches.Set(name.View(), level, value, result);
        // Still ignored, but never in silence: a mistyped TRACE would install for real.
        if (result == SwitchResult::NoSuchSwitch)
            Router().WriteLn("WUnknown parameter ignored: ", parameter);
        if (result == SwitchResult::IllegalValue) {
            Router().WriteLn("EIllegal commandline value : ", name, "=", value);
            flags.ErrorReported = true;
        }
    }
}

void ReadCommandLine(SwitchRegistry& switches, RunFlags& flags) {
    if (dos::ParamCount() >= 1) {
        dos::SetSharedFileMode(dos::FileMode::ReadOnly);
        ParamsDevice params;
        AssignParams(params);
        params.Reset();
        ParseSwitchLines(params, 3, switches, flags);
        params.Close();
    }
    SwitchResult result;
    // Uses Trace as parsed, and precedes the copying below so that flags.Log and the router see
    // the derived setting.
    switches.Log().Set(1, IsOn(switches.Trace()) ? "OFF" : "ON", result);
    flags.Debug = IsOn(switches.Debug());
    flags.Log = IsOn(switches.Log());
    flags.Trace = IsOn(switches.Trace());
    Router().SetLogging(flags.Log);
}

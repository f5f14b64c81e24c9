// The command line: the parameters are read through a text device that delivers each one
// as a line, parsed as Name=Value lines at level 3 of the run's switches; then Log is
// derived from Trace at level 1 and the run's flags Debug, Log and Trace are set.
#pragma once
#include "platform/text_device.h"

class SwitchRegistry;
struct RunFlags;

// A text input device whose lines are the command-line parameters, each cut to 126
// characters and ended by CR LF. Opening it for anything but reading fails with 107.
class ParamsDevice : public dos::TextDevice {
  public:
    static constexpr size_t BufferSize = 128;
    ParamsDevice();
    int ParamIndex = 0; // the last parameter delivered, 0 after opening

  protected:
    int DeviceOpen(dos::OpenKind kind) override;
    int InOut() override; // the next parameter, or nothing at the end
};

// Prepares the device: closed, a buffer of 128 characters, the name
// "Command Line Parameters".
void AssignParams(ParamsDevice& device);

// Reads Name=Value lines (cut to 79) from the open text until its end and applies them to
// the switches at the level. An illegal value writes "EIllegal commandline value : "
// name=value and sets the flags' ErrorReported. A name may carry the mark "/", "-" or "--"
// (/TRACE, -trace, --trace). Names of no switch and lines starting with "=" are ignored with
// "WUnknown parameter ignored: " and the line.
void ParseSwitchLines(dos::TextDevice& text, int level, SwitchRegistry& switches, RunFlags& flags);

// With parameters the shared file-open mode becomes read-only and they are parsed at
// level 3. Then Log at level 1 := not Trace, and the run's flags are copied from the
// switches: to the engine's switches and the router's logging as well.
void ReadCommandLine(SwitchRegistry& switches, RunFlags& flags);

#include "driver/switch.h"
#include "foundation/list_items.h"

#include "platform/run_error.h"

#include <memory>

namespace {

struct SwitchModule {
    std::unique_ptr<OrderedList> Registry = std::make_unique<OrderedList>();
    std::unique_ptr<Switch> Trace, Debug, Log, Journal;
};

// Never destroyed, as every subsystem's module state: nothing of it may go away while the
// process ends.
SwitchModule& Module() {
    static SwitchModule* module = new SwitchModule;
    return *module;
}

Switch& Existing(const std::unique_ptr<Switch>& s) {
    if (!s)
        dos::RunError(dos::ErrInternal);
    return *s;
}

} // namespace

BoundedString<255> NormalizeName(std::string_view text) {
    BoundedString<255> result;
    for (char c : text) {
        unsigned char code = static_cast<unsigned char>(c);
        if (code < 33 || code > 126)
            continue;
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        result += c;
    }
    return result;
}

Switch::Switch(std::string_view name) : Name(NormalizeName(name)) {
    Module().Registry->Append(this);
}

void Switch::Set(int level, std::string_view value, SwitchResult& result) {
    result = SwitchResult::IllegalValue;
    if (level < 0 || level > 3)
        return;
    BoundedString<255> normal = NormalizeName(value);
    bool on;
    if (normal == "OFF")
        on = false;
    else if (value.empty() || normal == "ON")
        on = true;
    else
        return;
    Levels |= static_cast<uint8_t>(1u << level);
    Values[level] = on;
    result = SwitchResult::Accepted;
}

void JournalSwitch::Set(int level, std::string_view value, SwitchResult& result) {
    result = SwitchResult::IllegalValue;
    const BoundedString<255> normal = NormalizeName(value);
    if (normal == "ASIDE")
        Switch::Set(level, "ON", result);
    else if (normal == "KEEP")
        Switch::Set(level, "OFF", result);
}

void SetSwitch(std::string_view name, int level, std::string_view value, SwitchResult& result) {
    OrderedList& registry = *Module().Registry;
    for (Switch& s : Items<Switch>(registry)) {
        if (s.Matches(name)) {
            s.Set(level, value, result);
            return;
        }
    }
    result = SwitchResult::NoSuchSwitch;
}

bool IsOn(const Switch& s) {
    if (!s.IsSet())
        return false;
    for (int level = 3; level >= 0; --level)
        if (s.Levels & (1u << level))
            return s.Values[level];
    return false;
}

void InitSwitchRegistry() {
    SwitchModule& m = Module();
    m.Trace.reset();
    m.Debug.reset();
    m.Log.reset();
    m.Journal.reset();
    while (m.Registry->RemoveFirst() != nullptr) {
    }
    m.Registry = std::make_unique<OrderedList>();
}

void CreateSwitches() {
    SwitchModule& m = Module();
    SwitchResult result;
    m.Trace = std::make_unique<Switch>("Trace");
    m.Trace->Set(0, "OFF", result);
    m.Debug = std::make_unique<Switch>("Debug");
    m.Debug->Set(0, "OFF", result);
    m.Log = std::make_unique<Switch>("Log");
    m.Log->Set(0, "ON", result);
    m.Journal = std::make_unique<JournalSwitch>("Journal");
    m.Journal->Set(0, "KEEP", result);
}

Switch& TraceSwitch() {
    return Existing(Module().Trace);
}
Switch& DebugSwitch() {
    return Existing(Module().Debug);
}
Switch& LogSwitch() {
    return Existing(Module().Log);
}
Switch& JournalAsideSwitch() {
    return Existing(Module().Journal);
}

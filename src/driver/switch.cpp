/*
 * Stores a value per priority level for each switch and answers whether a switch is on. Names and
 * values pass through NormalizeName, so comparisons ignore case and blanks. Set marks the level in
 * a bit mask beside its value, and IsOn reads the levels from the top down, so the order in which
 * different levels are set does not matter.
 */
#include "driver/switch.h"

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

Switch::Switch(std::string_view name) : Name(NormalizeName(name)) {}

void Switch::Set(int level, std::string_view value, SwitchResult& result) {
    result = SwitchResult::IllegalValue;
    if (level < 0 || level > 3)
        return;
    BoundedString<255> normal = NormalizeName(value);
    bool on;
    // Emptiness is tested on the raw value: spaces alone normalize to nothing as well, but must
    // not count as ON.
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

bool IsOn(const Switch& s) {
    if (!s.IsSet())
        return false;
    // With OFF at level 0 and ON at level 3, Levels is 9; bit 3 is met first and gives true.
    for (int level = 3; level >= 0; --level)
        if (s.Levels & (1u << level))
            return s.Values[level];
    return false;
}

template <class Kind>
Switch* SwitchRegistry::Create(std::string_view name, std::string_view value) {
    Switch& created = switches_.Add<Kind>(name);
    SwitchResult result;
    created.Set(0, value, result);
    return &created;
}

// The list is declared before the four pointers and so is built first; Create already adds to it
// while they are initialized.
SwitchRegistry::SwitchRegistry()
    : trace_(Create<Switch>("Trace", "OFF")), debug_(Create<Switch>("Debug", "OFF")),
      log_(Create<Switch>("Log", "ON")), journal_(Create<JournalSwitch>("Journal", "KEEP")) {}

void SwitchRegistry::Set(std::string_view name, int level, std::string_view value,
                         SwitchResult& result) {
    for (Switch& s : switches_) {
        if (s.Matches(name)) {
            s.Set(level, value, result);
            return;
        }
    }
    result = SwitchResult::NoSuchSwitch;
}

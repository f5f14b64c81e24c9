// The named ON/OFF switches Trace, Debug and Log, and Journal, whose values are KEEP
// (off) and ASIDE (on). Each keeps a value per priority level
// (0 built-in defaults, 1 derived by the program, 3 the command line) and the highest
// level given a value decides. The run's SwitchRegistry owns them.
#pragma once
#include "foundation/bounded_string.h"
#include "foundation/ordered_list.h"
#include "foundation/owned_list.h"

#include <array>
#include <cstdint>
#include <string_view>

// The characters of codes 33 to 126, upper-cased; spaces, control characters and codes
// above 126 are dropped wherever they stand.
BoundedString<255> NormalizeName(std::string_view text);

// Result of Set and SetSwitch.
enum class SwitchResult : uint8_t { Accepted = 0, NoSuchSwitch = 1, IllegalValue = 2 };

class Switch : public ListNode {
  public:
    explicit Switch(std::string_view name);
    ~Switch() override = default; // leaves its list through the node's unlinking

    virtual bool IsSet() const { return Levels != 0; }
    virtual bool Matches(std::string_view name) const { return NormalizeName(name) == Name; }
    // OFF/off switch off, ON or an empty value switch on (spaces inside ignored); any
    // other value, spaces only included, is illegal and changes nothing.
    virtual void Set(int level, std::string_view value, SwitchResult& result);

    BoundedString<32> Name;
    uint8_t Levels = 0; // bit i: level i has a value
    std::array<bool, 4> Values{};
};

// Journal=KEEP|ASIDE: what start-up does with an undo journal left by an earlier run. KEEP
// (the default) undoes it; ASIDE keeps it under a new name, undoing nothing, for a journal
// that no run gets past. A name alone is no value here: it would set a journal aside by
// mistake.
class JournalSwitch : public Switch {
  public:
    using Switch::Switch;
    void Set(int level, std::string_view value, SwitchResult& result) override;
};

// The value of the highest level that has one; false when none has.
bool IsOn(const Switch& s);

// The switches of one run, in this order: Trace, Debug, Log and Journal with their level-0
// values OFF, OFF, ON and KEEP.
class SwitchRegistry {
  public:
    SwitchRegistry();

    // NoSuchSwitch when no switch matches the name; otherwise Set of the first matching one.
    void Set(std::string_view name, int level, std::string_view value, SwitchResult& result);

    Switch& Trace() { return *trace_; }
    Switch& Debug() { return *debug_; }
    Switch& Log() { return *log_; }
    Switch& JournalAside() { return *journal_; } // on: JOURNAL=ASIDE

  private:
    template <class Kind> Switch* Create(std::string_view name, std::string_view value);

    OwnedList<Switch> switches_;
    Switch* trace_;
    Switch* debug_;
    Switch* log_;
    Switch* journal_;
};

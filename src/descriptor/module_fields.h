// Field types of a module section that choose from fixed tables: the action, the module
// type and the condition.
#pragma once
#include "ini/ini_field.h"

class Condition;
class ConditionList;

// What a module's command does with its destination; numbered like ActionNames.
enum class Action : uint8_t { Add = 0, Replace = 1, Update = 2, Append = 3 };
inline constexpr const char* ActionNames[] = {"ADD", "REPLACE", "UPDATE", "APPEND"};
inline constexpr int ActionCount = 4;

// Entry 11 is empty: that type cannot be written, module validation assigns it.
inline constexpr const char* ModuleTypeNames[] = {
    "UNKNOWN", "DEFAULT", "DEF", "DOC", "TXT", "PTM",     "DATA",   "BLK", "INI",
    "LST",     "VTX",     "",    "PRN", "PR2", "PROGRAM", "SELECT", "SORT"};
inline constexpr int ModuleTypeCount = 17;

// One of ActionNames, upper-cased but not trimmed. Default UPDATE.
class ActionField : public IniField {
  public:
    using IniField::IniField;

    SetResult SetValue(std::string_view value, bool moreFollows) override;
    void Dump(dos::TextDevice& out) override;

    ::Action Action = ::Action::Update;
};

// One of ModuleTypeNames 1 to 16 (never UNKNOWN or entry 11).
class ModuleTypeField : public IniField {
  public:
    using IniField::IniField;

    SetResult SetValue(std::string_view value, bool moreFollows) override;
    void Dump(dos::TextDevice& out) override;

    uint8_t ModuleType = 0;
};

// The name of a built-in condition, upper-cased but not trimmed. Refers to the condition;
// the conditions belong to their own list.
class ConditionField : public IniField {
  public:
    // The names are looked up in the conditions.
    ConditionField(std::string_view name, ConditionList& conditions);

    SetResult SetValue(std::string_view value, bool moreFollows) override;
    void Dump(dos::TextDevice& out) override;

    ::Condition* Condition = nullptr;

  private:
    ConditionList& conditions_;
};

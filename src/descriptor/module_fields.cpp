#include "descriptor/module_fields.h"

#include "descriptor/conditions.h"
#include "foundation/string_helpers.h"

SetResult ActionField::SetValue(std::string_view value, bool moreFollows) {
    if (moreFollows)
        return SetResult::NoContinuation;
    BoundedString<255> text = UpperCase(value);
    return ChooseFromTable(text.View(), ActionNames, 0, ActionCount, Action);
}

void ActionField::Dump(dos::TextDevice& out) {
    IniField::Dump(out);
    const int index = static_cast<int>(Action);
    out.Write(index < ActionCount ? ActionNames[index] : "");
}

SetResult ModuleTypeField::SetValue(std::string_view value, bool moreFollows) {
    if (moreFollows)
        return SetResult::NoContinuation;
    BoundedString<255> text = UpperTrimmed(value);
    // The search starts at 1, which bars UNKNOWN; an empty text returns Empty before the search,
    // so it never matches the empty entry 11.
    return ChooseFromTable(text.View(), ModuleTypeNames, 1, ModuleTypeCount, ModuleType);
}

void ModuleTypeField::Dump(dos::TextDevice& out) {
    IniField::Dump(out);
    out.Write(ModuleType < ModuleTypeCount ? ModuleTypeNames[ModuleType] : "");
}

ConditionField::ConditionField(std::string_view name, ConditionList& conditions)
    : IniField(name), conditions_(conditions) {}

SetResult ConditionField::SetValue(std::string_view value, bool moreFollows) {
    if (moreFollows)
        return SetResult::NoContinuation;
    Condition = nullptr;
    if (value.empty())
        return SetResult::Empty;
    Condition = FindCondition(value, conditions_);
    return Condition != nullptr ? SetResult::Accepted : SetResult::Illegal;
}

void ConditionField::Dump(dos::TextDevice& out) {
    IniField::Dump(out);
    if (Condition != nullptr)
        out.Write(Condition->Name);
}

#include "descriptor/module_fields.h"

#include "descriptor/conditions.h"
#include "foundation/string_helpers.h"

SetResult ActionField::SetValue(std::string_view value, bool moreFollows) {
    if (moreFollows)
        return SetResult::NoContinuation;
    BoundedString<255> text = UpperCase(value);
    if (text.Empty())
        return SetResult::Empty;
    for (int i = 0; i < ActionCount; ++i) {
        if (text == ActionNames[i]) {
            Action = static_cast<uint8_t>(i);
            return SetResult::Accepted;
        }
    }
    return SetResult::Illegal;
}

void ActionField::Dump(dos::TextDevice& out) {
    IniField::Dump(out);
    out.Write(Action < ActionCount ? ActionNames[Action] : "");
}

SetResult ModuleTypeField::SetValue(std::string_view value, bool moreFollows) {
    if (moreFollows)
        return SetResult::NoContinuation;
    BoundedString<255> text = UpperCase(value);
    TrimSpaces(text);
    if (text.Empty())
        return SetResult::Empty;
    for (int i = 1; i < ModuleTypeCount; ++i) {
        if (text == ModuleTypeNames[i]) {
            ModuleType = static_cast<uint8_t>(i);
            return SetResult::Accepted;
        }
    }
    return SetResult::Illegal;
}

void ModuleTypeField::Dump(dos::TextDevice& out) {
    IniField::Dump(out);
    out.Write(ModuleType < ModuleTypeCount ? ModuleTypeNames[ModuleType] : "");
}

SetResult ConditionField::SetValue(std::string_view value, bool moreFollows) {
    if (moreFollows)
        return SetResult::NoContinuation;
    Condition = nullptr;
    if (value.empty())
        return SetResult::Empty;
    Condition = FindCondition(value);
    return Condition != nullptr ? SetResult::Accepted : SetResult::Illegal;
}

void ConditionField::Dump(dos::TextDevice& out) {
    IniField::Dump(out);
    if (Condition != nullptr)
        out.Write(Condition->Name);
}

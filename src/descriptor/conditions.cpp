#include "descriptor/conditions.h"
#include "foundation/list_items.h"

#include "foundation/string_helpers.h"
#include "platform/dos_file.h"
#include "platform/dos_find.h"
#include "platform/environment.h"

#include <string>

namespace {

bool IsPlainFile(std::string_view path) {
    dos::SearchRec rec;
    // The search with AnyFileAttr may also report a directory or volume label of that name, so the
    // attributes are tested afterwards.
    if (dos::FindFirst(path, dos::AnyFileAttr, rec) != 0)
        return false;
    return (rec.Attr & (dos::DirectoryAttr | dos::VolumeIdAttr)) == 0;
}

} // namespace

Condition::Condition(std::string_view name) : Name(UpperCase(name)) {}

Condition* Condition::Matches(std::string_view name) {
    return UpperCase(name) == Name ? this : nullptr;
}

bool NoDpmiCondition::Evaluate() {
    return !dos::DpmiInstalled();
}

bool PerlFound() {
    static constexpr std::string_view Program = "PERL.EXE";
    if (IsPlainFile(Program))
        return true;
    std::string path = dos::DosPathVariable();
    std::string_view rest = path;
    while (!rest.empty()) {
        size_t end = rest.find(';');
        std::string directory(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (directory.empty())
            continue;
        if (directory.back() != '\\')
            directory += '\\';
        if (IsPlainFile(directory + std::string(Program)))
            return true;
    }
    return false;
}

bool PerlCondition::Evaluate() {
    return PerlFound();
}

bool NoPerlCondition::Evaluate() {
    return !PerlFound();
}

ConditionList::ConditionList() {
    Add<AlwaysCondition>();
    Add<NoDpmiCondition>();
    Add<PerlCondition>();
    Add<NoPerlCondition>();
}

Condition* FindCondition(std::string_view name, ConditionList& conditions) {
    for (Condition& condition : conditions) {
        if (Condition* found = condition.Matches(name))
            return found;
    }
    return nullptr;
}

/*
 * Keeps one list of condition objects and finds one by name for a caller, who can then run its
 * Evaluate. The list is built on first use or by InitConditions. Both conditions about Perl share
 * a single search of the disk, so their answers are opposites for the same state of the machine.
 */
#include "descriptor/conditions.h"
#include "foundation/list_items.h"

#include "foundation/string_helpers.h"
#include "platform/dos_file.h"
#include "platform/dos_find.h"
#include "platform/environment.h"

#include <memory>
#include <string>

namespace {

// The list owns its conditions: they go with it at a new initialisation.
struct ConditionsDeleter {
    void operator()(OrderedList* list) const {
        DestroyAll(*list);
        delete list;
    }
};

// The built-in conditions.
struct ConditionModule {
    std::unique_ptr<OrderedList, ConditionsDeleter> List;
};

// Never destroyed, as every subsystem's module state: nothing of it may go away while the
// process ends.
ConditionModule& Module() {
    static ConditionModule* module = new ConditionModule;
    return *module;
}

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

OrderedList& Conditions() {
    if (!Module().List)
        InitConditions();
    return *Module().List;
}

void InitConditions() {
    // Replacing the list destroys the earlier conditions, so pointers obtained from FindCondition
    // before this call are no longer valid.
    Module().List.reset(new OrderedList);
    Module().List->Append(new AlwaysCondition);
    Module().List->Append(new NoDpmiCondition);
    Module().List->Append(new PerlCondition);
    Module().List->Append(new NoPerlCondition);
}

Condition* FindCondition(std::string_view name) {
    OrderedList& list = Conditions();
    for (Condition& condition : Items<Condition>(list)) {
        if (Condition* found = condition.Matches(name))
            return found;
    }
    return nullptr;
}

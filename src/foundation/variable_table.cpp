/*
 * Keeps a list of named text variables and replaces their references in a text. Lookup,
 * redefinition and removal all go through FindVariable, which normalises the wanted name just as
 * the Variable constructor did the stored one, so a plain comparison is enough. Expansion builds
 * the complete text in a separate string and only then measures it against the capacity.
 */
#include "foundation/variable_table.h"
#include "foundation/list_items.h"

#include "foundation/string_helpers.h"

#include <memory>

namespace {

BoundedString<VariableTable::NameCapacity> NormalName(std::string_view name) {
    return UpperCase(name.substr(0, VariableTable::NameCapacity));
}

} // namespace

Variable::Variable(std::string_view name, std::string_view value)
    : VariableName(NormalName(name)), VariableValue(value.substr(0, VariableTable::ValueCapacity)) {
}

VariableTable::VariableTable() {
    SetVariable("#", "#");
}

VariableTable::~VariableTable() {
    DestroyAll(variables_);
}

const Variable* VariableTable::FindVariable(std::string_view name) const {
    BoundedString<NameCapacity> wanted = NormalName(name);
    for (const Variable& variable : Items<Variable>(variables_)) {
        if (variable.VariableName == wanted)
            return &variable;
    }
    return nullptr;
}

Variable* VariableTable::Find(std::string_view name) {
    return const_cast<Variable*>(FindVariable(name));
}

void VariableTable::SetVariable(std::string_view name, std::string_view value) {
    // A known variable is changed in place, so it keeps its position in the list and pointers to
    // it stay valid.
    if (Variable* existing = Find(name)) {
        existing->VariableValue.assign(value.substr(0, ValueCapacity));
        existing->VariableValue.shrink_to_fit();
        return;
    }
    variables_.Append(new Variable(name, value));
}

void VariableTable::RemoveVariable(std::string_view name) {
    delete Find(name); // leaves the list on destruction
}

// The complete expansion into `result`; true when it is longer than `capacity`, in which
// case `result` is cut to it.
bool VariableTable::Expand(std::string_view text, size_t capacity, std::string& result) const {
    result.clear();
    std::string_view rest = text;
    for (;;) {
        size_t hash = rest.find('#');
        if (hash == std::string_view::npos) {
            result += rest;
            break;
        }
        result += rest.substr(0, hash);
        rest.remove_prefix(hash);
        size_t bang = rest.find('!');
        if (bang == std::string_view::npos) {
            result += rest;
            break;
        }
        // The rest begins with the "#" here: in "##!" the "!" is at 2 and the name is "#", while
        // "#!" gives an empty name.
        std::string_view name = rest.substr(1, bang - 1);
        const Variable* variable = nullptr;
        // FindVariable cuts names to 20 characters, so without the length test a longer name could
        // match by its beginning alone.
        if (!name.empty() && name.size() <= NameCapacity)
            variable = FindVariable(name);
        if (variable != nullptr) {
            result += variable->VariableValue;
            rest.remove_prefix(bang + 1);
        } else {
            // Not a reference: the "#" is text, and the scan goes on right after it.
            result += '#';
            // In "#B#X!" the name "B#X" may be unknown, yet dropping one character lets the next
            // round find "#X!".
            rest.remove_prefix(1);
        }
    }
    if (result.size() <= capacity)
        return false;
    result.resize(capacity);
    return true;
}

bool VariableTable::ExpandVariablesZ(std::string& text, int capacity) const {
    if (capacity <= 0 || text.size() > static_cast<size_t>(capacity))
        return false;
    // Expand clears its result before it reads the text, so the two must be different strings.
    std::string result;
    bool overflow = Expand(text, static_cast<size_t>(capacity), result);
    text = std::move(result);
    return overflow;
}

// The variable table: named text variables referenced in paths and names as "#", the
// name and "!". Names are case-insensitive (kept upper-cased, at most 20 characters),
// values hold at most 80 characters. A reference that names no variable stays in the text
// as written, and inserted values are not scanned again.
#pragma once
#include "foundation/bounded_string.h"
#include "foundation/ordered_list.h"

#include <algorithm>
#include <string>
#include <string_view>

class Variable : public ListNode {
  public:
    Variable(std::string_view name, std::string_view value); // both cut and name upper-cased
    // Leaves the table through the node's own unlinking.
    ~Variable() override = default;

    BoundedString<20> VariableName;
    std::string VariableValue; // at most 80 characters
};

class VariableTable {
  public:
    static constexpr size_t NameCapacity = 20;
    static constexpr size_t ValueCapacity = 80;

    // A new table holds the variable "#" of value "#", so that the reference "##!" stands
    // for a single "#".
    VariableTable();
    ~VariableTable(); // destroys every variable
    VariableTable(const VariableTable&) = delete;
    VariableTable& operator=(const VariableTable&) = delete;

    // Replaces the value of the variable of that name, or appends a new variable.
    void SetVariable(std::string_view name, std::string_view value);
    // Removes and destroys the variable of that name; nothing when there is none.
    void RemoveVariable(std::string_view name);
    // The variable of that name (cut and upper-cased like SetVariable's), or nil.
    const Variable* FindVariable(std::string_view name) const;

    // Replaces the references in `text` and cuts the result to `capacity` (at most the
    // string's own). True (overflow) when the complete expansion is longer than that.
    template <size_t N> bool ExpandVariables(BoundedString<N>& text, size_t capacity = N) const {
        std::string result;
        bool overflow = Expand(text.View(), std::min(capacity, N), result);
        text = result;
        return overflow;
    }
    // The same for a zero-terminated text of up to `capacity` characters, here a
    // std::string: a capacity of 0 or less, or a text already longer than the capacity,
    // leaves it unchanged and gives false.
    bool ExpandVariablesZ(std::string& text, int capacity) const;

    const OrderedList& List() const { return variables_; }

  private:
    Variable* Find(std::string_view name);
    bool Expand(std::string_view text, size_t capacity, std::string& result) const;

    OrderedList variables_; // in the order of first definition; names unique
};

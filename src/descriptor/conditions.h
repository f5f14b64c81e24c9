// The built-in conditions a module may name: they decide, each time the module is planned,
// whether it is installed at all, by testing the machine the tool runs on.
#pragma once
#include "foundation/bounded_string.h"
#include "foundation/ordered_list.h"
#include "foundation/owned_list.h"

#include <string_view>

class Condition : public ListNode {
  public:
    explicit Condition(std::string_view name); // stored upper-cased
    // Leaves the condition list through the node's own unlinking.
    ~Condition() override = default;

    // This condition when the name, upper-cased (not trimmed), equals Name.
    virtual Condition* Matches(std::string_view name);
    // The test, made afresh on every call.
    virtual bool Evaluate() = 0;

    BoundedString<24> Name;
};

class AlwaysCondition : public Condition {
  public:
    AlwaysCondition() : Condition("Always") {}
    bool Evaluate() override { return true; }
};

// True when no DPMI host answers the installation check.
class NoDpmiCondition : public Condition {
  public:
    NoDpmiCondition() : Condition("NoDpmi") {}
    bool Evaluate() override;
};

// True when a file PERL.EXE is found in the current directory or on the DOS PATH.
class PerlCondition : public Condition {
  public:
    PerlCondition() : Condition("Perl") {}
    bool Evaluate() override;
};

class NoPerlCondition : public Condition {
  public:
    NoPerlCondition() : Condition("NoPerl") {}
    bool Evaluate() override;
};

// Whether a file (not a directory or volume label) named PERL.EXE is in the current
// directory or in a directory of the DOS PATH, searched in that order.
bool PerlFound();

// The built-in conditions, made with the list in the order Always, NoDpmi, Perl, NoPerl, and
// owned by it.
class ConditionList : public OwnedList<Condition> {
  public:
    ConditionList();
};

// The first condition of the list whose Matches answers, or nil.
Condition* FindCondition(std::string_view name, ConditionList& conditions);

// Test support: the named results print as their names in a failed expectation
// (googletest finds PrintTo beside each type).
#pragma once
#include "engine/command_list.h"
#include "engine/file_primitives.h"
#include "foundation/outcome.h"

#include <ostream>

inline void PrintTo(Outcome outcome, std::ostream* out) {
    *out << (outcome == Outcome::Success ? "Success" : "Failure");
}

inline void PrintTo(SearchResult result, std::ostream* out) {
    *out << (result == SearchResult::Found      ? "Found"
             : result == SearchResult::NotFound ? "NotFound"
                                                : "Unreadable");
}

inline void PrintTo(Comparison comparison, std::ostream* out) {
    *out << (comparison == Comparison::Equal       ? "Equal"
             : comparison == Comparison::Different ? "Different"
                                                   : "Unknown");
}

inline void PrintTo(PrecheckOutcome outcome, std::ostream* out) {
    *out << (outcome == PrecheckOutcome::Passed ? "Passed" : "Refused");
}

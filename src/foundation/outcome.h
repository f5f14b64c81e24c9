// The named results of the installer's operations, numbered as the system numbers them
// (0 for success): Outcome for an operation that succeeds or fails, SearchResult for a
// look-up in a file. A bool answers a question (Is…, Has…, Whether…), never whether an
// operation failed.
#pragma once
#include <cstdint>

enum class Outcome : uint8_t { Success = 0, Failure = 1 };

enum class SearchResult : uint8_t { Found = 0, NotFound = 1, Unreadable = 2 };

// Success when `succeeded` holds, otherwise Failure.
constexpr Outcome OutcomeOf(bool succeeded) {
    return succeeded ? Outcome::Success : Outcome::Failure;
}

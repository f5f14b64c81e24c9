/*
 * Turns an error number or exit code into its exception.
 */
#include "platform/run_error.h"

namespace dos {

void RunError(int code) {
    throw RunErrorException{code};
}

void Halt(int code) {
    throw HaltException{code};
}

} // namespace dos

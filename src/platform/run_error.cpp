#include "platform/run_error.h"

#include "platform/extended_error.h"

namespace dos {

void RunError(int code) {
    KeepCauseOf(code);
    throw RunErrorException{code};
}

void Halt(int code) {
    throw HaltException{code};
}

} // namespace dos

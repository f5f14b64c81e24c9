// Fatal run-time errors and explicit ends of the program, as DOS programs know them.
// RunError(n) and Halt(code) throw; RunMain (process.h) catches them at the top and runs
// the exit procedure.
#pragma once

namespace dos {

// DOS and run-time error numbers the layer reports.
enum : int {
    ErrFileNotFound = 2,
    ErrPathNotFound = 3,
    ErrTooManyFiles = 4,
    ErrAccessDenied = 5,
    ErrInvalidHandle = 6,
    ErrInvalidDrive = 15,
    ErrCurrentDirectory = 16, // cannot remove the current directory
    ErrNotSameDevice = 17,
    ErrNoMoreFiles = 18,
    ErrDiskRead = 100,
    ErrDiskWrite = 101,
    ErrNotAssigned = 102,
    ErrNotOpen = 103,
    ErrNotOpenForInput = 104,
    ErrNotOpenForOutput = 105,
    ErrInvalidNumber = 106,
    ErrDeviceOpen = 107, // a text device refused the requested open kind
    ErrInternal = 201,
    ErrOutOfMemory = 203,
    ErrAbstractCall = 211,
    ErrBreak = 255, // Ctrl-Break / SIGINT, SIGTERM, SIGHUP
};

// A fatal run-time error carrying its number.
struct RunErrorException {
    int Code;
};

// An explicit end of the program with an exit code.
struct HaltException {
    int Code;
};

[[noreturn]] void RunError(int code);
[[noreturn]] void Halt(int code);

// Checked operation: a non-zero DOS result becomes the run-time error of that number.
inline void Check(int result) {
    if (result != 0)
        RunError(result);
}

} // namespace dos
